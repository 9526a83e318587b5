// The system family on POSIX systems: SIGTERM and SIGINT end the game, the
// C library's allocator keeps large blocks, localtime_r.
#include "platform/system/system_calls.h"

#include <malloc.h>

#include <csignal>

#include "platform/system/end_signal.h"

static void on_signal(int) { raise_end_signal(); }

void set_end_handlers(bool install)
{
    struct sigaction action = {};
    action.sa_handler = install ? on_signal : SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void keep_freed_screens()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

bool local_time(std::time_t t, std::tm& out) { return localtime_r(&t, &out) != nullptr; }
