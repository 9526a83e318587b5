// The file operations the script loader relies on: line reads that drop CR LF
// and never split a Shift-JIS pair, byte reads, seeking and the handle table;
// what opening pipes, devices and huge files costs; the reader for loaders;
// what the saved games' writes, removals and reads do with links, pipes and
// folders at a name.
#include "platform/files/file_read.h"
#include "platform/platform.h"
#include "platform/system/player.h"
#include "script/script.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Drives the platform's file calls on real files in a temporary folder and compares the results
// with tables of expected ones. A test writes bytes with write_file, opens them through file_open,
// then reads, seeks or measures by handle or by path. The fixture closes the handles gathered in
// open_handles when a test ends. Later tests put pipes, devices, links and folders where a plain
// file is expected, to pin down what is refused and at what cost.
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
    // Runs even when an ASSERT has left the test early, so the handles don't stay taken in the
    // table for the tests that follow.
    void TearDown() override
    {
        for (int h : open_handles) file_close(h);
    }
};

// Every file_gets result until the end: each line, then "<end>" once it returns -1.
std::vector<std::string> read_lines(int handle, int limit)
{
    std::vector<std::string> lines;
    // The bound ends a reader that never reports the end; the missing "<end>" then fails the
    // comparison instead of hanging the run.
    for (int i = 0; i < 100; ++i) {
        // Filled with '#' so that a missing terminator isn't hidden by a zero already there. A
        // limit of 0 or less still gets one byte, so data() points at something.
        std::vector<char> buf(limit > 0 ? limit : 1, '#');
        if (file_gets(buf.data(), limit, handle) != 0) {
            lines.push_back("<end>");
            break;
        }
        lines.emplace_back(buf.data());
    }
    return lines;
}

// limit goes to file_gets as it is and counts the terminator: 4 leaves room for three bytes, so
// "abcdefg" comes back as "abc", "def", "g".
struct gets_case {
    const char* name;
    std::string bytes;
    int limit;
    std::vector<std::string> lines;
};

TEST_F(files, gets_splits_lines_at_cr_lf_only)
{
    const std::string kan = "\x8A\xBF";   // one two-byte character
    // At limit 4, "ab" leaves one free byte and the pair needs two, so the line stops at "ab" and
    // the pair opens the next one. At limit 2 the pair can't fit at all, so it is split rather
    // than lost. When text fills the buffer exactly, the CR LF behind it is taken along and gives
    // no extra empty line.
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
    // A limit of 1 has room for the terminator alone. Answering -1 instead of an empty line lets a
    // loop that reads until -1 stop, where it would otherwise make no progress.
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
    // The end reads as 0xFF, the same value as the real 0xFF byte above, so a caller that must
    // tell them apart needs the file's size.
    EXPECT_EQ(file_getc(h), 0xFF);

    struct seek_case { long offset; int origin; int next; };
    // Origin 0 counts from the start, 1 from the current position, 2 from the end. The rows form
    // one chain, as each read moves the position on: the read after {2, 0} ends at 3, so {-1, 1}
    // goes back to 2 and finds 0x41 again. Offsets past either side clamp to 4, the end, or to 0.
    // Reordering the rows changes what origin 1 means.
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

// Paths under data/ however the game names them are read from the data
// folder once one is set (the first script is "./data/000_0001.txt").
TEST_F(files, a_data_folder_takes_every_name_of_data)
{
    write_file(dir + "/story/a.txt", "12345");
    const std::string outside = dir + "/outside.txt";
    write_file(outside, "1");
    set_data_folder((dir + "/story").c_str());
    struct name_case {
        const char* path;
        int size;
    };
    // "data" has to be a whole folder name, with a slash or a backslash after it, so
    // "database/a.txt" is not redirected. The sizes tell which file was found: 5 inside the data
    // folder, 1 outside it.
    const name_case cases[] = {
        {"data/a.txt", 5}, {"data\\a.txt", 5}, {"./data/a.txt", 5}, {".\\data\\a.txt", 5},
        {"database/a.txt", -1}, {"data", -1}, {"./a.txt", -1}, {outside.c_str(), 1},
    };
    for (const name_case& c : cases) EXPECT_EQ(file_size(c.path), c.size) << c.path;
    // The folder setting outlives the test, so it is taken back here; the same name then finds
    // nothing.
    set_data_folder(nullptr);
    EXPECT_EQ(file_size("./data/a.txt"), -1);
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
    // Takes the place of the closed handle, so the loop below closes each open handle exactly
    // once.
    handles[10] = again;
    for (int h : handles) EXPECT_EQ(file_close(h), 0);
}


// A pipe, a device and a folder read as missing without blocking; a 1 GiB
// script is read only as far as the store can use, by the loader as well.
TEST_F(files, pipes_devices_and_huge_files_cost_little)
{
    const std::string fifo = dir + "/000_0001.txt", huge = dir + "/huge.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    write_file(huge, "AB");
    // Extends the file with a hole: its size becomes 1 GiB and the bytes after "AB" read as zero.
    ASSERT_EQ(truncate(huge.c_str(), 1L << 30), 0);
    auto opened = [](const std::string& path) {
        return [path]() -> long {
            int h = file_open(path.c_str(), 0);
            return h > 0 ? 1 : h;
        };
    };
    auto size_of = [](const std::string& path) { return [path]() -> long { return file_size(path.c_str()); }; };
    // The last row packs two values into one result: 1100000 is a load_script answer of 1 times
    // 1000000, plus a script_end of 100000.
    const struct {
        std::string name;
        std::function<long()> call;
        long result;
    } cases[] = {
        {"open a pipe", opened(fifo), 0},
        {"measure a pipe", size_of(fifo), -1},
        {"open /dev/zero", opened("/dev/zero"), 0},
        {"measure /dev/zero", size_of("/dev/zero"), -1},
        {"open a folder", opened(dir), 0},
        {"open a 1 GiB file", opened(huge), 1},
        {"measure a 1 GiB file", size_of(huge), 1L << 30},
        {"load a 1 GiB script", [&] { return long(load_script(huge.c_str())) * 1000000 + script_end; }, 1100000},
    };
    for (const auto& c : cases) {
        call_cost cost = measure_call(c.call);
        // Opening a pipe that has no writer would normally wait, which shows here as a call that
        // didn't finish.
        EXPECT_TRUE(cost.finished) << c.name;
        EXPECT_EQ(cost.result, c.result) << c.name;
        EXPECT_LT(cost.cpu_ms, most_reject_cpu_ms) << c.name;
        EXPECT_LT(cost.peak_kb, most_reject_kb) << c.name;
    }
}

TEST_F(files, a_huge_file_reads_as_ending_after_its_first_256_kib)
{
    const std::string huge = dir + "/huge.txt";
    write_file(huge, "AB");
    ASSERT_EQ(truncate(huge.c_str(), 1L << 30), 0);
    int h = file_open(huge.c_str(), 0);
    ASSERT_GT(h, 0);
    open_handles.push_back(h);
    EXPECT_EQ(file_getc(h), 'A');
    // Offset 262143 is the last byte within 256 KiB and reads 0 from the hole. The next read gives
    // 0xFF, which can't be file content there, so it marks the end.
    ASSERT_EQ(file_seek(h, (256 << 10) - 1, 0), 0);
    EXPECT_EQ(file_getc(h), 0x00);
    EXPECT_EQ(file_getc(h), 0xFF);
}

// The reader the platform's loaders use: whole files up to a cap, or the start.
TEST_F(files, reader_for_loaders)
{
    write_file(dir + "/ten", "0123456789");
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
    // Starts with old content, so the check for exactly ten digits also shows that a read replaces
    // the vector and doesn't append.
    std::vector<unsigned char> bytes = {1, 2, 3};
    EXPECT_EQ(read_regular_file((dir + "/ten").c_str(), 10, bytes), file_read::ok);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
    // The cap is inclusive: ten bytes pass at 10 and fail at 9, and the failed read leaves the
    // vector empty, with no partial data.
    EXPECT_EQ(read_regular_file((dir + "/ten").c_str(), 9, bytes), file_read::too_large);
    EXPECT_TRUE(bytes.empty());
    for (const std::string& path : {dir + "/pipe", dir + "/none", dir, std::string("/dev/zero"), std::string()}) {
        EXPECT_EQ(read_regular_file(path.c_str(), 100, bytes), file_read::missing) << path;
        EXPECT_EQ(regular_file_size(path.c_str()), -1) << path;
    }
    EXPECT_EQ(read_regular_file(nullptr, 100, bytes), file_read::missing);
    long long size = 0;
    EXPECT_EQ(read_file_start((dir + "/ten").c_str(), 4, bytes, &size), file_read::ok);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123");
    EXPECT_EQ(size, 10);

    const unsigned char held[] = {'h', 'i'};
    ASSERT_TRUE(serve_memory_file("data/held.txt", held, 2));
    EXPECT_EQ(file_size("data/held.txt"), 2);
    int h = file_open("data/held.txt", 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(file_getc(h), 'h');
    file_close(h);
    forget_memory_files();
    EXPECT_EQ(file_open("data/held.txt", 0), 0);
}

} // namespace

namespace {

// What each operation of the saved games does with what may stand at a name:
// a link is never followed by a write, a removal or a read without links, a
// pipe never blocks, a folder is never removed nor written over.
TEST_F(files, what_stands_at_a_name)
{
    struct name_case {
        const char* name;
        const char* make;          // "", "file", "folder", "pipe", "link to file", "link to pipe", "dangling link", "link loop"
        // 0 is nothing, 1 a regular file, 2 anything else. A link is 2 whatever it points to,
        // because the name itself is judged.
        int kind;                  // file_kind
        bool opens_through_link;   // file_open(path, 0) gives a handle
        bool written;              // file_write succeeds
    };
    const name_case cases[] = {
        {"nothing", "", 0, false, true},
        {"a file", "file", 1, true, true},
        {"a folder", "folder", 2, false, false},
        {"a pipe", "pipe", 2, false, true},
        {"a link to a file", "link to file", 2, true, true},
        {"a link to a pipe", "link to pipe", 2, false, true},
        {"a dangling link", "dangling link", 2, false, true},
        {"a link loop", "link loop", 2, false, true},
    };
    const std::string target = dir + "/elsewhere";
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/name", make = c.make;
        std::remove(path.c_str());
        rmdir(path.c_str());
        std::remove(target.c_str());
        if (make == "file" || make == "link to file") write_file(make == "file" ? path : target, "old");
        bool made = true;
        if (make == "folder") made = mkdir(path.c_str(), 0755) == 0;
        if (make == "pipe" || make == "link to pipe") made = mkfifo((make == "pipe" ? path : target).c_str(), 0600) == 0;
        // A loop is a link that points to its own path. "dangling link" doesn't begin with "link",
        // so it is asked for apart.
        if (make.rfind("link", 0) == 0 || make == "dangling link")
            made = made && symlink(make == "link loop" ? path.c_str() : target.c_str(), path.c_str()) == 0;
        ASSERT_TRUE(made);
        EXPECT_EQ(file_kind(path.c_str()), c.kind);
        EXPECT_EQ(path_exists(path.c_str()), make.empty() ? 0 : 1);
        int through = file_open(path.c_str(), 0), without = file_open(path.c_str(), open_no_links);
        EXPECT_EQ(through > 0, c.opens_through_link);
        EXPECT_EQ(without > 0, c.kind == 1);
        if (through > 0) file_close(through);
        if (without > 0) file_close(without);
        EXPECT_EQ(file_write(path.c_str(), "new", 3), c.written ? 0 : -1);
        if (c.written) {
            // lstat looks at the name itself, so this shows that a pipe or link was replaced by a
            // regular file and not written through.
            struct stat st;
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(read_file(path), "new");
        }
        // What a link pointed to is untouched; a dangling link's target is never made.
        struct stat st;
        EXPECT_EQ(lstat(target.c_str(), &st) == 0, make == "link to file" || make == "link to pipe");
        EXPECT_EQ(make == "link to file" ? read_file(target) : "old", "old");
        EXPECT_EQ(file_remove(path.c_str()), make == "folder" ? -1 : 0);
        EXPECT_EQ(path_exists(path.c_str()), make == "folder" ? 1 : 0);
    }
}

} // namespace
