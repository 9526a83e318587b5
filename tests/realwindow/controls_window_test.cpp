// The reader controls in a real X window, driven with xdotool as a reader
// would: a click finishes the text at once, the right button and Escape open
// and close the menu, the wheel opens and closes the history, and a game is
// saved into slot 1 with the keyboard alone. The player's own trace tells
// what it did.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/realwindow/x_driver.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

// xdotool with these words, then a pause for the fades that follow.
bool xdotool(const std::string& what, int pause_ms)
{
    bool ok = run_command("xdotool " + what) == 0;
    usleep(pause_ms * 1000);
    return ok;
}

struct trace_line_parts {
    double ms = 0;
    std::string kind, rest;
};

std::vector<trace_line_parts> read_trace(const std::string& path)
{
    std::vector<trace_line_parts> lines;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        trace_line_parts p;
        words >> p.ms >> p.kind;
        words.get();
        std::getline(words, p.rest);
        lines.push_back(p);
    }
    return lines;
}

int count_lines(const std::vector<trace_line_parts>& lines, const std::string& kind, const std::string& part)
{
    int n = 0;
    for (const trace_line_parts& p : lines) n += p.kind == kind && p.rest.find(part) != std::string::npos;
    return n;
}

// Nineteen characters fill the first column and wait at a "▲"; one more follows.
const std::string story = sjis("あいうえおかきくけこさしすせそたちつて▲ん■", true);

struct window_game {
    std::string dir, trace;
    player_process player;
    unsigned long window = 0;
    std::string id;

    bool start(const char* tag)
    {
        dir = make_temp_dir(tag);
        fs::path art = fs::path(FENNROW_BINARY_DIR) / "game" / "data";
        if (fs::exists(art)) fs::copy(art, dir + "/data", fs::copy_options::recursive);
        write_file(dir + "/data/000_0001.txt", story);
        trace = dir + "/trace.txt";
        if (!player.start(dir, trace)) return false;
        window = x_find_window("Fennrow");
        id = std::to_string(window);
        return window != 0;
    }
    std::vector<trace_line_parts> lines() const { return read_trace(trace); }
};

TEST(controls_window, a_click_finishes_the_text_at_once)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    window_game game;
    ASSERT_TRUE(game.start("controls-finish"));
    usleep(700000);
    ASSERT_TRUE(xdotool("mousemove --window " + game.id + " 400 300 click 1", 1500));
    std::vector<trace_line_parts> lines = game.lines();
    // The click, the last character of the column ("て" at 740, 534) and the
    // first frame after it, which puts it on screen.
    double clicked = -1, last_char = -1, shown = -1;
    int frames_between = 0;
    for (const trace_line_parts& p : lines) {
        if (clicked < 0 && p.kind == "input" && p.rest == "press") clicked = p.ms;
        if (clicked >= 0 && last_char < 0 && p.kind == "frame") frames_between++;
        if (last_char < 0 && p.kind == "text" && p.rest.find(" 740 534 ") != std::string::npos) last_char = p.ms;
        if (last_char >= 0 && shown < 0 && p.kind == "frame") shown = p.ms;
    }
    ASSERT_GT(clicked, 0) << "the click did not reach the game";
    ASSERT_GT(last_char, clicked);
    ASSERT_GT(shown, 0);
    std::printf("finishing the text: %.1f ms from the click to the last character on screen\n", shown - clicked);
    RecordProperty("finish_ms", std::to_string(shown - clicked));
    EXPECT_LE(frames_between, 8) << "the rest of the column came within the character being drawn";
    EXPECT_EQ(count_lines(lines, "text", " ん"), 0) << "the click did not pass the wait";
}

TEST(controls_window, right_button_escape_and_the_wheel)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    window_game game;
    ASSERT_TRUE(game.start("controls-menu"));
    usleep(4000000);   // the column is written out and waits
    std::string at = "mousemove --window " + game.id + " 400 300 ";
    ASSERT_TRUE(xdotool(at + "click 3", 1500));
    EXPECT_EQ(count_lines(game.lines(), "load_image", "data/system_left.png"), 2) << "start-up and the right button";
    ASSERT_TRUE(xdotool("key --window " + game.id + " Escape", 1500));
    ASSERT_TRUE(xdotool("key --window " + game.id + " Escape", 1500));
    EXPECT_EQ(count_lines(game.lines(), "load_image", "data/system_left.png"), 3) << "Escape closed it and opened it again";
    ASSERT_TRUE(xdotool(at + "click 3", 1500));
    ASSERT_TRUE(xdotool(at + "click 4", 1500));
    EXPECT_EQ(count_lines(game.lines(), "load_image", "data/history.jpg"), 1) << "wheel up opened the history";
    ASSERT_TRUE(xdotool(at + "click 5", 1500));
    ASSERT_TRUE(xdotool(at + "click 1", 1500));
    std::vector<trace_line_parts> lines = game.lines();
    EXPECT_EQ(count_lines(lines, "input", "wheel 1"), 1);
    EXPECT_EQ(count_lines(lines, "input", "wheel -1"), 1);
    EXPECT_GE(count_lines(lines, "text", " ん"), 1) << "wheel down closed the history, the click went on";
}

TEST(controls_window, the_keyboard_saves_into_slot_1)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    window_game game;
    ASSERT_TRUE(game.start("controls-save"));
    usleep(4000000);
    std::string key = "key --window " + game.id + " ";
    ASSERT_TRUE(xdotool(key + "Escape", 1500));   // the menu, the mark on load
    ASSERT_TRUE(xdotool(key + "Down", 500));      // save
    ASSERT_TRUE(xdotool(key + "Return", 2000));   // the save screen, the mark on slot 1
    ASSERT_TRUE(xdotool(key + "Return", 1500));   // the dialog, the mark on yes
    ASSERT_TRUE(xdotool(key + "Return", 2000));   // saved
    ASSERT_TRUE(xdotool(key + "Escape", 2000));   // out of the save screen and the menu
    std::string save = read_file(game.dir + "/save_01.txt");
    EXPECT_FALSE(save.empty());
    EXPECT_NE(save.substr(0, 7), "NO DATA");
    EXPECT_TRUE(fs::exists(game.dir + "/save01.bmp"));
    ASSERT_TRUE(xdotool("mousemove --window " + game.id + " 400 300 click 1", 1500));
    EXPECT_GE(count_lines(game.lines(), "text", " ん"), 1) << "the menu closed; the click went on";
}

} // namespace
