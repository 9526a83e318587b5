// The window at every size, under a window manager on large screens: F11 and
// Alt+Return make it full screen and bring back its size and place; a
// window of 1600 x 1200 shows the frame as an exact 2x enlargement; the
// screen's left edge in full screen opens the menu and clicks land on the
// same items at any scale; a covered window is repainted as it was, with no
// new frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/realwindow/x_driver.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

// A folder with the demo's art and the given story as its first script.
std::string game_dir(const std::string& tag, const std::string& story)
{
    std::string dir = make_temp_dir(tag);
    fs::path art = fs::path(FENNROW_BINARY_DIR) / "game" / "data";
    if (fs::exists(art)) fs::copy(art, dir + "/data", fs::copy_options::recursive);
    fs::create_directories(dir + "/data");
    write_file(dir + "/data/000_0001.txt", sjis(story, true));
    return dir;
}

// The trace's lines of one kind ("frame", "window", ...), each as the words after the time.
std::vector<std::string> trace_lines(const std::string& path, const std::string& kind)
{
    std::vector<std::string> out;
    std::string text = read_file(path);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t space = line.find(' ');
        if (space != std::string::npos && line.compare(space + 1, kind.size() + 1, kind + " ") == 0)
            out.push_back(line.substr(space + 1));
        else if (space != std::string::npos && line.substr(space + 1) == kind)
            out.push_back(kind);
    }
    return out;
}

bool trace_has(const std::string& path, const std::string& line)
{
    std::string kind = line.substr(0, line.find(' '));
    for (const std::string& l : trace_lines(path, kind))
        if (l == line) return true;
    return false;
}

// Waits up to timeout_ms for a line of the trace.
bool wait_trace_line(const std::string& path, const std::string& line, int timeout_ms = 5000)
{
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        if (trace_has(path, line)) return true;
        usleep(20000);
    }
    return false;
}

// The game waits for the reader: the trace says it rests for input.
bool wait_for_reader(const std::string& trace) { return wait_trace_line(trace, "rest input", 10000); }

// The player started on a story with --trace, its window found and the
// game waiting for the reader; killed at the end of the test.
struct waiting_game {
    std::string dir, trace;
    player_process player;
    unsigned long window = 0;
    std::string id;

    bool start(const std::string& tag, const std::string& story)
    {
        dir = game_dir(tag, story);
        trace = dir + "/trace.txt";
        if (!player.start(dir, trace)) return false;
        window = x_find_window("Fennrow");
        id = std::to_string(window);
        return window != 0 && wait_for_reader(trace);
    }
};

int run(const std::string& command) { return run_command(command); }

// The sum of green over a rectangle of a screenshot: what the menu's panel adds.
long green_sum(const std::vector<unsigned char>& rgb, int width, int x1, int y1, int x2, int y2)
{
    long sum = 0;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x) sum += rgb[(static_cast<size_t>(y) * width + x) * 3 + 1];
    return sum;
}

// Skips a test that needs a window manager on a screen of at least min_w x min_h.
#define NEED_LARGE_SCREEN_WITH_WINDOW_MANAGER(min_w, min_h)                                             \
    do {                                                                                                \
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";                 \
        int screen_w = 0, screen_h = 0;                                                                 \
        if (!x_screen_size(screen_w, screen_h) || screen_w < (min_w) || screen_h < (min_h))             \
            GTEST_SKIP() << "the screen is smaller than " << (min_w) << " x " << (min_h);               \
        if (!x_window_manager_running()) GTEST_SKIP() << "no window manager runs on the screen";        \
    } while (0)

// DISPLAY switched for one test to the wide screen named by
// FENNROW_WIDE_DISPLAY (./test starts one of 1920 x 1080).
struct wide_display_scope {
    std::string saved;
    bool found = false;
    wide_display_scope()
    {
        const char* d = std::getenv("DISPLAY");
        const char* wide = std::getenv("FENNROW_WIDE_DISPLAY");
        if (!d || !wide || !*wide) return;
        saved = d;
        setenv("DISPLAY", wide, 1);
        int w = 0, h = 0;
        found = x_screen_size(w, h);
    }
    ~wide_display_scope()
    {
        if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
    }
};

TEST(scaling_window, f11_and_alt_return_fill_the_screen_and_restore_the_window)
{
    NEED_LARGE_SCREEN_WITH_WINDOW_MANAGER(1600, 1200);
    int screen_w = 0, screen_h = 0;
    x_screen_size(screen_w, screen_h);
    waiting_game game;
    ASSERT_TRUE(game.start("full-screen", "あ▲い■"));
    const unsigned long window = game.window;
    const std::string& id = game.id;
    const std::string& trace = game.trace;
    ASSERT_TRUE(x_wait_window_size(window, 800, 600));
    int left = 0, top = 0;
    ASSERT_TRUE(x_window_origin(window, left, top));

    const char* const toggles[] = {"F11", "alt+Return"};
    for (const char* key : toggles) {
        SCOPED_TRACE(key);
        ASSERT_EQ(run("xdotool windowactivate --sync " + id + " key " + key), 0);
        EXPECT_TRUE(x_wait_window_size(window, screen_w, screen_h)) << "not full screen";
        int x = -1, y = -1;
        x_window_origin(window, x, y);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        ASSERT_EQ(run("xdotool windowactivate --sync " + id + " key " + key), 0);
        EXPECT_TRUE(x_wait_window_size(window, 800, 600)) << "the window's size did not come back";
        usleep(300000);
        x_window_origin(window, x, y);
        EXPECT_EQ(x, left);
        EXPECT_EQ(y, top);
    }
    EXPECT_EQ(trace_lines(trace, "fullscreen"),
              (std::vector<std::string>{"fullscreen on", "fullscreen off", "fullscreen on", "fullscreen off"}));
    EXPECT_TRUE(trace_has(trace, "window " + std::to_string(screen_w) + " " + std::to_string(screen_h)));
    // Neither key reached the game: no Return (28) nor F11 (87), and the "▲" still waits.
    for (const std::string& l : trace_lines(trace, "input")) {
        EXPECT_EQ(l.find("keydown 28"), std::string::npos) << l;
        EXPECT_EQ(l.find("keyup 28"), std::string::npos) << l;
        EXPECT_EQ(l.find(" 87"), std::string::npos) << l;
    }
    for (const std::string& l : trace_lines(trace, "text")) EXPECT_EQ(l.find("い"), std::string::npos) << "the page went on";
}

TEST(scaling_window, a_window_of_1600_by_1200_shows_each_game_pixel_as_a_2_by_2_square)
{
    NEED_LARGE_SCREEN_WITH_WINDOW_MANAGER(1700, 1300);
    waiting_game game;
    ASSERT_TRUE(game.start("double", "[bg_river:jp2]あいう▲い■"));
    const unsigned long window = game.window;
    const std::string& trace = game.trace;
    int w1 = 0, h1 = 0;
    std::vector<unsigned char> once = x_screenshot_rgb(window, w1, h1);
    ASSERT_EQ(w1, 800);
    ASSERT_EQ(h1, 600);
    size_t frames = trace_lines(trace, "frame").size();

    ASSERT_EQ(run("xdotool windowsize " + std::to_string(window) + " 1600 1200"), 0);
    ASSERT_TRUE(x_wait_window_size(window, 1600, 1200));
    EXPECT_TRUE(wait_trace_line(trace, "window 1600 1200"));
    // Channels that differ from the 1x frame, once the repaint has come (a busy machine may take a while).
    int wrong = -1;
    for (int waited = 0; waited < 5000 && wrong != 0; waited += 100) {
        usleep(100000);
        int w2 = 0, h2 = 0;
        std::vector<unsigned char> twice = x_screenshot_rgb(window, w2, h2);
        if (w2 != 1600 || h2 != 1200) continue;
        wrong = 0;
        for (int y = 0; y < 1200; ++y)
            for (int x = 0; x < 1600; ++x)
                for (int c = 0; c < 3; ++c)
                    wrong += twice[(static_cast<size_t>(y) * 1600 + x) * 3 + c] !=
                             once[(static_cast<size_t>(y / 2) * 800 + x / 2) * 3 + c];
    }
    EXPECT_EQ(wrong, 0) << "channels that differ from the 1x frame";
    // The resize repainted the frame without presenting a new one.
    EXPECT_EQ(trace_lines(trace, "frame").size(), frames);
}

TEST(scaling_window, a_click_on_a_slot_row_in_a_2x_window_saves_into_that_slot)
{
    NEED_LARGE_SCREEN_WITH_WINDOW_MANAGER(1700, 1300);
    waiting_game game;
    ASSERT_TRUE(game.start("slot-2x", "あいう\n▲い■"));
    const unsigned long window = game.window;
    const std::string& id = game.id;
    const std::string& dir = game.dir;
    ASSERT_EQ(run("xdotool windowsize " + id + " 1600 1200"), 0);
    ASSERT_TRUE(x_wait_window_size(window, 1600, 1200));
    usleep(300000);

    // Every position below is the game's, doubled: the menu's strip, its
    // save item, slot 2's row, "yes".
    auto at = [&](int gx, int gy) { return "xdotool mousemove --window " + id + " " + std::to_string(gx * 2) + " " +
                                           std::to_string(gy * 2); };
    ASSERT_EQ(run(at(5, 300)), 0);
    usleep(1500000);
    ASSERT_EQ(run(at(50, 150) + " click 1"), 0);
    usleep(1500000);
    ASSERT_EQ(run(at(300, 290) + " click 1"), 0);
    usleep(1200000);
    ASSERT_EQ(run(at(290, 330) + " click 1"), 0);
    usleep(2000000);

    std::string slot_2 = read_file(dir + "/save_02.txt");
    ASSERT_FALSE(slot_2.empty()) << "slot 2 was not written";
    EXPECT_NE(slot_2.substr(0, 9), "NO DATA\r\n") << "slot 2 holds no game";
    std::string slot_1 = read_file(dir + "/save_01.txt");
    EXPECT_TRUE(slot_1.empty() || slot_1.substr(0, 9) == "NO DATA\r\n") << "the click landed on slot 1";
}

TEST(scaling_window, the_screen_left_edge_in_full_screen_opens_the_menu)
{
    // A screen wider than 4:3 leaves bars left and right.
    wide_display_scope wide;
    if (!wide.found) GTEST_SKIP() << "no wide screen (FENNROW_WIDE_DISPLAY names none)";
    NEED_LARGE_SCREEN_WITH_WINDOW_MANAGER(1280, 720);
    int screen_w = 0, screen_h = 0;
    x_screen_size(screen_w, screen_h);
    if (screen_w * 3 <= screen_h * 4) GTEST_SKIP() << "the second screen is not wider than 4:3";

    waiting_game game;
    ASSERT_TRUE(game.start("left-edge", "あ▲い■"));
    const unsigned long window = game.window;
    const std::string& id = game.id;
    const std::string& trace = game.trace;
    ASSERT_EQ(run("xdotool mousemove --window " + id + " 400 300"), 0);
    ASSERT_EQ(run("xdotool windowactivate --sync " + id + " key F11"), 0);
    ASSERT_TRUE(x_wait_window_size(window, screen_w, screen_h));
    usleep(500000);

    // The frame is screen_h / 600 times its size, centred; the panel covers game x 0 to 230.
    const int frame_w = screen_h * 4 / 3, bar = (screen_w - frame_w) / 2;
    auto panel_green = [&] {
        int w = 0, h = 0;
        std::vector<unsigned char> rgb = x_screenshot_rgb(window, w, h);
        if (w != screen_w || h != screen_h) return -1L;
        return green_sum(rgb, w, bar + frame_w * 20 / 800, screen_h / 6, bar + frame_w * 200 / 800, screen_h * 5 / 6);
    };
    long before = panel_green();
    ASSERT_GE(before, 0);
    int w = 0, h = 0;
    std::vector<unsigned char> rgb = x_screenshot_rgb(window, w, h);
    EXPECT_EQ(green_sum(rgb, w, 0, 0, bar - 1, screen_h), 0) << "the left bar is not black";

    // The pointer at the screen's very left edge, in the bar: the game reads x = 0.
    ASSERT_EQ(run("xdotool mousemove 0 " + std::to_string(screen_h / 2)), 0);
    EXPECT_TRUE(wait_trace_line(trace, "input move 0 300"));
    usleep(1500000);
    long after = panel_green();
    EXPECT_GT(after, before + 1000L * frame_w / 8) << "the menu's panel did not appear";

    // Its quit item and "yes", at the scale of the screen.
    auto at = [&](int gx, int gy) {
        return "xdotool mousemove " + std::to_string(bar + gx * frame_w / 800) + " " + std::to_string(gy * screen_h / 600) +
               " click 1";
    };
    ASSERT_EQ(run(at(40, 470)), 0);
    usleep(1200000);
    ASSERT_EQ(run(at(290, 330)), 0);
    EXPECT_EQ(game.player.wait_exit(3000), 0);
}

// How often the system menu has opened: it loads its panel each time (the
// first load is the start-up's).
int menu_openings(const std::string& trace)
{
    int loads = 0;
    for (const std::string& l : trace_lines(trace, "load_image"))
        if (l.find("data/system_left.png") != std::string::npos) ++loads;
    return loads > 0 ? loads - 1 : 0;
}

TEST(scaling_window, a_switch_to_full_screen_and_back_keeps_the_pointer_and_never_opens_the_menu)
{
    // At 1920 x 1080 a window pixel left of 348 lies in the menu's strip.
    wide_display_scope wide;
    if (!wide.found) GTEST_SKIP() << "no wide screen (FENNROW_WIDE_DISPLAY names none)";
    NEED_LARGE_SCREEN_WITH_WINDOW_MANAGER(1280, 720);
    int screen_w = 0, screen_h = 0;
    x_screen_size(screen_w, screen_h);
    for (const char* key : {"F11", "alt+Return"}) {
        SCOPED_TRACE(key);
        waiting_game game;
        ASSERT_TRUE(game.start("switch-pointer", "あ▲い■"));
        ASSERT_TRUE(x_wait_window_size(game.window, 800, 600));
        ASSERT_EQ(run("xdotool mousemove --window " + game.id + " 300 300"), 0);
        ASSERT_TRUE(wait_trace_line(game.trace, "input move 300 300"));
        const size_t moves_before = trace_lines(game.trace, "input move").size();
        const std::string size = std::to_string(screen_w) + " " + std::to_string(screen_h);
        for (const char* way : {"on", "off"}) {
            SCOPED_TRACE(way);
            ASSERT_EQ(run("xdotool windowactivate --sync " + game.id + " key " + key), 0);
            ASSERT_TRUE(wait_trace_line(game.trace, std::string("fullscreen ") + way));
            EXPECT_TRUE(x_wait_window_size(game.window, way[1] == 'n' ? screen_w : 800, way[1] == 'n' ? screen_h : 600));
            usleep(1000000);
            EXPECT_EQ(menu_openings(game.trace), 0) << "the switch opened the menu";
            std::vector<std::string> moves = trace_lines(game.trace, "input move");
            for (size_t i = moves_before; i < moves.size(); ++i) EXPECT_EQ(moves[i], "input move 300 300");
        }
        EXPECT_TRUE(trace_has(game.trace, "window " + size));
        // The reader's own move after the switch still counts.
        ASSERT_EQ(run("xdotool mousemove --window " + game.id + " 320 310"), 0);
        EXPECT_TRUE(wait_trace_line(game.trace, "input move 320 310"));
    }
}

TEST(scaling_window, the_left_bar_of_a_resized_window_opens_the_menu)
{
    NEED_LARGE_SCREEN_WITH_WINDOW_MANAGER(1100, 800);
    waiting_game game;
    ASSERT_TRUE(game.start("window-bar", "あ▲い■"));
    ASSERT_EQ(run("xdotool windowsize " + game.id + " 1000 700"), 0);
    ASSERT_TRUE(x_wait_window_size(game.window, 1000, 700));
    ASSERT_TRUE(wait_trace_line(game.trace, "window 1000 700"));
    // The frame is 933 x 700 with bars of 33 pixels: the pointer in the left bar reads as the frame's left edge.
    ASSERT_EQ(run("xdotool mousemove --window " + game.id + " 5 350"), 0);
    EXPECT_TRUE(wait_trace_line(game.trace, "input move 0 300"));
    for (int waited = 0; waited < 5000 && menu_openings(game.trace) == 0; waited += 100) usleep(100000);
    EXPECT_EQ(menu_openings(game.trace), 1) << "the menu did not open";
}

TEST(scaling_window, return_held_across_alt_is_released_to_the_game)
{
    NEED_LARGE_SCREEN_WITH_WINDOW_MANAGER(800, 600);
    struct alt_case {
        const char* name;
        const char* while_held;    // xdotool's keys between Return's press and its release
    };
    const alt_case cases[] = {
        {"Alt pressed", "keydown alt"},
        {"Alt+Tab", "keydown alt key Tab"},
    };
    for (const alt_case& c : cases) {
        SCOPED_TRACE(c.name);
        waiting_game game;
        ASSERT_TRUE(game.start("return-alt", "あ▲い▲う▲え▲お▲か▲き▲く▲け▲こ▲さ▲し▲す■"));
        ASSERT_EQ(run("xdotool windowactivate --sync " + game.id + " keydown Return"), 0);
        usleep(300000);
        ASSERT_EQ(run(std::string("xdotool ") + c.while_held), 0);
        usleep(600000);
        ASSERT_EQ(run("xdotool keyup Return"), 0);
        usleep(200000);
        ASSERT_EQ(run("xdotool keyup alt"), 0);
        usleep(300000);
        EXPECT_EQ(trace_lines(game.trace, "input keyup 28").size(), trace_lines(game.trace, "input keydown 28").size())
            << "the game never saw Return's release";
        // Nothing held: the story stays at its "▲".
        size_t texts = trace_lines(game.trace, "text").size();
        usleep(1500000);
        EXPECT_EQ(trace_lines(game.trace, "text").size(), texts) << "the story went on by itself";
    }
}

TEST(scaling_window, a_covered_window_is_repainted_without_a_new_frame)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    waiting_game game;
    ASSERT_TRUE(game.start("expose", "[bg_river:jp2]あいう▲い■"));
    const unsigned long window = game.window;
    const std::string& trace = game.trace;
    usleep(300000);
    int w = 0, h = 0;
    std::vector<unsigned char> before = x_screenshot_rgb(window, w, h);
    ASSERT_EQ(w, 800);
    size_t frames = trace_lines(trace, "frame").size();

    ASSERT_TRUE(x_cover_window(window, 300));
    bool same = false;
    for (int waited = 0; waited < 5000 && !same; waited += 100) {
        usleep(100000);
        same = x_screenshot_rgb(window, w, h) == before;
    }
    EXPECT_TRUE(same) << "the window was not repainted as it was";
    EXPECT_EQ(trace_lines(trace, "frame").size(), frames) << "the repaint counted as a frame";
}

} // namespace
