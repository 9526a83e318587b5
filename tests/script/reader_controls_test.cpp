// The reader controls beside the click, Return, Space and left Shift, played
// through the replay tool: finishing the text, the right button and Escape,
// the wheel, the keyboard on the menu's screens, Ctrl, auto mode and F12.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/test_support.h"

namespace {

struct trace_event {
    double ms = 0;
    std::string kind;
    std::string rest;
};

struct game_run {
    std::string dir;
    replay_result result;
    std::vector<trace_event> events;
    // Times of the texts drawn on the page's text layer, in order, with the text.
    std::vector<std::pair<double, std::string>> layer_texts() const
    {
        int layer = (int)json_number(result.state, "text_layer");
        std::vector<std::pair<double, std::string>> texts;
        for (const trace_event& e : events) {
            if (e.kind != "text") continue;
            std::istringstream in(e.rest);
            int target = 0, x = 0, y = 0;
            std::string text;
            in >> target >> x >> y;
            in.get();
            std::getline(in, text);
            if (target == layer) texts.push_back({e.ms, text});
        }
        return texts;
    }
    // Trace lines of that kind holding part.
    int count(const std::string& kind, const std::string& part) const
    {
        int n = 0;
        for (const trace_event& e : events) n += e.kind == kind && e.rest.find(part) != std::string::npos;
        return n;
    }
    double first_time(const std::string& kind, const std::string& part = "") const
    {
        for (const trace_event& e : events)
            if (e.kind == kind && e.rest.find(part) != std::string::npos) return e.ms;
        return -1;
    }
};

game_run play(const std::string& story, const std::string& input)
{
    game_run run;
    run.dir = make_temp_dir("controls");
    write_file(run.dir + "/data/000_0001.txt", sjis(story, true));
    run.result = run_replay(run.dir, input);
    for (const std::string& line : run.result.trace_lines()) {
        std::istringstream in(line);
        trace_event e;
        in >> e.ms >> e.kind;
        in.get();
        std::getline(in, e.rest);
        run.events.push_back(e);
    }
    return run;
}

const std::string ten_then_marker = "あいうえおかきくけこ▲さ■";

// A press while the text appears shows the rest of the stretch at once and
// stops at the "▲"; a reader who presses nothing sees every character fade in.
TEST(reader_controls, a_press_while_text_appears_finishes_the_stretch_but_not_its_wait)
{
    struct finish_case {
        const char* name;
        const char* input;
    };
    const finish_case cases[] = {
        {"a click", "at 300 click 400 300\n"},
        {"Return", "at 300 key 28\n"},
        {"keypad Enter", "at 300 key 156\n"},
        {"Space", "at 300 key 57\n"},
        {"Return held on", "at 300 keydown 28\n"},
    };
    for (const finish_case& c : cases) {
        SCOPED_TRACE(c.name);
        game_run run = play(ten_then_marker, std::string(c.input) + "at 4000 terminate\n");
        auto texts = run.layer_texts();
        ASSERT_EQ(texts.size(), 10u) << "the wait at the marker holds";
        double pressed = c.input[7] == 'c' ? run.first_time("input", "click") : run.first_time("input", "key");
        ASSERT_GT(pressed, 0);
        EXPECT_LT(texts.back().first - pressed, 60) << "the last character came at once, not 117 ms apart";
        // Shown by the wait's own frame: the display holds the whole stretch.
        EXPECT_GT(run.first_time("frame") , 0);
    }
    game_run unhurried = play(ten_then_marker, "at 4000 terminate\n");
    auto texts = unhurried.layer_texts();
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_NEAR(texts[9].first - texts[8].first, 116.7, 1.0) << "seven frames a character";
}

TEST(reader_controls, the_finishing_click_passes_the_wait_only_when_pressed_again)
{
    game_run run = play(ten_then_marker, "at 300 click 400 300\nidle click 400 300\nidle terminate\n");
    EXPECT_EQ(run.layer_texts().size(), 11u);
}

// The right button and Escape open the menu at a wait and while the text
// appears, and close it again; the story then goes on at the next click.
TEST(reader_controls, right_button_and_escape_open_and_close_the_menu)
{
    struct menu_case {
        const char* name;
        const char* input;
        int menus;
    };
    const menu_case cases[] = {
        {"right button at a wait, right button closes", "idle click 400 300 right\nidle click 400 300 right\n", 1},
        {"Escape at a wait, Escape closes", "idle key escape\nidle key escape\n", 1},
        {"right button opens, Escape closes", "idle click 400 300 right\nidle key escape\n", 1},
        {"Escape while the text appears", "at 300 key escape\nidle key escape\n", 1},
    };
    for (const menu_case& c : cases) {
        SCOPED_TRACE(c.name);
        game_run run = play(ten_then_marker, std::string(c.input) + "idle click 400 300\nidle terminate\n");
        EXPECT_EQ(run.count("load_image", "data/system_left.png"), 1 + c.menus) << "start-up loads it once";
        EXPECT_EQ(run.layer_texts().size(), 11u) << "the menu closed and the next click went on";
    }
}

// Wheel up at a wait opens the history on the page before the one on screen;
// wheel down pages forward and, past the newest page, closes it.
TEST(reader_controls, the_wheel_pages_through_the_history)
{
    std::string story = "あ\nい\nう\nえ\nお\nか\nき\nく\nけ\nこ\nさ\nし\nす\nせ\nそ\nた\nち▲つ■";
    game_run run = play(story, "idle click 400 300\nidle click 400 300\nidle wheel 1\nidle wheel -1\nidle wheel -1\n"
                               "idle click 400 300\nidle terminate\n");
    EXPECT_EQ(run.count("load_image", "data/history.jpg"), 1);
    EXPECT_EQ(run.count("load_image", "data/system_left.png"), 1) << "start-up's only: the wheel goes to the history alone";
    // Page 1 ("あ" at the top right) then page 2 ("ち"), 20 pixels higher than the story.
    double first_page = run.first_time("text", "740 10 あ"), second_page = run.first_time("text", "740 10 ち");
    EXPECT_GT(first_page, 0);
    EXPECT_GT(second_page, first_page);
    auto texts = run.layer_texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().second, "つ") << "the wheel's last step closed the view; the click went on";
}

// Saving into slot 1 without the mouse: Escape, Down to save, Return on slot
// 1, Return on yes, and Escape out again.
TEST(reader_controls, the_keyboard_saves_into_slot_1)
{
    game_run run = play(ten_then_marker, "idle key escape\nidle key down\nidle key return\nidle key return\n"
                                         "idle key return\nidle key escape\nidle click 400 300\nidle terminate\n");
    std::string save = read_file(run.dir + "/save_01.txt");
    EXPECT_EQ(save.rfind(sjis("2026年 1月 2日  3時 4分"), 0), 0u) << save;
    EXPECT_EQ(run.layer_texts().size(), 11u) << "the menu closed after the save screen";
}

// In the dialog the right button answers no, Left moves to no, Return chooses.
TEST(reader_controls, the_dialog_answers_from_the_keyboard)
{
    struct dialog_case {
        const char* name;
        const char* answer;
        bool saved;
    };
    const dialog_case cases[] = {
        {"Return on yes", "idle key return\n", true},
        {"Right, then Return on no", "idle key right\nidle key return\n", false},
        {"right button: no", "idle click 300 330 right\n", false},
        {"Escape: no", "idle key escape\n", false},
    };
    for (const dialog_case& c : cases) {
        SCOPED_TRACE(c.name);
        game_run run = play(ten_then_marker, std::string("idle key escape\nidle key tab\nidle key return\nidle key return\n") +
                                                 c.answer + "idle key escape\nidle terminate\n");
        EXPECT_EQ(read_file(run.dir + "/save_01.txt").rfind(sjis("2026"), 0) == 0, c.saved);
    }
}

TEST(reader_controls, ctrl_skips_like_left_shift)
{
    for (const char* key : {"ctrl", "rctrl", "shift"}) {
        SCOPED_TRACE(key);
        game_run run = play("あ▲い▲う■", std::string("at 0 keydown ") + key + "\nat 3000 terminate\n");
        EXPECT_EQ(run.layer_texts().size(), 3u);
    }
}

// Auto mode: each wait ends 1500 ms plus 50 ms a character after it began;
// any click turns it off.
TEST(reader_controls, auto_mode_ends_each_wait_after_its_pause)
{
    game_run run = play("あいう▲え▲お▲か■", "idle key a\nat 4000 click 400 300\nat 9000 terminate\n");
    auto texts = run.layer_texts();
    ASSERT_GE(texts.size(), 5u);
    // The first pause runs from A, the second from the wait's start (a
    // character's 117 ms after the one before it); the mark adds a frame each way.
    double a_pressed = run.first_time("input", "key a");
    EXPECT_GE(texts[3].first - a_pressed, 1650) << "three characters: 1650 ms";
    EXPECT_LT(texts[3].first - a_pressed, 1650 + 40);
    EXPECT_GE(texts[4].first - texts[3].first, 117 + 1550) << "one character: 1550 ms";
    EXPECT_LT(texts[4].first - texts[3].first, 117 + 1550 + 60);
    EXPECT_GE(run.count("text", "-2 13 9 AUTO"), 1) << "the mark, on the back buffer only";
    for (const auto& t : texts) EXPECT_NE(t.second, "AUTO");
    EXPECT_EQ(texts.size(), 6u) << "the click at 4 s turned auto mode off and passed one wait";
}

// The auto mark is on the display only: the menu's picture, and so the saved
// thumbnail, is the same with auto mode on as without it.
TEST(reader_controls, the_auto_mark_stays_out_of_a_saved_thumbnail)
{
    // Timed, since a wait that ends by itself is no wait for an idle line; the
    // plain run presses a key the game ignores where the other presses A.
    const std::string save_by_mouse = "at 700 move 5 300\nat 1500 click 50 150\nat 2500 click 300 100\n"
                                      "at 3500 click 290 330\nat 4500 click 640 550\nat 6000 terminate\n";
    game_run plain = play("あいう▲え■", "at 500 key 44\n" + save_by_mouse);
    game_run with_auto = play("あいう▲え■", "at 500 key a\n" + save_by_mouse);
    std::string expected = read_file(plain.dir + "/save01.bmp");
    ASSERT_GT(expected.size(), 1000u);
    EXPECT_GE(with_auto.count("text", "AUTO"), 1);
    EXPECT_TRUE(read_file(with_auto.dir + "/save01.bmp") == expected);
}

TEST(reader_controls, without_a_the_waits_hold)
{
    game_run run = play("あいう▲え■", "at 9000 terminate\n");
    EXPECT_EQ(run.layer_texts().size(), 3u);
}

TEST(reader_controls, f12_writes_the_frame_into_the_pictures_folder)
{
    std::string pictures = make_temp_dir("pictures");
    setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
    game_run run = play("あ▲い■", "idle key f12\nidle key f12\nidle terminate\n");
    unsetenv("XDG_PICTURES_DIR");
    EXPECT_EQ(run.layer_texts().size(), 1u) << "F12 does not pass the wait";
    std::string first = pictures + "/Fennrow/fennrow-20260102-030405.png";
    std::string second = pictures + "/Fennrow/fennrow-20260102-030405-2.png";
    std::string png = read_file(first);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ((unsigned char)png[18] * 256 + (unsigned char)png[19], 800);
    EXPECT_EQ((unsigned char)png[22] * 256 + (unsigned char)png[23], 600);
    EXPECT_TRUE(std::filesystem::exists(second)) << "a second picture in the same second keeps apart";
    EXPECT_EQ(run.count("screenshot", first), 1);
}

TEST(reader_controls, f12_into_a_folder_that_cannot_be_made_is_a_message)
{
    std::string dir = make_temp_dir("pictures_file");
    write_file(dir + "/blocked", "a file where the folder would go");
    setenv("XDG_PICTURES_DIR", (dir + "/blocked").c_str(), 1);
    game_run run = play("あ▲い■", "idle key f12\nidle click 400 300\nidle terminate\n");
    unsetenv("XDG_PICTURES_DIR");
    EXPECT_EQ(run.result.exit_code, 0);
    EXPECT_EQ(run.layer_texts().size(), 2u);
    EXPECT_NE(read_file(run.dir + "/replay.log").find("screenshot not written"), std::string::npos);
}

} // namespace
