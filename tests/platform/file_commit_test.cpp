// What a saved game's files rely on, the same on every system: a file reads
// back byte for byte (CR LF and a 0x1A byte are bytes like any other), a
// rename over a slot's existing file replaces it in one step and leaves
// nothing behind, and all of it in a folder whose name is Japanese.
#include "platform/platform.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The whole file through the game's own reads.
std::string read_back(const std::string& path)
{
    std::string bytes;
    int file = file_open(path.c_str(), 0);
    if (file <= 0) return "(missing)";
    for (long n = file_size(path.c_str()); n > 0; --n) bytes += static_cast<char>(file_getc(file));
    file_close(file);
    return bytes;
}

TEST(file_commit, a_second_save_into_a_slot_replaces_the_first_byte_for_byte)
{
    const fs::path folder = fs::path(make_temp_dir("file_commit")) / "セーブ 01";
    fs::create_directories(folder);
    const std::string slot = (folder / "save01.dat").string();
    const std::string fresh = slot + ".new";
    const std::string saves[] = {
        std::string("first\r\n\x1A" "after the end-of-file byte\r\n", 36),
        std::string("second\n\r\x00\x1A\xFF", 11),
    };
    ASSERT_EQ(lock_saves(1000), 0);
    for (const std::string& bytes : saves) {
        ASSERT_EQ(file_write(fresh.c_str(), bytes.data(), static_cast<long>(bytes.size())), 0);
        ASSERT_EQ(file_rename(fresh.c_str(), slot.c_str()), 0);
        EXPECT_EQ(file_sync(folder.string().c_str()), 0);
        EXPECT_EQ(path_exists(fresh.c_str()), 0);
        EXPECT_EQ(read_back(slot), bytes);
    }
    EXPECT_EQ(unlock_saves(), 0);
    // A file written anew over an old one holds only the new bytes.
    ASSERT_EQ(file_write(slot.c_str(), "x", 1), 0);
    EXPECT_EQ(read_back(slot), "x");
    EXPECT_EQ(file_remove(slot.c_str()), 0);
    EXPECT_EQ(path_exists(slot.c_str()), 0);
}

} // namespace
