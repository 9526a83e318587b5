// The story's data read from a folder of the reader's choosing
// (set_data_folder) whose name is Japanese, as a Windows reader's folders
// often are: the demo plays from it exactly as from ./data/, with its saves
// kept in the working folder; and which paths move into it.
#include "platform/platform.h"
#include "platform/system/player.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string clicks(int count)
{
    std::string input;
    for (int i = 0; i < count; ++i) input += "idle click 400 300\n";
    return input + "idle close\n";
}

TEST(data_folder, the_demo_plays_from_a_japanese_folder_as_from_its_own_data)
{
    const fs::path demo = fs::path(FENNROW_BINARY_DIR) / "game" / "data";
    const std::string top = make_temp_dir("data_folder");
    const fs::path own = fs::path(top) / "own";
    const fs::path japanese = fs::path(top) / "物語 データ";
    const fs::path saves = fs::path(top) / "saves";
    fs::create_directories(own);
    fs::create_directories(saves);
    fs::copy(demo, own / "data", fs::copy_options::recursive);
    fs::copy(demo, japanese, fs::copy_options::recursive);

    const std::string input = clicks(12);
    replay_result from_own = run_replay(own.string(), input);
    replay_result from_japanese = run_replay(saves.string(), input, "--data '" + japanese.string() + "'");
    ASSERT_EQ(from_own.exit_code, 0);
    EXPECT_EQ(from_japanese.exit_code, 0);
    EXPECT_GT(from_own.trace_lines().size(), 1000u);
    EXPECT_EQ(from_japanese.trace, from_own.trace);
    EXPECT_EQ(from_japanese.state, from_own.state);
    EXPECT_FALSE(fs::exists(saves / "data"));
    // Without the folder the same working folder has no story to play.
    replay_result without = run_replay(saves.string(), input);
    EXPECT_NE(without.trace, from_own.trace);
}

TEST(data_folder, only_paths_under_data_move_and_none_restores_the_working_folder)
{
    const std::string top = make_temp_dir("data_paths");
    // The folder's name is UTF-8 for the game; the test makes it through a
    // path that knows so, whatever the system's own code page.
    const std::string folder = top + "/データ";
    const fs::path folder_path = fs::path(top) / u8"データ";
    fs::create_directories(folder_path);
    std::ofstream(folder_path / "a.txt", std::ios::binary) << "12345";
    const struct {
        const char* path;
        long size_with_folder;
    } cases[] = {
        {"data/a.txt", 5},
        {"data\\a.txt", 5},   // as a script written on Windows names it
        {"./data/a.txt", 5},
        {".\\data\\a.txt", 5},
        {"dataa.txt", -1},
        {"../data/a.txt", -1},
        {"a.txt", -1},
    };
    const fs::path here = fs::current_path();
    fs::current_path(top);
    for (const char* reset : {static_cast<const char*>(nullptr), ""}) {
        set_data_folder((folder + "/").c_str());
        for (const auto& c : cases) EXPECT_EQ(file_size(c.path), c.size_with_folder) << c.path;
        set_data_folder(reset);
        EXPECT_EQ(file_size("data/a.txt"), -1);
    }
    fs::current_path(here);
}

} // namespace
