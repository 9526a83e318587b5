// The headless twin: virtual clock, scripted input, the input latch, the trace,
// frame dumps and the ways a headless run ends.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/system/handles.h"
#include "platform/backend/headless/headless.h"
#include "platform/platform.h"
#include "platform/surfaces/surface.h"
#include "tests/test_support.h"

namespace {

// Runs the platform without a window and checks it against a virtual clock that flips and polls
// move forward. start hands a script of timed input to headless_select and then calls
// platform_init; process_messages takes the events that have fallen due, and the input calls read
// what the last poll latched. Tests compare those reads, the clock, or the trace, change and PNG
// files a run writes. TearDown ends the platform, also after tests that have ended it themselves
// to read a finished file.
class headless : public ::testing::Test {
protected:
    void TearDown() override { platform_end(); }

    void start(const std::string& script, headless_options o = {})
    {
        o.input_text = script;
        // headless_select takes the script and options that platform_init then starts with, so it
        // comes first. A failed ASSERT here leaves start alone, not the calling test.
        ASSERT_EQ(headless_select(o), 0);
        ASSERT_EQ(platform_init(), 0);
    }
};

// Polls (as a game waiting for input does) until the virtual clock reaches ms.
void poll_until(long ms)
{
    while (headless_time_us() < ms * 1000) process_messages();
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Text that ends without a newline still gives its last line, and a closing newline adds
        // no empty one.
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

TEST_F(headless, flips_are_frame_boundaries_and_a_fade_lasts_900_ms)
{
    start("");
    long long previous = headless_time_us();
    for (int i = 0; i < 54; ++i) {
        ASSERT_EQ(flip(), 0);
        long long step = headless_time_us() - previous;
        // A frame is 1/60 s, 16666.67 us, so steps differ by one and 54 of them make exactly
        // 900000.
        EXPECT_TRUE(step == 16666 || step == 16667) << "flip " << i << " lasted " << step;
        previous = headless_time_us();
    }
    EXPECT_EQ(headless_time_us(), 900000);
    EXPECT_EQ(now_ms(), 900);
    EXPECT_EQ(headless_frame_count(), 54);

    // A poll of a working game costs 1 us, a poll of one waiting for input
    // 100 us; the next flip still lands on the next boundary.
    process_messages();
    EXPECT_EQ(headless_time_us(), 900001);
    // The first turn costs 1 us and the second 100, as resting starts with the second: 900001 + 1
    // + 100 = 900102.
    for (int turn = 0; turn < 2; ++turn) {
        key_down(28);
        process_messages();
    }
    EXPECT_EQ(headless_time_us(), 900102);
    flip();
    // Boundary 55 lies at 55/60 s, 916666 us; the flip adds just what the polls left of the frame.
    EXPECT_EQ(headless_time_us(), 916666);

    date_time_value d;
    ASSERT_EQ(date_time(&d), 0);
    EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 20260102);
    EXPECT_EQ(d.hour * 10000 + d.minute * 100 + d.second, 30405);
    EXPECT_EQ(date_time(nullptr), -1);
}

// What the game does between two polls, and what each poll then costs in
// virtual time: 1 us while it works, 100 us where the real window would rest.
enum class turn { reads_input, reads_clock, draws, reads_nothing, presents };

// turns and poll_cost_us run in step: turns[i] is done, then one poll is made and must cost
// poll_cost_us[i].
struct rest_case {
    const char* name;
    const char* script;
    std::vector<turn> turns;
    std::vector<long long> poll_cost_us;
};

// In the event row the setup flip and poll leave the clock at 16667 us. Five polls costing 1 + 4 *
// 100 carry it to 17068, past the move due at 17 ms, so the next poll costs 1 us, and so does the
// one after, before resting begins again.
const rest_case rest_cases[] = {
    {"a loop that reads input rests from its second turn", "",
     {turn::reads_input, turn::reads_input, turn::reads_input}, {1, 100, 100}},
    {"a timed pause rests from its second turn", "", {turn::reads_clock, turn::reads_clock, turn::reads_clock}, {1, 100, 100}},
    // A glyph drawn with left Shift held: no frame, but drawing.
    {"drawing between polls never rests", "", {turn::draws, turn::draws, turn::draws, turn::draws}, {1, 1, 1, 1}},
    {"a loader that reads nothing never rests", "", {turn::reads_nothing, turn::reads_nothing, turn::reads_nothing}, {1, 1, 1}},
    {"a frame starts the count again", "",
     {turn::reads_input, turn::reads_input, turn::presents, turn::reads_input, turn::reads_input}, {1, 100, 1, 1, 100}},
    {"an event starts the count again", "at 17 move 5 5\n",
     {turn::reads_input, turn::reads_input, turn::reads_input, turn::reads_input, turn::reads_input, turn::reads_input,
      turn::reads_input, turn::reads_input},
     {1, 100, 100, 100, 100, 1, 1, 100}},
};

TEST_F(headless, rests_only_where_the_game_goes_round_a_waiting_loop)
{
    for (const rest_case& c : rest_cases) {
        SCOPED_TRACE(c.name);
        start(c.script);
        flip();
        process_messages();
        std::vector<long long> costs;
        for (turn t : c.turns) {
            switch (t) {
            case turn::reads_input: mouse_buttons(); key_down(28); break;
            case turn::reads_clock: now_ms(); mouse_buttons(); break;
            case turn::draws: key_down(42); draw_box(0, 0, 10, 10, rgb(255, 255, 255), 1); break;
            case turn::reads_nothing: break;
            case turn::presents: mouse_buttons(); flip(); break;
            }
            // Taken after the turn, so the time a flip uses is not counted as the poll's cost.
            long long before = headless_time_us();
            process_messages();
            costs.push_back(headless_time_us() - before);
        }
        EXPECT_EQ(costs, c.poll_cost_us);
        platform_end();
    }
}

struct input_check {
    long ms;              // virtual time of the reads
    int buttons;
    int return_key;       // key_down(28)
    int x, y;
    int active;
    int close;            // close_requested(0)
    int poll;             // what process_messages returned last
};

struct input_case {
    const char* name;
    const char* script;
    std::vector<input_check> checks;
};

// A click at 10 presses then and releases at 60, so the button reads 1 at 59 and 0 at 61. 400, 300
// is where the pointer starts, the middle of the 800 x 600 screen. Text after # and blank lines
// are skipped.
const input_case input_cases[] = {
    {"click holds for 50 ms", "at 10 click 100 200\n",
     {{9, 0, 0, 400, 300, 1, 0, 0}, {10, 1, 0, 100, 200, 1, 0, 0}, {59, 1, 0, 100, 200, 1, 0, 0},
      {61, 0, 0, 100, 200, 1, 0, 0}}},
    {"key holds for 50 ms", "at 5 key 28 # Return\n",
     {{4, 0, 0, 400, 300, 1, 0, 0}, {6, 0, 1, 400, 300, 1, 0, 0}, {56, 0, 0, 400, 300, 1, 0, 0}}},
    {"move, press and release", "at 1 move 7 8\nat 2 press\n\nat 3 release\n",
     {{1, 0, 0, 7, 8, 1, 0, 0}, {2, 1, 0, 7, 8, 1, 0, 0}, {4, 0, 0, 7, 8, 1, 0, 0}}},
    {"keydown until keyup", "at 1 keydown 28\nat 500 keyup 28\n",
     {{2, 0, 1, 400, 300, 1, 0, 0}, {499, 0, 1, 400, 300, 1, 0, 0}, {501, 0, 0, 400, 300, 1, 0, 0}}},
    {"focus", "at 1 focus off\nat 2 focus on\n", {{1, 0, 0, 400, 300, 0, 0, 0}, {3, 0, 0, 400, 300, 1, 0, 0}}},
    {"close box only raises the request", "at 3 close\n",
     {{2, 0, 0, 400, 300, 1, 0, 0}, {4, 0, 0, 400, 300, 1, 1, 0}, {9, 0, 0, 400, 300, 1, 1, 0}}},
    {"terminate", "at 3 terminate\n", {{2, 0, 0, 400, 300, 1, 0, 0}, {4, 0, 0, 400, 300, 1, 0, -1}}},
};

TEST_F(headless, scripted_input_reads_as_the_game_polls_it)
{
    for (const input_case& c : input_cases) {
        SCOPED_TRACE(c.name);
        // Without this, a setting left by another test could turn the close row into an end of the
        // program.
        set_close_box_ends_program(0);
        start(c.script);
        int last = 0;
        for (const input_check& k : c.checks) {
            while (headless_time_us() < k.ms * 1000) last = process_messages();
            int x = -1, y = -1;
            mouse_position(&x, &y);
            EXPECT_EQ(mouse_buttons(), k.buttons) << "at " << k.ms;
            EXPECT_EQ(key_down(28), k.return_key) << "at " << k.ms;
            EXPECT_EQ(x, k.x) << "at " << k.ms;
            EXPECT_EQ(y, k.y) << "at " << k.ms;
            EXPECT_EQ(window_active(), k.active) << "at " << k.ms;
            // Argument 0 looks without clearing, so the close row reads 1 at both 4 and 9 ms.
            EXPECT_EQ(close_requested(0), k.close) << "at " << k.ms;
            EXPECT_EQ(last, k.poll) << "at " << k.ms;
        }
        platform_end();
    }
}

TEST_F(headless, close_box_ends_the_program_when_asked_and_clear_resets_it)
{
    set_close_box_ends_program(1);
    start("at 1 close\n");
    poll_until(2);
    // The close falls due inside poll_until, which drops the poll results, yet a later poll still
    // gives -1.
    EXPECT_EQ(process_messages(), -1);
    // Argument 1 returns the request and clears it, so the next look gives 0.
    EXPECT_EQ(close_requested(1), 1);
    EXPECT_EQ(close_requested(0), 0);
    set_close_box_ends_program(0);
}

TEST_F(headless, press_and_release_between_polls_still_read_as_held_once)
{
    // All four events fall due at 1 ms, so one poll takes them together; the latch keeps the press
    // readable until the next poll.
    start("at 1 press\nat 1 release\nat 1 keydown 57\nat 1 keyup 57\n");
    poll_until(1);
    EXPECT_EQ(mouse_buttons(), 1);
    EXPECT_EQ(key_down(57), 1);
    EXPECT_EQ(mouse_buttons(), 1) << "reads repeat until the next poll";
    process_messages();
    EXPECT_EQ(mouse_buttons(), 0);
    EXPECT_EQ(key_down(57), 0);
}

// Presses are counted, so a game that looks only now and then still sees a
// press that came and went between two looks, and a held key counts once.
TEST_F(headless, presses_and_wheel_steps_are_counted_between_looks)
{
    start("at 1 press right\nat 1 release right\nat 1 click 5 5\nat 2 keydown escape\nat 3 keydown 1\n"
          "at 4 keyup escape\nat 5 key escape\nat 6 wheel 2\nat 7 wheel -1\nat 8 wheel 3\n");
    poll_until(20);
    EXPECT_EQ(mouse_presses(0), 1);
    EXPECT_EQ(mouse_presses(1), 1);
    EXPECT_EQ(mouse_presses(2), 0);
    EXPECT_EQ(mouse_presses(3), 0);
    // escape and 1 name the same key. The second keydown finds it held, then the keyup and a new
    // key press make the count 2.
    EXPECT_EQ(key_presses(1), 2) << "keydown of a held key is no new press";
    EXPECT_EQ(key_presses(0), 0);
    EXPECT_EQ(key_presses(256), 0);
    // Steps are summed by direction: 2 + 3 with argument 1, and the single -1 with argument 0.
    EXPECT_EQ(wheel_steps(1), 5);
    EXPECT_EQ(wheel_steps(0), 1);
}

// A game that animates until 200 ms and then sits at a click: an idle line
// waits for 50 ms of polling without a frame after the previous action.
TEST_F(headless, idle_actions_wait_for_a_quiet_game)
{
    start("idle click 10 10\nidle key 57\n");
    long click_ms = -1, key_ms = -1;
    while (headless_time_us() < 200000) {
        flip();
        process_messages();
        ASSERT_EQ(mouse_buttons(), 0);
    }
    long long quiet_from = headless_time_us();
    while (headless_time_us() < 600000) {
        process_messages();
        if (click_ms < 0 && mouse_buttons()) click_ms = now_ms();
        if (key_ms < 0 && key_down(57)) key_ms = now_ms();
    }
    // quiet_from is 200001 us, so the click comes at 250 ms. Its release at 300 is an action too,
    // and 50 quiet ms later the key comes at 350.
    EXPECT_EQ(click_ms, quiet_from / 1000 + 50);
    EXPECT_EQ(key_ms, click_ms + 50 + 50) << "the click's release, then 50 ms of quiet";
}

// An idle action is for the reader: a timed pause (a "★") does not use it up.
TEST_F(headless, idle_actions_skip_timed_pauses)
{
    start("idle click 10 10\n");
    while (headless_time_us() < 500000) {
        // Reading the clock before each poll is what marks a timed pause.
        now_ms();
        process_messages();
        ASSERT_EQ(mouse_buttons(), 0) << "at " << headless_time_us();
    }
    long click_ms = -1;
    while (click_ms < 0 && headless_time_us() < 1000000) {
        process_messages();
        // The clock is read only once the click has come; reading it on every turn would make this
        // loop a timed pause as well.
        if (mouse_buttons()) click_ms = now_ms();
    }
    EXPECT_EQ(click_ms, 550);
}

TEST_F(headless, wait_any_key_waits_for_release_then_a_press)
{
    start("at 0 keydown 28\nat 20 keyup 28\nat 30 click 1 1\n");
    poll_until(1);
    ASSERT_EQ(key_down(28), 1);
    // Return is still down, so the wait passes over it until its release at 20 and then ends on
    // the click at 30.
    EXPECT_EQ(wait_any_key(), 0);
    EXPECT_EQ(now_ms(), 30);
}

TEST_F(headless, trace_records_init_frames_input_sounds_and_end)
{
    std::string dir = make_temp_dir("headless");
    // One silent frame of 16-bit mono PCM: the smallest WAV that loads.
    const char bell_wav[] = "RIFF&\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0data\x02\0\0\0\0\0";
    // The WAV holds zero bytes, so its length is given by hand; the -1 drops the literal's own
    // terminator.
    write_file(dir + "/bell.wav", std::string(bell_wav, sizeof bell_wav - 1));
    headless_options o;
    o.trace_path = dir + "/trace.txt";
    start("at 20 click 5 6\n", o);
    flip();
    // poll_until reads no input, so its polls cost 1 us and it stops at exactly 21.000, the time
    // on the sound lines below.
    poll_until(21);
    int bell = load_sound((dir + "/bell.wav").c_str(), 1, 0);
    ASSERT_NE(bell, -1);
    EXPECT_EQ(load_sound((dir + "/missing.wav").c_str(), 1, 0), -1);
    EXPECT_EQ(play_sound(bell, 1, 1), 0);
    EXPECT_EQ(set_sound_volume(300, bell), 0);
    EXPECT_EQ(stop_sound(bell), 0);
    EXPECT_EQ(play_sound(bell + 1, 1, 1), -1);
    EXPECT_EQ(delete_handle(bell), 0);
    EXPECT_EQ(delete_handle(bell), -1);
    EXPECT_EQ(delete_handle(12345), -1);
    platform_end();
    std::string b = std::to_string(bell);
    // The failed calls above, a missing file, an unknown handle and a repeated delete, leave no
    // line.
    std::vector<std::string> expected = {
        "0.000 platform_init 0",
        "16.666 frame 1",
        "20.000 input click 5 6",
        "21.000 load_sound " + dir + "/bell.wav " + b,
        "21.000 play_sound " + b + " 1",
        "21.000 volume " + b + " 255",
        "21.000 stop_sound " + b,
        "21.000 delete_sound " + b,
        "21.000 platform_end",
    };
    EXPECT_EQ(lines_of(read_file(o.trace_path)), expected);
}

TEST_F(headless, dumps_the_chosen_frame_as_rgb_png)
{
    std::string dir = make_temp_dir("dump");
    headless_options o;
    o.dump_frames = {2};
    o.frames_dir = dir;
    start("", o);
    surface* back = find_surface(back_buffer);
    ASSERT_NE(back, nullptr);
    back->pixels[0] = 0xFF112233;
    // stride counts pixels, so this is x 1, y 1, found in the PNG at byte 800 * 3 + 3. It is drawn
    // before the first flip and dumped at the second, so flip leaves the back buffer's picture
    // standing.
    back->pixels[back->stride + 1] = 0xFFFFFFFF;
    flip();
    EXPECT_FALSE(std::fopen((dir + "/frame_000001.png").c_str(), "rb"));
    flip();

    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir + "/frame_000002.png").c_str()));
    EXPECT_EQ(image.width, 800u);
    EXPECT_EQ(image.height, 600u);
    EXPECT_EQ(image.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(rgb[0], 0x11);
    EXPECT_EQ(rgb[1], 0x22);
    EXPECT_EQ(rgb[2], 0x33);
    EXPECT_EQ(rgb[3], 0x00);
    EXPECT_EQ(rgb[800 * 3 + 3], 0xFF);
    EXPECT_EQ(headless_dump_front((dir + "/no/such/dir.png").c_str()), -1);
}

TEST_F(headless, records_how_many_pixels_each_frame_changes_on_screen)
{
    std::string dir = make_temp_dir("changes");
    headless_options o;
    o.changes_path = dir + "/changes.txt";
    start("", o);
    surface* back = find_surface(back_buffer);
    ASSERT_NE(back, nullptr);
    flip();                                        // the first frame: every pixel is new
    flip();                                        // the same picture again
    back->pixels[5] = 0xFF102030;
    back->pixels[back->stride * 7 + 9] = 0xFFFFFFFF;
    flip();                                        // two pixels change colour
    back->pixels[5] = (back->pixels[5] & 0x00FFFFFF) | 0x80000000;
    flip();                                        // only an alpha changes: nothing on screen
    platform_end();
    EXPECT_EQ(lines_of(read_file(o.changes_path)), (std::vector<std::string>{"1 480000", "2 0", "3 2", "4 0"}));
}

TEST_F(headless, fail_init_and_bad_scripts_fail)
{
    std::string dir = make_temp_dir("fail");
    headless_options o;
    o.fail_init = true;
    o.trace_path = dir + "/trace.txt";
    ASSERT_EQ(headless_select(o), 0);
    // headless_select accepts the options; the failure comes from platform_init, which still
    // writes its line to the trace.
    EXPECT_EQ(platform_init(), -1);
    EXPECT_EQ(lines_of(read_file(o.trace_path)), std::vector<std::string>{"0.000 platform_init -1"});

    headless_options bad;
    bad.input_text = "at 1 click 1 1\nat 2 wiggle\n";
    testing::internal::CaptureStderr();
    EXPECT_EQ(headless_select(bad), -1);
    // Lines are counted from 1: the click is accepted and the second line is refused.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("input script line 2: "), std::string::npos);
    bad.input_path = dir + "/missing.txt";
    testing::internal::CaptureStderr();
    EXPECT_EQ(headless_select(bad), -1);
    testing::internal::GetCapturedStderr();
}

using headless_death = headless;

TEST_F(headless_death, max_frames_exits_after_that_frame)
{
    // Not a make_temp_dir folder: the exiting child would remove it at exit.
    headless_options o;
    o.max_frames = 3;
    o.trace_path = testing::TempDir() + "fennrow-max-frames-" + std::to_string(getpid()) + ".txt";
    // The statement runs in a child process, so the parent learns what happened from the trace
    // file.
    EXPECT_EXIT(
        {
            start("", o);
            for (;;) flip();
        },
        testing::ExitedWithCode(0), "");
    std::vector<std::string> lines = lines_of(read_file(o.trace_path));
    ASSERT_FALSE(lines.empty());
    // Three frames of 1/60 s end at 50 ms, and the exit adds no platform_end line.
    EXPECT_EQ(lines.back(), "50.000 frame 3");
    std::remove(o.trace_path.c_str());
}

TEST_F(headless_death, a_stalled_game_is_told_to_end_then_made_to)
{
    headless_options o;
    o.stall_limit_ms = 100;
    start("at 10 click 1 1\n", o);
    // Told to end once 100 ms pass after the click's release without a frame.
    while (process_messages() == 0) ASSERT_LT(headless_time_us(), 1000000);
    // 10 ms until the click, 50 until its release, then the limit of 100 make 160.
    EXPECT_EQ(now_ms(), 160);
    // The game has been told to end already; a child that goes on polling is stopped with code 3.
    EXPECT_EXIT(
        {
            for (;;) process_messages();
        },
        testing::ExitedWithCode(3), "did not end");
}

} // namespace
