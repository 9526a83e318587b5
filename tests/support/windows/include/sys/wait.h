// Windows has no child processes of fork(): see tests/support/windows/posix_calls.h.
#pragma once
#include <cerrno>
#include <sys/types.h>
#define WIFEXITED(status) (((status) & 0x7f) == 0)
#define WEXITSTATUS(status) (((status) >> 8) & 0xff)
#define WIFSIGNALED(status) (((status) & 0x7f) != 0)
#define WTERMSIG(status) ((status) & 0x7f)
inline pid_t waitpid(pid_t, int*, int)
{
    errno = ENOSYS;
    return -1;
}
