// The file operations the script loader relies on: line reads that drop CR LF
// and never split a Shift-JIS pair, byte reads, seeking and the handle table.
#include "platform/platform.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class files : public ::testing::Test {
protected:
    std::string dir = make_temp_dir("files");
    std::vector<int> open_handles;

    int open_bytes(const std::string& name, const std::string& bytes)
    {
        write_file(dir + "/" + name, bytes);
        int h = file_open((dir + "/" + name).c_str(), 0);
        if (h > 0) open_handles.push_back(h);
        return h;
    }
    void TearDown() override
    {
        for (int h : open_handles) file_close(h);
    }
};

// Every file_gets result until the end: each line, then "<end>" once it returns -1.
std::vector<std::string> read_lines(int handle, int limit)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) {
        std::vector<char> buf(limit > 0 ? limit : 1, '#');
        if (file_gets(buf.data(), limit, handle) != 0) {
            lines.push_back("<end>");
            break;
        }
        lines.emplace_back(buf.data());
    }
    return lines;
}

struct gets_case {
    const char* name;
    std::string bytes;
    int limit;
    std::vector<std::string> lines;
};

TEST_F(files, gets_splits_lines_at_cr_lf_only)
{
    const std::string kan = "\x8A\xBF";   // one two-byte character
    const gets_case cases[] = {
        {"cr lf dropped", "ab\r\ncd\r\n", 64, {"ab", "cd", "<end>"}},
        {"bare cr and lf kept", "a\rb\nc\r\nd", 64, {"a\rb\nc", "d", "<end>"}},
        {"last line without cr lf", "one\r\ntwo", 64, {"one", "two", "<end>"}},
        {"empty lines", "\r\n\r\nx", 64, {"", "", "x", "<end>"}},
        {"limit cuts and continues", "abcdefg\r\nh", 4, {"abc", "def", "g", "h", "<end>"}},
        {"full buffer then cr lf ends the line", "abc\r\nd", 4, {"abc", "d", "<end>"}},
        {"pair at the limit is not cut", "ab" + kan + "c\r\n", 4, {"ab", kan + "c", "<end>"}},
        {"pair exactly filling the buffer", "a" + kan + "\r\n", 4, {"a" + kan, "<end>"}},
        {"broken lead before cr lf", "\x81\r\nx", 64, {"\x81", "x", "<end>"}},
        {"lead as the last byte of the file", "ab\x82", 64, {"ab\x82", "<end>"}},
        {"pair in a one-byte buffer is not lost", kan, 2, {"\x8A", "\xBF", "<end>"}},
        {"empty file", "", 64, {"<end>"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        int h = open_bytes("gets" + std::to_string(n++), c.bytes);
        ASSERT_GT(h, 0) << c.name;
        EXPECT_EQ(read_lines(h, c.limit), c.lines) << c.name;
    }
}

TEST_F(files, gets_at_end_or_with_no_room_leaves_buffer_untouched)
{
    int h = open_bytes("end", "x\r\n");
    char buf[8];
    ASSERT_EQ(file_gets(buf, 8, h), 0);
    std::memcpy(buf, "keep", 5);
    EXPECT_EQ(file_gets(buf, 8, h), -1);
    EXPECT_STREQ(buf, "keep");

    int h2 = open_bytes("room", "abc");
    for (int limit : {1, 0, -5}) {
        EXPECT_EQ(file_gets(buf, limit, h2), -1) << limit;
        EXPECT_STREQ(buf, "keep") << limit;
    }
    EXPECT_EQ(file_gets(buf, 8, 999), -1);
}

TEST_F(files, getc_reads_bytes_then_ff_and_seek_clamps)
{
    int h = open_bytes("bytes", std::string("\x00\xFF\x41\x82", 4));
    EXPECT_EQ(file_getc(h), 0x00);
    EXPECT_EQ(file_getc(h), 0xFF);
    EXPECT_EQ(file_getc(h), 0x41);
    EXPECT_EQ(file_getc(h), 0x82);
    EXPECT_EQ(file_getc(h), 0xFF);

    struct seek_case { long offset; int origin; int next; };
    const seek_case seeks[] = {
        {2, 0, 0x41}, {-1, 1, 0x41}, {-1, 2, 0x82}, {100, 0, 0xFF}, {-100, 1, 0x00},
        {5, 2, 0xFF}, {-100, 2, 0x00}, {0, 0, 0x00},
    };
    for (const auto& s : seeks) {
        EXPECT_EQ(file_seek(h, s.offset, s.origin), 0);
        EXPECT_EQ(file_getc(h), s.next) << s.offset << " from " << s.origin;
    }
    EXPECT_EQ(file_seek(h, 0, 7), -1);
    EXPECT_EQ(file_seek(12345, 0, 0), -1);
    EXPECT_EQ(file_getc(12345), 0xFF);
}

TEST_F(files, missing_files_and_folders)
{
    EXPECT_EQ(file_open((dir + "/nothing.txt").c_str(), 0), 0);
    EXPECT_EQ(file_open(dir.c_str(), 0), 0);
    EXPECT_EQ(file_open(nullptr, 0), 0);
    EXPECT_EQ(file_size((dir + "/nothing.txt").c_str()), -1);
    EXPECT_EQ(file_size(dir.c_str()), -1);
    write_file(dir + "/five", "12345");
    EXPECT_EQ(file_size((dir + "/five").c_str()), 5);
    EXPECT_EQ(file_close(0), -1);
    EXPECT_EQ(file_close(-1), -1);
}

TEST_F(files, running_out_of_handles_gives_minus_one)
{
    write_file(dir + "/f", "x");
    const std::string path = dir + "/f";
    std::vector<int> handles;
    for (;;) {
        int h = file_open(path.c_str(), 0);
        if (h <= 0) {
            EXPECT_EQ(h, -1);
            break;
        }
        handles.push_back(h);
        ASSERT_LT(handles.size(), 10000u);
    }
    EXPECT_GE(handles.size(), 64u);
    ASSERT_EQ(file_close(handles[10]), 0);
    EXPECT_EQ(file_close(handles[10]), -1);
    int again = file_open(path.c_str(), 0);
    EXPECT_GT(again, 0);
    EXPECT_EQ(file_getc(again), 'x');
    handles[10] = again;
    for (int h : handles) EXPECT_EQ(file_close(h), 0);
}

} // namespace
