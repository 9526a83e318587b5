// The real window on Windows, until its Windows side is written: the SDL
// backend asks the X server for the pointer and sleeps on its connection,
// neither of which Windows has. Until then the player opens no window there
// and says so; the headless twin (the replay tool) runs the whole game.
#include "platform/backend/backend.h"

#include <cstdio>

namespace {

int init_pending(const window_settings&)
{
    std::fputs("fennrow: the window is not available in this Windows build yet\n", stderr);
    return -1;
}

void nothing() {}
int no_events() { return 0; }
void no_present(const surface&, bool) {}
long long no_clock() { return 0; }
void no_rest(poll_kind) {}
void no_title(const char*) {}

} // namespace

void set_window_environment() {}
void drop_window_environment() {}
void keep_window_environment() {}
void wake_rest_from_signal() {}

const backend sdl_backend = {init_pending, nothing, no_events, no_present, no_clock, no_rest, no_title, nullptr};
