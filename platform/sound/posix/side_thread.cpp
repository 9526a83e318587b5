// The reading thread on Linux: a nice value of its own, and pthread_atfork.
#include "platform/sound/side_thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

void lower_this_thread() { setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10); }

void forget_in_forked_child(void (*forget)()) { pthread_atfork(nullptr, nullptr, forget); }
