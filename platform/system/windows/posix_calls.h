// The POSIX calls system.cpp makes, in the Windows C runtime's terms, so that
// the system family builds for Windows until its own Windows file (the end of
// the program from the close box, Ctrl+C and log-off; paced rests) is
// written. The Windows build puts this before system.cpp; nothing else sees it.
#pragma once
#include <csignal>
#include <ctime>

// Signals through the C runtime's signal(): Ctrl+C arrives as SIGINT; SIGTERM
// is never raised on Windows.
struct sigaction {
    void (*sa_handler)(int);
    int sa_mask;
};
inline void sigemptyset(int* mask) { *mask = 0; }
inline int sigaction(int signal_number, const struct sigaction* action, struct sigaction*)
{
    return std::signal(signal_number, action->sa_handler) == SIG_ERR ? -1 : 0;
}

// The C runtime's allocator takes no tuning.
#define M_MMAP_THRESHOLD 0
#define M_TRIM_THRESHOLD 0
inline int mallopt(int, int) { return 1; }

inline struct tm* localtime_r(const time_t* t, struct tm* out) { return localtime_s(out, t) == 0 ? out : nullptr; }
