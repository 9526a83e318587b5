// Windows has no resource limits of this kind: see tests/support/windows/posix_calls.h.
#pragma once
#include <cerrno>
struct rlimit {
    unsigned long long rlim_cur;
    unsigned long long rlim_max;
};
#define RLIMIT_NOFILE 7
#define RLIMIT_AS 9
inline int getrlimit(int, rlimit*)
{
    errno = ENOSYS;
    return -1;
}
inline int setrlimit(int, const rlimit*)
{
    errno = ENOSYS;
    return -1;
}
