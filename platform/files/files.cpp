// The game's data files: each is read into memory when opened, so the script
// loader's byte-at-a-time reads and line reads never touch the disk. Only
// regular files are read, opening never blocks, and a file is read only as far
// as any reader of it can use. Saved games are written as new files, never
// through a link, flushed, and moved into place by rename, under a lock that
// keeps two players in one folder from saving at once. What each step asks of
// the operating system lives in file_system.h.
#include "platform/backend/backend.h"
#include "platform/files/file_read.h"
#include "platform/files/file_system.h"
#include "platform/platform.h"
#include "platform/system/end_signal.h"
#include "platform/system/player.h"
#include "platform/system/trace.h"
#include "platform/text/sjis.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int file_slot_count = 64;

// How much of a file file_open reads: the longest script the store can hold
// is 99,999 cells of at most two bytes (199,998 bytes), and the longest page
// list of a save, 30,000 page starts of at most five digits and CR LF, is
// 210,003 bytes. Reads past this give the end of the file.
constexpr size_t file_open_most = 256 << 10;

struct open_file {
    bool in_use = false;
    std::vector<unsigned char> bytes;
    long pos = 0;
};

open_file file_slots[file_slot_count];

struct memory_file {
    std::string path;
    std::vector<unsigned char> bytes;
};

std::vector<memory_file> memory_files;

// Where the game's data/ is read from: empty for ./data/ (set_data_folder).
std::string data_folder;

// The path on disk of a path the game names: one under data/ or ./data/ (or
// with backslashes, as a script written on Windows may name it) moves into
// the data folder.
std::string disk_path(const char* path)
{
    auto separator = [](char c) { return c == '/' || c == '\\'; };
    const char* rest = path[0] == '.' && separator(path[1]) ? path + 2 : path;
    if (data_folder.empty() || std::strncmp(rest, "data", 4) != 0 || !separator(rest[4])) return path;
    return data_folder + '/' + (rest + 5);
}

// The slot behind a handle (1..64), or null.
open_file* find_file(int file)
{
    if (file < 1 || file > file_slot_count) return nullptr;
    open_file* f = &file_slots[file - 1];
    return f->in_use ? f : nullptr;
}

const memory_file* find_memory_file(const char* path)
{
    for (const memory_file& m : memory_files)
        if (m.path == path) return &m;
    return nullptr;
}

// Reads up to count bytes of path; with whole set, a longer file is too_large.
file_read read_regular(const char* path, size_t count, bool whole, std::vector<unsigned char>& bytes,
                       long long* size, bool follow_links) noexcept
{
    bytes.clear();
    if (!path) return file_read::missing;
    if (const memory_file* m = find_memory_file(path)) {
        if (size) *size = static_cast<long long>(m->bytes.size());
        if (whole && m->bytes.size() > count) return file_read::too_large;
        try {
            bytes.assign(m->bytes.begin(), m->bytes.begin() + static_cast<long>(std::min(count, m->bytes.size())));
        } catch (...) {
            bytes = {};
            return file_read::no_memory;
        }
        return file_read::ok;
    }
    long long file_bytes = 0;
    int fd;
    try {
        fd = open_to_read(disk_path(path).c_str(), follow_links, file_bytes);
    } catch (...) {
        return file_read::no_memory;
    }
    if (fd < 0) return file_read::missing;
    if (size) *size = file_bytes;
    if (whole && static_cast<unsigned long long>(file_bytes) > count) {
        close_file(fd);
        return file_read::too_large;
    }
    const size_t want = std::min(count, static_cast<size_t>(file_bytes));
    try {
        bytes.resize(want);
    } catch (...) {
        close_file(fd);
        bytes = {};
        return file_read::no_memory;
    }
    size_t got = 0;
    bool failed = false;
    while (got < want) {
        long n = read_from(fd, bytes.data() + got, want - got);
        if (n < 0) failed = true;
        if (n <= 0) break;   // a read error, or the file shrank since it was measured
        got += static_cast<size_t>(n);
    }
    close_file(fd);
    if (failed) {
        bytes = {};
        return file_read::missing;
    }
    bytes.resize(got);
    return file_read::ok;
}

} // namespace

file_read read_regular_file(const char* path, size_t most, std::vector<unsigned char>& bytes,
                            bool follow_links) noexcept
{
    return read_regular(path, most, true, bytes, nullptr, follow_links);
}

file_read read_file_start(const char* path, size_t count, std::vector<unsigned char>& bytes, long long* size,
                          bool follow_links) noexcept
{
    return read_regular(path, count, false, bytes, size, follow_links);
}

long long regular_file_size(const char* path) noexcept
{
    if (!path) return -1;
    if (const memory_file* m = find_memory_file(path)) return static_cast<long long>(m->bytes.size());
    long long size = -1;
    int fd;
    try {
        fd = open_to_read(disk_path(path).c_str(), true, size);
    } catch (...) {
        return -1;
    }
    if (fd < 0) return -1;
    close_file(fd);
    return size;
}

bool serve_memory_file(const char* path, const unsigned char* bytes, size_t size) noexcept
{
    if (!path || (!bytes && size > 0)) return false;
    try {
        memory_file m{path, std::vector<unsigned char>(bytes, bytes + size)};
        for (memory_file& old : memory_files)
            if (old.path == m.path) {
                old = std::move(m);
                return true;
            }
        memory_files.push_back(std::move(m));
    } catch (...) {
        return false;
    }
    return true;
}

void forget_memory_files() noexcept { memory_files.clear(); }

void set_data_folder(const char* folder)
{
    data_folder = folder ? folder : "";
    while (data_folder.size() > 1 && (data_folder.back() == '/' || data_folder.back() == '\\')) data_folder.pop_back();
}

// The trace line of an open; tracing never makes an operation fail.
static void trace_open(const char* path, int handle) noexcept
{
    if (!trace_enabled()) return;
    try {
        trace_line("file_open %s %d", path ? sjis_to_utf8(path).c_str() : "(null)", handle);
    } catch (...) {
    }
}

int file_open(const char* path, int flags)
{
    int handle = -1;
    for (int i = 0; i < file_slot_count; ++i) {
        if (!file_slots[i].in_use) {
            handle = i + 1;
            break;
        }
    }
    if (handle > 0) {
        open_file& f = file_slots[handle - 1];
        if (read_file_start(path, file_open_most, f.bytes, nullptr, !(flags & open_no_links)) == file_read::ok) {
            f.in_use = true;
            f.pos = 0;
        } else {
            f.bytes = {};
            handle = 0;
        }
    }
    trace_open(path, handle);
    return handle;
}

long file_size(const char* path)
{
    long long size = regular_file_size(path);
    return size < 0 ? -1 : static_cast<long>(size);
}

int file_seek(int file, long offset, int origin)
{
    open_file* f = find_file(file);
    if (!f) return -1;
    long size = static_cast<long>(f->bytes.size());
    long base = origin == 0 ? 0 : origin == 1 ? f->pos : origin == 2 ? size : -1;
    if (base < 0) return -1;
    // Overflow-safe clamp of base + offset into 0..size.
    long pos = offset > size - base ? size : offset < -base ? 0 : base + offset;
    f->pos = pos;
    return 0;
}

int file_getc(int file)
{
    open_file* f = find_file(file);
    if (!f || f->pos >= static_cast<long>(f->bytes.size())) return 0xFF;
    return f->bytes[f->pos++];
}

// A line ends at CR LF only; a lone CR or LF is part of the line. A two-byte
// character whose trail would not fit waits for the next read. A CR LF right
// after a full buffer still ends that line. A lead byte whose next byte cannot
// be a trail is a single (broken) byte, so it never swallows a line end.
int file_gets(char* buffer, int limit, int file)
{
    open_file* f = find_file(file);
    if (!f || !buffer || limit <= 1) return -1;
    const long size = static_cast<long>(f->bytes.size());
    if (f->pos >= size) return -1;
    const unsigned char* bytes = f->bytes.data();
    long pos = f->pos;
    int n = 0;
    while (pos < size) {
        unsigned char b = bytes[pos];
        if (b == '\r' && pos + 1 < size && bytes[pos + 1] == '\n') {
            pos += 2;
            break;
        }
        if (sjis_is_lead(b) && pos + 1 < size && sjis_is_trail(bytes[pos + 1])) {
            if (n + 2 > limit - 1) {
                // Only a buffer of one byte cannot take a pair at all: hand out
                // the lead alone rather than return the same empty line forever.
                if (n == 0) {
                    buffer[n++] = static_cast<char>(b);
                    ++pos;
                }
                break;
            }
            buffer[n++] = static_cast<char>(b);
            buffer[n++] = static_cast<char>(bytes[pos + 1]);
            pos += 2;
            continue;
        }
        if (n + 1 > limit - 1) break;
        buffer[n++] = static_cast<char>(b);
        ++pos;
    }
    buffer[n] = '\0';
    f->pos = pos;
    return 0;
}

int file_close(int file)
{
    open_file* f = find_file(file);
    if (!f) return -1;
    f->in_use = false;
    f->bytes = {};
    f->pos = 0;
    return 0;
}

// ---- writing ------------------------------------------------------------------

namespace {

void (*write_watch)() = nullptr;

// After each write, rename or removal of a saved game's file: a test's
// watch, then the headless twin's fault switch (which may end the process).
void write_done()
{
    if (write_watch) write_watch();
    if (headless_selected) headless_write_done();
}

// The save lock: how deep the game's calls hold it, and whether the folder
// is locked (a file system without locks is saved to without one).
int save_lock_depth = 0;

} // namespace

void watch_file_writes(void (*watch)()) noexcept { write_watch = watch; }

int file_write(const char* path, const char* bytes, long count)
{
    int result = -1;
    if (path && *path && (bytes || count == 0) && count >= 0) {
        bool allowed = !headless_selected || headless_write_allowed();
        int fd = create_anew(path);
        if (fd >= 0) {
            // A refused write leaves half the bytes, as a disk that filled up.
            bool ok = write_to(fd, bytes, allowed ? count : count / 2) && allowed;
            ok = flush_and_close(fd) && ok;
            if (ok) result = 0;
        }
    }
    if (trace_enabled()) trace_line("file_write %s %ld %d", path ? sjis_to_utf8(path).c_str() : "(null)", count, result);
    write_done();
    return result;
}

int file_rename(const char* from, const char* to)
{
    int result = -1;
    if (from && *from && to && *to && (!headless_selected || headless_write_allowed()) && rename_path(from, to))
        result = 0;
    if (trace_enabled())
        trace_line("file_rename %s %s %d", from ? sjis_to_utf8(from).c_str() : "(null)",
                   to ? sjis_to_utf8(to).c_str() : "(null)", result);
    write_done();
    return result;
}

int file_sync(const char* path) { return flush_path(path) ? 0 : -1; }

int path_exists(const char* path) { return path && type_at(disk_path(path).c_str()) != path_type::none ? 1 : 0; }

int file_kind(const char* path)
{
    if (!path) return 0;
    if (find_memory_file(path)) return 1;
    const std::string on_disk = disk_path(path);
    path_type type = type_at(on_disk.c_str());
    if (type == path_type::none) return 0;
    long long size = 0;
    int fd = type == path_type::regular ? open_to_read(on_disk.c_str(), false, size) : -1;
    if (fd < 0) return 2;
    close_file(fd);
    return 1;
}

int file_remove(const char* path)
{
    int result = -1;
    if (path && *path && (!headless_selected || headless_write_allowed()) && remove_path(path)) result = 0;
    if (trace_enabled()) trace_line("file_remove %s %d", path ? sjis_to_utf8(path).c_str() : "(null)", result);
    write_done();
    return result;
}

int lock_saves(int wait_ms)
{
    if (save_lock_depth > 0) {
        ++save_lock_depth;
        return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        lock_result result = try_lock_folder();
        if (result != lock_result::lock_busy) {
            if (result == lock_result::lock_failed && trace_enabled()) trace_line("lock_saves unavailable");
            save_lock_depth = 1;
            return 0;
        }
        // Another player's save: wait for it in short steps, but not past
        // wait_ms, and not once the process is asked to end.
        auto waited = std::chrono::steady_clock::now() - start;
        if (end_signal_came() || waited >= std::chrono::milliseconds(wait_ms)) {
            if (trace_enabled()) trace_line("lock_saves busy -1");
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int unlock_saves()
{
    if (save_lock_depth <= 0) return -1;
    if (--save_lock_depth == 0) unlock_folder();
    return 0;
}
