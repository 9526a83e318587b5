// Compiled into every test program of the Windows build (-include): the POSIX
// calls some test files make, so that those files build and their portable
// cases run. Environment variables and folders work as on Linux; what
// Windows has no counterpart for (fork, pipes, named pipes, symbolic links,
// signals to other processes) fails with ENOSYS, and the cases that need it
// are left out in tools/windows/unit_tests.cmake with the reason.
#pragma once
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <direct.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

inline int setenv(const char* name, const char* value, int overwrite)
{
    if (!overwrite && std::getenv(name)) return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}
inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }
inline int mkdir(const char* path, int /*mode*/) { return _mkdir(path); }
inline char* mkdtemp(char* pattern) { return _mktemp_s(pattern, std::strlen(pattern) + 1) == 0 && _mkdir(pattern) == 0 ? pattern : nullptr; }
// Windows has no links: a name is what it stands for.
inline int lstat(const char* path, struct stat* info) { return stat(path, info); }

inline int posix_call_missing()
{
    errno = ENOSYS;
    return -1;
}
inline int mkfifo(const char*, int) { return posix_call_missing(); }
inline int symlink(const char*, const char*) { return posix_call_missing(); }
inline int pipe(int* ends)
{
    ends[0] = ends[1] = -1;
    return posix_call_missing();
}
inline pid_t fork() { return posix_call_missing(); }
inline int kill(pid_t, int) { return posix_call_missing(); }
#ifndef SIGKILL
#define SIGKILL 9
#endif
