// The ways the game ends, through the replay tool: an end signal (the input
// script's "terminate", as SIGTERM) ends the game within a frame from every
// loop it can sit in, with exit code 0, and never cuts a save in two.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "tests/test_support.h"

namespace {

struct traced_line {
    double ms = 0;
    std::string kind, rest;
};

struct ended_run {
    std::string dir;
    replay_result result;
    std::vector<traced_line> lines;

    double time_of(const std::string& kind, const std::string& prefix = "") const
    {
        for (const traced_line& l : lines)
            if (l.kind == kind && l.rest.rfind(prefix, 0) == 0) return l.ms;
        return -1;
    }
    double last_time_of(const std::string& kind, const std::string& prefix = "") const
    {
        double at = -1;
        for (const traced_line& l : lines)
            if (l.kind == kind && l.rest.rfind(prefix, 0) == 0) at = l.ms;
        return at;
    }
    // Frames presented after the end signal was seen.
    int frames_after_signal() const
    {
        int n = 0;
        bool seen = false;
        for (const traced_line& l : lines) {
            if (l.kind == "terminate") seen = true;
            if (seen && l.kind == "frame") n++;
        }
        return n;
    }
};

// The game folder: the story, the demo's art and a short piece of music.
std::string make_folder(const std::string& story)
{
    std::string dir = make_temp_dir("ending");
    write_file(dir + "/data/000_0001.txt", sjis(story, true));
    for (const char* art : {"system_left.png", "yes_no_dialog.png", "save_menu.png", "load_menu.png", "history.jpg",
                            "frame_nomal.png", "bg_river.jpg"})
        write_file(dir + "/data/" + art, read_file(std::string(FENNROW_BINARY_DIR) + "/game/data/" + art));
    write_file(dir + "/data/BGM_0001.wav", read_file(std::string(FENNROW_BINARY_DIR) + "/game/data/BGM_0002.wav"));
    return dir;
}

ended_run play_in(const std::string& dir, const std::string& input)
{
    ended_run run;
    run.dir = dir;
    run.result = run_replay(dir, input);
    for (const std::string& line : run.result.trace_lines()) {
        std::istringstream in(line);
        traced_line l;
        in >> l.ms >> l.kind;
        in.get();
        std::getline(in, l.rest);
        run.lines.push_back(l);
    }
    return run;
}

// The game ended because of the signal, at once: code 0, the platform closed
// within 50 ms of virtual time, at most one more frame.
void expect_ended_at_once(const ended_run& run)
{
    EXPECT_EQ(run.result.exit_code, 0);
    double signal = run.time_of("terminate");
    double end = run.time_of("platform_end");
    ASSERT_GE(signal, 0) << run.result.trace;
    ASSERT_GE(end, signal);
    EXPECT_LT(end - signal, 50.0);
    EXPECT_LE(run.frames_after_signal(), 1);
    EXPECT_EQ(run.time_of("terminate", "stalled"), -1);
}

// The menu opens at the "▲"; these lead on from it.
constexpr char open_menu[] = "idle move 5 300\n";

TEST(ending, the_end_signal_ends_every_loop_within_a_frame)
{
    struct loop_case {
        const char* name;
        std::string story, input;
        std::string seen_kind, seen_prefix;   // a trace line that shows the game was in that loop
    };
    const loop_case cases[] = {
        {"system menu", "あ▲い■", std::string(open_menu) + "idle terminate\n", "load_image", "data/system_left.png"},
        {"confirmation dialog", "あ▲い■", std::string(open_menu) + "idle click 23 455\nidle terminate\n", "load_image",
         "data/yes_no_dialog.png"},
        {"save screen", "あ▲い■", std::string(open_menu) + "idle click 93 161\nidle terminate\n", "load_image",
         "data/save_menu.png"},
        {"load screen", "あ▲い■", std::string(open_menu) + "idle click 23 96\nidle terminate\n", "load_image",
         "data/load_menu.png"},
        {"history view", "あ▲い■", std::string(open_menu) + "idle click 23 175\nidle terminate\n", "load_image",
         "data/history.jpg"},
        {"picture-only view", "あ▲い■", std::string(open_menu) + "idle click 155 240\nidle terminate\n", "input",
         "click 155 240"},
        {"the wait at a marker", "あ▲い■", "idle terminate\n", "text", ""},
        {"the page-end wait", "あ■", "idle terminate\n", "text", ""},
        {"a character fading in", "あいうえお■", "at 100 terminate\n", "text", ""},
        {"a half-second pause", "あ★い■", "at 500 terminate\n", "text", ""},
        {"a picture fade", "[bg_river:jp3]あ■", "at 300 terminate\n", "load_image", "data/bg_river.jpg"},
        {"a music fade", "[BGM_0001:wa2]あ■", "at 1000 terminate\n", "volume", ""},
        // Saved into slot 1, then loaded: the signal comes in the restore's music fade-out.
        {"a restore", "[BGM_0001:wav]あ▲い■",
         std::string(open_menu) + "idle click 93 161\nidle click 400 100\nidle click 290 330\nidle click 600 550\n" +
             open_menu + "idle click 23 96\nidle click 400 100\nidle click 290 330\nat 4700 terminate\n",
         "volume", "50331649 250"},
    };
    for (const loop_case& c : cases) {
        SCOPED_TRACE(c.name);
        ended_run run = play_in(make_folder(c.story), c.input);
        double seen = run.time_of(c.seen_kind, c.seen_prefix);
        EXPECT_GE(seen, 0) << "the game never reached the loop";
        EXPECT_LE(seen, run.time_of("terminate"));
        expect_ended_at_once(run);
    }
}

TEST(ending, a_save_under_way_is_finished_before_the_game_ends)
{
    // Save into slot 1, and send the signal at the millisecond the writes run.
    std::string input = std::string(open_menu) + "idle click 93 161\nidle click 400 100\nidle click 290 330\n";
    ended_run first = play_in(make_folder("あ▲い■"), input + "idle terminate\n");
    double writes = first.time_of("save_screen");
    ASSERT_GE(writes, 0) << first.result.trace;

    std::ostringstream at;
    at << input << "at " << static_cast<long>(std::ceil(writes)) << " terminate\n";
    ended_run run = play_in(make_folder("あ▲い■"), at.str());
    expect_ended_at_once(run);
    // The signal came while the slot was written; the save went through whole.
    EXPECT_GE(run.time_of("terminate"), run.last_time_of("file_rename", "save_01.txt.new save_01.txt"));
    EXPECT_LE(run.time_of("terminate") - writes, 20.0);
    EXPECT_NE(read_file(run.dir + "/save_01.txt").find("data/000_0001.txt"), std::string::npos);
    EXPECT_EQ(read_file(run.dir + "/save_list_01.txt"), "1\r\n0\r\n");
    EXPECT_EQ(read_file(run.dir + "/save01.bmp").size(), 1440054u);
    for (const char* leftover : {"save_01.txt.new", "save_01.txt.part", "save_list_01.txt.new", "save01.bmp.new"})
        EXPECT_EQ(read_file(run.dir + "/" + leftover), "") << leftover;
}

} // namespace
