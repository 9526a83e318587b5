// Reading the headless input script: the actions it yields and the line its
// errors name.
#include <gtest/gtest.h>

#include "platform/backend/headless/input_script.h"

namespace {

TEST(input_script, reads_every_action_with_comments_and_blank_lines)
{
    const char* text =
        "# a session\n"
        "\n"
        "at 0 move 10 20\n"
        "at 100   click 400 300   # the first page\n"
        "idle press\n"
        "idle release\n"
        "at 100 keydown 42\r\n"
        "at 250 keyup 42\n"
        "idle key 156\n"
        "idle focus off\n"
        "idle focus on\n"
        "idle close\n"
        "idle terminate\n";
    std::vector<script_action> actions;
    std::string error;
    ASSERT_EQ(parse_input_script(text, actions, error), 0) << error;
    // What one action should hold: line counts from 1, and fields the action doesn't use are
    // expected to be 0, including at_ms for idle actions.
    struct expected_action {
        bool idle;
        long at_ms;
        action_kind kind;
        int x, y, code, line;
        const char* text;
    };
    const expected_action expected[] = {
        {false, 0, action_kind::move, 10, 20, 0, 3, "move 10 20"},
        {false, 100, action_kind::click, 400, 300, 0, 4, "click 400 300"},
        {true, 0, action_kind::press, 0, 0, 0, 5, "press"},
        {true, 0, action_kind::release, 0, 0, 0, 6, "release"},
        {false, 100, action_kind::keydown, 0, 0, 42, 7, "keydown 42"},
        {false, 250, action_kind::keyup, 0, 0, 42, 8, "keyup 42"},
        {true, 0, action_kind::key, 0, 0, 156, 9, "key 156"},
        {true, 0, action_kind::focus_off, 0, 0, 0, 10, "focus off"},
        {true, 0, action_kind::focus_on, 0, 0, 0, 11, "focus on"},
        {true, 0, action_kind::close, 0, 0, 0, 12, "close"},
        {true, 0, action_kind::terminate, 0, 0, 0, 13, "terminate"},
    };
    // Must stop the test on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(actions.size(), std::size(expected));
    for (size_t i = 0; i < actions.size(); ++i) {
        const script_action& a = actions[i];
        const expected_action& e = expected[i];
        SCOPED_TRACE(e.text);
        EXPECT_EQ(a.idle, e.idle);
        EXPECT_EQ(a.at_ms, e.at_ms);
        EXPECT_EQ(a.kind, e.kind);
        EXPECT_EQ(a.x, e.x);
        EXPECT_EQ(a.y, e.y);
        EXPECT_EQ(a.code, e.code);
        EXPECT_EQ(a.line, e.line);
        EXPECT_EQ(a.text, e.text);
    }
}

// A script and the complete message it must produce; the comparison is exact, so rewording a
// message in the parser means changing it here too.
struct error_case {
    const char* script;
    const char* message;
};

// Some messages cover more than one mistake. An unknown button name after click is reported as a
// wrong number of arguments, and an unknown key name as a scan code out of range. For the wheel,
// "not 0" belongs to the rule and isn't the value read, so 101 gets the same text as 0.
const error_case error_cases[] = {
    {"at 10 click 1 1\nat 5 press\n", "input script line 2: time 5 is before the previous 'at' line"},
    {"click 1 1\n", "input script line 1: a line starts with 'at MS' or 'idle', not 'click'"},
    {"# one\n\nidle wiggle\n", "input script line 3: unknown action 'wiggle'"},
    {"at x press\n", "input script line 1: 'at' needs a time in milliseconds"},
    {"at -5 press\n", "input script line 1: 'at' needs a time in milliseconds"},
    {"at 5\n", "input script line 1: an action is missing"},
    {"idle click 1\n", "input script line 1: click takes 2 number(s)"},
    {"idle click 1 2 3\n", "input script line 1: click takes 2 number(s)"},
    {"idle move 1 y\n", "input script line 1: bad coordinate 'y'"},
    {"idle key 0\n", "input script line 1: scan code must be 1..255"},
    {"idle keydown 256\n", "input script line 1: scan code must be 1..255"},
    {"idle press now\n", "input script line 1: press takes 0 number(s)"},
    {"idle focus maybe\n", "input script line 1: focus takes on or off"},
    {"idle wheel 0\n", "input script line 1: wheel steps must be -100..100, not 0"},
    {"idle wheel 101\n", "input script line 1: wheel steps must be -100..100, not 0"},
    {"idle wheel\n", "input script line 1: wheel takes 1 number(s)"},
    {"idle click 1 2 sideways\n", "input script line 1: click takes 2 number(s)"},
    {"idle key bogus\n", "input script line 1: scan code must be 1..255"},
};

TEST(input_script, reads_other_buttons_the_wheel_and_named_keys)
{
    // The button is 1 for left, 2 for right and 4 for middle. It is also 1 where the line names no
    // button, as for wheel and key actions.
    struct input_case {
        const char* line;
        action_kind kind;
        int button, steps, code, x, y;
    };
    // The word right depends on the action before it: after press or click it is button 2, after
    // key it is the key with code 205. Wheel steps keep their sign.
    const input_case cases[] = {
        {"idle press right", action_kind::press, 2, 0, 0, 0, 0},
        {"idle release middle", action_kind::release, 4, 0, 0, 0, 0},
        {"idle press left", action_kind::press, 1, 0, 0, 0, 0},
        {"idle click 5 6 right", action_kind::click, 2, 0, 0, 5, 6},
        {"idle wheel 3", action_kind::wheel, 1, 3, 0, 0, 0},
        {"idle wheel -1", action_kind::wheel, 1, -1, 0, 0, 0},
        {"idle key escape", action_kind::key, 1, 0, 1, 0, 0},
        {"idle keydown ctrl", action_kind::keydown, 1, 0, 29, 0, 0},
        {"idle key right", action_kind::key, 1, 0, 205, 0, 0},
        {"idle key f12", action_kind::key, 1, 0, 88, 0, 0},
        {"idle keyup tab", action_kind::keyup, 1, 0, 15, 0, 0},
    };
    for (const input_case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<script_action> actions;
        std::string error;
        ASSERT_EQ(parse_input_script(c.line, actions, error), 0) << error;
        // Exactly one action must exist before actions[0] is read below.
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0].kind, c.kind);
        EXPECT_EQ(actions[0].button, c.button);
        EXPECT_EQ(actions[0].steps, c.steps);
        EXPECT_EQ(actions[0].code, c.code);
        EXPECT_EQ(actions[0].x, c.x);
        EXPECT_EQ(actions[0].y, c.y);
        // Drops the five characters of "idle ", so "idle wheel 3" leaves "wheel 3". Each line
        // added to the table has to start with exactly that prefix.
        EXPECT_EQ(actions[0].text, std::string(c.line).substr(5));
    }
}

TEST(input_script, errors_name_the_line)
{
    for (const error_case& c : error_cases) {
        SCOPED_TRACE(c.script);
        // Declared inside the loop, so that neither an action nor a message from an earlier script
        // can affect the checks on this one.
        std::vector<script_action> actions;
        std::string error;
        EXPECT_EQ(parse_input_script(c.script, actions, error), -1);
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(actions.empty());
    }
}

} // namespace
