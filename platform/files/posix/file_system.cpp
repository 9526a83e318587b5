// The file family on POSIX systems: lstat, open with O_NOFOLLOW, O_NONBLOCK
// and O_EXCL, fsync, rename, unlink and flock on the working folder.
#include "platform/files/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

path_type type_at(const char* path)
{
    struct stat st;
    if (!path || !*path || lstat(path, &st) != 0) return path_type::none;
    if (S_ISREG(st.st_mode)) return path_type::regular;
    if (S_ISDIR(st.st_mode)) return path_type::folder;
    return path_type::other;
}

// The stat before the open keeps pipes and devices from ever being opened
// (opening a pipe blocks until a writer comes); O_NONBLOCK covers one swapped
// in between, and the fstat rejects it.
int open_to_read(const char* path, bool follow_links, long long& size)
{
    struct stat st;
    if (!path || !*path) return -1;
    if ((follow_links ? stat(path, &st) : lstat(path, &st)) != 0 || !S_ISREG(st.st_mode)) return -1;
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
    int fd;
    do fd = open(path, flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    size = st.st_size;
    return fd;
}

long read_from(int fd, void* bytes, size_t count)
{
    for (;;) {
        ssize_t n = read(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? -1 : static_cast<long>(n);
    }
}

void close_file(int fd)
{
    if (fd >= 0) close(fd);
}

int create_anew(const char* path)
{
    if (!path || !*path) return -1;
    remove_path(path);
    // O_EXCL refuses whatever stands there by now, a dangling link included;
    // O_NONBLOCK is the belt to its braces against a pipe.
    int fd;
    do fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool write_to(int fd, const char* bytes, long count)
{
    while (count > 0) {
        ssize_t n = write(fd, bytes, static_cast<size_t>(count));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= n;
    }
    return true;
}

bool flush_and_close(int fd)
{
    bool ok = fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

bool flush_path(const char* path)
{
    path_type type = type_at(path);
    if (type != path_type::regular && type != path_type::folder) return false;
    int fd = open(path, (type == path_type::folder ? O_DIRECTORY : 0) | O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

bool rename_path(const char* from, const char* to) { return from && to && std::rename(from, to) == 0; }

bool remove_path(const char* path) { return path && *path && unlink(path) == 0; }

bool make_folder(const char* path)
{
    if (!path || !*path) return false;
    return mkdir(path, 0755) == 0 || errno == EEXIST;
}

// The lock is flock on the folder itself, so that it leaves no file behind;
// it lasts while the descriptor is open and goes with the process.
static int locked_folder = -1;

lock_result try_lock_folder()
{
    if (locked_folder >= 0) return lock_result::locked;
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return lock_result::lock_failed;
    int result;
    do result = flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        bool busy = errno == EWOULDBLOCK;
        close(fd);
        return busy ? lock_result::lock_busy : lock_result::lock_failed;
    }
    locked_folder = fd;
    return lock_result::locked;
}

void unlock_folder()
{
    if (locked_folder < 0) return;
    close(locked_folder);   // closing the only descriptor releases the lock
    locked_folder = -1;
}
