// The reading thread on Windows: a lower thread priority; there is no fork.
#include "platform/sound/side_thread.h"

#include <windows.h>

void lower_this_thread() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

void forget_in_forked_child(void (*)()) {}
