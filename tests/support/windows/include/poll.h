// Windows has no poll(): the test cases that wait on pipes are left out of
// the Windows build (see tests/support/windows/posix_calls.h); this lets
// their files build.
#pragma once
#include <cerrno>
struct pollfd {
    int fd;
    short events;
    short revents;
};
#define POLLIN 1
inline int poll(pollfd*, unsigned long, int)
{
    errno = ENOSYS;
    return -1;
}
