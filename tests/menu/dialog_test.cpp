// The yes/no dialog on the headless twin: which clicks answer, the opening
// click held down, the blurred backdrop and the screen given back unchanged.
#include <gtest/gtest.h>

#include "menu/menu.h"
#include "tests/menu/menu_session.h"

namespace {

// Frames the dialog presents: two before its fade-in, the fade-in (10 + 1) and
// the fade-out (8 + 1).
constexpr int frames_before_answer = 2 + 11;
constexpr int frames_after_answer = 9;

struct dialog_run {
    int answer = -1;
    long frames = 0;
};

dialog_run ask(const char* question = quit_question)
{
    show_test_picture();
    long before = headless_frame_count();
    dialog_run run;
    run.answer = confirm_dialog(question);
    run.frames = headless_frame_count() - before;
    return run;
}

TEST(confirm_dialog, clicks_answer_only_inside_the_two_rectangles)
{
    struct answer_case {
        const char* name;
        std::string input;
        int answer;
    };
    const answer_case cases[] = {
        {"yes", "idle click 300 330\n", 1},
        {"no", "idle click 450 330\n", 0},
        {"top-left corner of yes", "idle click 210 315\n", 1},
        {"bottom-right corner of yes", "idle click 370 350\n", 1},
        {"top-left corner of no", "idle click 410 315\n", 0},
        {"bottom-right corner of no", "idle click 570 350\n", 0},
        {"just outside both, then no",
         "idle click 209 330\nidle click 371 330\nidle click 300 314\nidle click 300 351\n"
         "idle click 390 330\nidle click 409 330\nidle click 571 330\nidle click 400 100\nidle click 450 330\n",
         0},
        {"clicks while the window is inactive are ignored",
         "idle focus off\nidle click 300 330\nidle focus on\nidle click 450 330\n", 0},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.name);
        menu_session session;
        ASSERT_TRUE(session.start("あ■", c.input));
        dialog_run run = ask();
        EXPECT_EQ(run.answer, c.answer);
        EXPECT_EQ(run.frames, frames_before_answer + frames_after_answer);
        // The fade-out starts at the answering click, not before.
        std::vector<trace_event> events = session.events();
        double last_input = 0;
        for (const trace_event& e : events)
            if (e.kind == "input") last_input = e.ms;
        EXPECT_EQ(session.count_between("frame", last_input, 1e12), frames_after_answer);
    }
}

TEST(confirm_dialog, opening_click_is_ignored_until_released)
{
    menu_session session;
    // The button is down over "yes" when the dialog opens and stays down.
    ASSERT_TRUE(session.start("あ■", "at 0 move 300 330\nat 0 press\nidle release\nidle press\n"));
    dialog_run run = ask();
    EXPECT_EQ(run.answer, 1);
    double released = session.time_of("input", "release");
    double pressed_again = -1;
    for (const trace_event& e : session.events())
        if (e.kind == "input" && e.rest == "press" && e.ms > released) pressed_again = e.ms;
    ASSERT_GT(pressed_again, released);
    EXPECT_EQ(session.count_between("frame", released, pressed_again), 0);
    EXPECT_EQ(session.count_between("frame", pressed_again, 1e12), frames_after_answer);
}

TEST(confirm_dialog, question_over_blurred_screen_and_screen_given_back)
{
    // Frame 1 is the page; the dialog's fade-in ends at frame 1 + 13.
    menu_session session;
    ASSERT_TRUE(session.start("あ■", "idle click 450 330\n", {1 + frames_before_answer}));
    show_test_picture();
    std::vector<uint32_t> page = pixels_of(front_buffer);
    // A question with a format sign is drawn as it stands.
    EXPECT_EQ(confirm_dialog("%d%s?"), 0);

    EXPECT_EQ(pixels_of(front_buffer), page);
    EXPECT_EQ(pixels_of(back_buffer), page);
    EXPECT_EQ(current_draw.target, back_buffer);
    std::vector<trace_event> events = session.events();
    bool question_drawn = false;
    for (const trace_event& e : events)
        if (e.kind == "text" && e.rest.find(" 100 30 %d%s?") != std::string::npos) question_drawn = true;
    EXPECT_TRUE(question_drawn);

    // Outside the dialog the last fade-in frame shows the page blurred: flat
    // inside a colour band, mixed across the border of two bands.
    int shown = load_image((session.dir + "/frame_000014.png").c_str(), 0);
    ASSERT_NE(shown, -1);
    EXPECT_EQ(pixel_at(shown, 50, 100), page[100 * 800 + 50] & 0xFFFFFF);
    EXPECT_NE(pixel_at(shown, 99, 100), page[100 * 800 + 99] & 0xFFFFFF);
    EXPECT_NE(pixel_at(shown, 100, 100), page[100 * 800 + 100] & 0xFFFFFF);
}

} // namespace
