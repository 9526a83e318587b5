// The system menu in a real X window, used with the mouse as a reader would:
// the left edge opens it, a game is saved into slot 1 and loaded back after
// reading on, and the quit item ends the game with exit code 0; SIGTERM ends
// it from any screen of the menu.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/realwindow/x_driver.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

// The reader's hand: xdotool on the game's window, then a pause for the
// fades that follow.
struct reader {
    std::string window;

    bool move(int x, int y, int pause_ms)
    {
        bool ok = run_command("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
                              std::to_string(y)) == 0;
        usleep(pause_ms * 1000);
        return ok;
    }

    bool click(int x, int y, int pause_ms)
    {
        bool ok = run_command("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
                              std::to_string(y) + " click 1") == 0;
        usleep(pause_ms * 1000);
        return ok;
    }
};

// Bright pixels in a rectangle of the window: the story's white text on the
// black scene of a story without pictures.
int bright_pixels_now(unsigned long window, int x1, int y1, int x2, int y2)
{
    int w = 0, h = 0;
    std::vector<unsigned char> rgb = x_screenshot_rgb(window, w, h);
    if (w < 800 || h < 600) return -1;
    int count = 0;
    for (int y = y1; y < y2; y++)
        for (int x = x1; x < x2; x++)
            if (rgb[(y * w + x) * 3 + 1] > 128) count++;
    return count;
}

// Page 1 fills its first column; page 2 has one character at its top.
const std::string story = sjis(std::string("あいうえおかきくけこさしすせそたちつて\n") + std::string(15, '\n') + "ん■", true);

std::string prepare_game_folder(const char* tag)
{
    std::string dir = make_temp_dir(tag);
    fs::path art = fs::path(FENNROW_BINARY_DIR) / "game" / "data";
    if (fs::exists(art)) fs::copy(art, dir + "/data", fs::copy_options::recursive);
    write_file(dir + "/data/000_0001.txt", story);
    return dir;
}

// Starts the player on the story in a new folder (dir) and finds its window;
// 0 when it did not open.
unsigned long start_in_window(player_process& player, const char* tag, std::string& dir)
{
    dir = prepare_game_folder(tag);
    return player.start(dir) ? x_find_window("Fennrow") : 0;
}

// Where the first column stands below its first row: full on page 1, empty on page 2.
int first_column_text(unsigned long window) { return bright_pixels_now(window, 740, 90, 790, 590); }

TEST(menu_window, quit_through_the_menu_ends_with_code_0)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    std::string dir;
    player_process player;
    unsigned long window = start_in_window(player, "menu-quit", dir);
    ASSERT_NE(window, 0u);
    reader hand{std::to_string(window)};
    usleep(1000000);

    // The cursor at the left edge opens the menu over the page being written.
    ASSERT_TRUE(hand.move(5, 300, 1500));
    ASSERT_EQ(player.wait_exit(0), -1);
    // "No" keeps the menu open; "yes" ends the game at once.
    ASSERT_TRUE(hand.click(40, 470, 1200));
    ASSERT_TRUE(hand.click(490, 330, 1200));
    ASSERT_EQ(player.wait_exit(0), -1) << "a no answer ended the game";
    ASSERT_TRUE(hand.click(40, 470, 1200));
    ASSERT_TRUE(hand.click(290, 330, 0));
    EXPECT_EQ(player.wait_exit(3000), 0);
}

TEST(menu_window, save_read_on_load_and_quit)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    std::string dir;
    player_process player;
    unsigned long window = start_in_window(player, "menu-save", dir);
    ASSERT_NE(window, 0u);
    reader hand{std::to_string(window)};
    // Nineteen characters of seven frames each, then the page waits.
    usleep(4000000);
    int page_1 = first_column_text(window);
    ASSERT_GT(page_1, 300) << "page 1 is not on screen";

    // Menu, save item, slot 1, yes, back: the menu closes over the page.
    ASSERT_TRUE(hand.move(5, 300, 1500));
    ASSERT_TRUE(hand.click(50, 150, 1500));
    ASSERT_TRUE(hand.click(300, 100, 1200));
    ASSERT_TRUE(hand.click(290, 330, 2000));
    ASSERT_TRUE(hand.click(640, 550, 1500));

    // The three files of slot 1, well formed.
    std::string save = read_file(dir + "/save_01.txt");
    std::string list = read_file(dir + "/save_list_01.txt");
    std::string thumbnail = read_file(dir + "/save01.bmp");
    ASSERT_FALSE(save.empty()) << "no save_01.txt";
    int lines = 0;
    for (size_t at = 0; (at = save.find("\r\n", at)) != std::string::npos; at += 2) lines++;
    EXPECT_EQ(lines, 11);
    EXPECT_EQ(save.substr(save.size() - 2), "\r\n");
    EXPECT_NE(save.find("\r\ndata/000_0001.txt\r\n"), std::string::npos);
    EXPECT_NE(save.find(sjis("年")), std::string::npos);
    // One page began: line 8 says 1, the page list holds its start and the final 0.
    EXPECT_EQ(list, "1\r\n0\r\n");
    ASSERT_EQ(thumbnail.size(), 1440054u);
    EXPECT_EQ(thumbnail.substr(0, 2), "BM");
    EXPECT_EQ(read_file(dir + "/save_02.txt").substr(0, 9), "NO DATA\r\n");

    // Read on: the page turns and page 2 has one character at its top.
    ASSERT_TRUE(hand.click(400, 300, 2500));
    int page_2 = first_column_text(window);
    EXPECT_LT(page_2, page_1 / 4) << "the page did not turn";

    // Load slot 1: the saved page comes back, written again from its first character.
    ASSERT_TRUE(hand.move(5, 300, 1500));
    ASSERT_TRUE(hand.click(50, 110, 1500));
    ASSERT_TRUE(hand.click(300, 100, 1200));
    ASSERT_TRUE(hand.click(290, 330, 9000));
    EXPECT_GT(first_column_text(window), page_1 / 2) << "page 1 is not back";

    // Quit through the menu.
    ASSERT_TRUE(hand.move(5, 300, 1500));
    ASSERT_TRUE(hand.click(40, 470, 1200));
    ASSERT_TRUE(hand.click(290, 330, 0));
    EXPECT_EQ(player.wait_exit(3000), 0);
}

TEST(menu_window, sigterm_ends_the_game_from_every_screen_of_the_menu)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    struct screen_case {
        const char* name;
        int x, y;                // the click that opens it from the menu, or none
        bool makes_slot_files;   // its first visit writes the empty slots: a sign that it is open
    };
    const screen_case cases[] = {
        {"the menu", -1, -1, false},         {"the save screen", 50, 150, true}, {"the load screen", 50, 110, true},
        {"the history view", 60, 185, false}, {"the quit question", 40, 470, false},
    };
    for (const screen_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir;
        player_process player;
        unsigned long window = start_in_window(player, "menu-term", dir);
        ASSERT_NE(window, 0u);
        reader hand{std::to_string(window)};
        usleep(1000000);
        ASSERT_TRUE(hand.move(5, 300, 1500));
        if (c.x >= 0) {
            ASSERT_TRUE(hand.click(c.x, c.y, 1500));
        }
        ASSERT_EQ(player.wait_exit(0), -1) << "the game ended before the signal";
        EXPECT_EQ(fs::exists(dir + "/save_02.txt"), c.makes_slot_files);
        kill(player.pid, SIGTERM);
        // A hang guard only: the player's trace gives the time it took.
        EXPECT_EQ(player.wait_exit(3000), 0);
    }
}

TEST(menu_window, a_return_to_the_start_at_the_page_end_starts_the_story_at_once)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    std::string dir;
    player_process player;
    unsigned long window = start_in_window(player, "menu-restart", dir);
    ASSERT_NE(window, 0u);
    reader hand{std::to_string(window)};
    usleep(4000000);
    int page_1 = first_column_text(window);
    ASSERT_GT(page_1, 300) << "page 1 is not on screen";
    // Menu, return to the start, yes; the cursor leaves the left edge and no
    // click follows: the first page is written again by itself.
    ASSERT_TRUE(hand.move(5, 300, 1500));
    ASSERT_TRUE(hand.click(50, 428, 1200));
    ASSERT_TRUE(hand.click(290, 330, 0));
    ASSERT_TRUE(hand.move(400, 300, 5000));
    EXPECT_GT(first_column_text(window), page_1 / 2) << "the story did not start again";
    EXPECT_EQ(player.wait_exit(0), -1);
}

} // namespace
