// The player on a Wayland desktop with no X server for it: SDL's Wayland
// driver, under a compositor that ./test runs on a private X server (its
// output is a window there, which the test looks at). The window must show
// the game, carry a title bar, and leave the menu shut while the pointer has
// not entered it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/realwindow/x_driver.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

int count_lines_with(const std::string& text, const std::string& words)
{
    int n = 0;
    for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) ++n;
    return n;
}

bool wait_for_text(const std::string& path, const std::string& words, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms; waited += 50) {
        if (read_file(path).find(words) != std::string::npos) return true;
        usleep(50000);
    }
    return false;
}

// DISPLAY switched for the test to the X server the compositor shows its output on.
struct compositor_scope {
    std::string saved;
    std::string socket, runtime_dir;
    bool found = false;
    compositor_scope()
    {
        const char* x = std::getenv("FENNROW_WAYLAND_X_DISPLAY");
        const char* s = std::getenv("FENNROW_WAYLAND_DISPLAY");
        const char* r = std::getenv("FENNROW_WAYLAND_RUNTIME_DIR");
        if (!x || !s || !r || !*x || !*s || !*r) return;
        if (const char* d = std::getenv("DISPLAY")) saved = d;
        setenv("DISPLAY", x, 1);
        socket = s;
        runtime_dir = r;
        found = fs::exists(runtime_dir + "/" + socket);
    }
    ~compositor_scope()
    {
        if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
    }
};

TEST(wayland_window, the_window_shows_the_game_with_a_title_bar_and_no_menu_by_itself)
{
    compositor_scope wayland;
    if (!wayland.found) GTEST_SKIP() << "no compositor (FENNROW_WAYLAND_* name none)";
    unsigned long output = x_find_window("Weston Compositor - screen0", 5000);
    ASSERT_NE(output, 0u) << "the compositor's output window";
    int out_w = 0, out_h = 0;
    ASSERT_TRUE(x_window_size(output, out_w, out_h));
    // The compositor's pointer left in a corner of its desktop, away from
    // where the window opens: the window never learns where it is.
    std::string id = std::to_string(output);
    ASSERT_EQ(run_command("xdotool mousemove --window " + id + " 10 " + std::to_string(out_h - 10)), 0);
    usleep(200000);
    int w = 0, h = 0;
    std::vector<unsigned char> before = x_screenshot_rgb(output, w, h);

    std::string dir = make_temp_dir("wayland");
    fs::copy(fs::path(FENNROW_BINARY_DIR) / "game" / "data", dir + "/data", fs::copy_options::recursive);
    write_file(dir + "/data/000_0001.txt", sjis("[bg_river:jp2]あいう▲い■", true));
    const std::string trace = dir + "/trace.txt";
    player_process player;
    player.environment = {"DISPLAY", "SDL_VIDEODRIVER=wayland", "WAYLAND_DISPLAY=" + wayland.socket,
                          "XDG_RUNTIME_DIR=" + wayland.runtime_dir};
    player.stderr_path = dir + "/stderr.txt";
    ASSERT_TRUE(player.start(dir, trace));
    ASSERT_TRUE(wait_for_text(trace, "rest input", 15000)) << read_file(player.stderr_path);
    usleep(1000000);

    std::vector<unsigned char> after = x_screenshot_rgb(output, w, h);
    ASSERT_EQ(after.size(), before.size());
    long changed = 0;
    for (size_t i = 0; i + 2 < after.size(); i += 3)
        changed += after[i] != before[i] || after[i + 1] != before[i + 1] || after[i + 2] != before[i + 2];
    EXPECT_GT(changed, 300000) << "the game's window did not appear";
    EXPECT_EQ(count_lines_with(read_file(trace), "load_image data/system_left.png"), 1) << "the menu opened by itself";
    // Without its decoration plugin the window has no title bar or close box, and the library says so.
    EXPECT_EQ(read_file(player.stderr_path).find("No plugins found"), std::string::npos) << read_file(player.stderr_path);

    kill(player.pid, SIGTERM);
    EXPECT_EQ(player.wait_exit(5000), 0);
}

} // namespace
