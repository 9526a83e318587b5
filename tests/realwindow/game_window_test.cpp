// The player itself in a real X window: the story's text appears, a click
// passes a "▲", and the close box ends the game with exit code 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/pictures/picture_decode.h"
#include "tests/realwindow/x_driver.h"
#include "tests/test_support.h"

namespace {

// Pixels brighter than mid-grey within a rectangle of a window picture.
int bright_pixels(const std::vector<unsigned char>& rgb, int width, int x1, int y1, int x2, int y2)
{
    int count = 0;
    for (int y = y1; y < y2; y++)
        for (int x = x1; x < x2; x++)
            if (rgb[(y * width + x) * 3 + 1] > 128) count++;
    return count;
}

int bright_pixels_now(unsigned long window, int x1, int y1, int x2, int y2)
{
    int w = 0, h = 0;
    std::vector<unsigned char> rgb = x_screenshot_rgb(window, w, h);
    if (w < 800 || h < 600) return -1;
    return bright_pixels(rgb, w, x1, y1, x2, y2);
}

TEST(game_window, demo_story_shows_its_first_column)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    std::string dir = make_temp_dir("demo");
    std::filesystem::copy(std::string(FENNROW_BINARY_DIR) + "/game/data", dir + "/data",
                          std::filesystem::copy_options::recursive);
    player_process player;
    ASSERT_TRUE(player.start(dir));
    unsigned long window = x_find_window("Fennrow");
    ASSERT_NE(window, 0u);
    EXPECT_EQ(x_window_name(window), "Fennrow");
    // The title page's first line stands in the eighth column, x 432 to 472,
    // once the music and the first picture have faded in.
    int title = 0;
    for (int waited = 0; waited < 30000 && title <= 200; waited += 500) {
        usleep(500000);
        title = bright_pixels_now(window, 430, 30, 480, 590);
    }
    ASSERT_EQ(player.wait_exit(0), -1) << "the player ended early";
    ASSERT_TRUE(x_window_exists(window));
    EXPECT_GT(title, 200);
    ASSERT_TRUE(x_send_close(window));
    EXPECT_EQ(player.wait_exit(5000), 0);
}

TEST(game_window, click_passes_a_marker_and_close_box_ends_the_game)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    std::string dir = make_temp_dir("click");
    write_file(dir + "/data/000_0001.txt", sjis("あいう▲えお■", true));
    player_process player;
    ASSERT_TRUE(player.start(dir));
    unsigned long window = x_find_window("Fennrow");
    ASSERT_NE(window, 0u);
    usleep(1000000);
    // Three glyphs stand in rows 30 to 110; the rows after the marker are still empty.
    EXPECT_GT(bright_pixels_now(window, 740, 30, 790, 114), 50);
    EXPECT_EQ(bright_pixels_now(window, 740, 114, 790, 180), 0);

    std::string id = std::to_string(window);
    ASSERT_EQ(run_command("xdotool mousemove --window " + id + " 400 300 click 1"), 0);
    usleep(800000);
    EXPECT_GT(bright_pixels_now(window, 740, 114, 790, 180), 50);

    ASSERT_TRUE(x_send_close(window));
    EXPECT_EQ(player.wait_exit(5000), 0);
}

TEST(game_window, the_window_carries_the_players_icon)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    std::string dir = make_temp_dir("icon");
    write_file(dir + "/data/000_0001.txt", sjis("あ▲い■", true));
    player_process player;
    ASSERT_TRUE(player.start(dir));
    unsigned long window = x_find_window("Fennrow");
    ASSERT_NE(window, 0u);
    int width = 0, height = 0;
    std::vector<unsigned int> icon = x_window_icon(window, width, height);
    decoded_picture drawn;
    ASSERT_TRUE(read_picture_file((std::string(FENNROW_BINARY_DIR) + "/game/data/icons/fennrow-64.png").c_str(), drawn));
    ASSERT_EQ(width, drawn.width) << "the window has no icon";
    ASSERT_EQ(height, drawn.height);
    int differing = 0;
    for (int i = 0; i < width * height; ++i) differing += icon[size_t(i)] != drawn.pixels[size_t(i)];
    EXPECT_EQ(differing, 0) << "pixels of the window's icon that differ from the drawn one";
}

} // namespace
