// The real window's X11 side: the clock and sleeps of POSIX, the pointer
// asked of X when it is outside the window, its raw motion over the whole
// screen (XInput 2) heard while the game rests, and the rest itself a poll on
// the X connection and the end signal's pipe.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/backend/backend.h"
#include "platform/backend/sdl/window_system.h"
#include "platform/system/end_signal.h"

long long monotonic_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The coarse clock costs a few nanoseconds: cheap enough to ask per character.
long long coarse_monotonic_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void sleep_until_ns(long long deadline)
{
    timespec t;
    t.tv_sec = static_cast<time_t>(deadline / 1000000000LL);
    t.tv_nsec = static_cast<long>(deadline % 1000000000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR && !end_signal_came()) {
    }
}

// The window system's own view of the pointer (X11 only; null elsewhere).
static Display* x_display = nullptr;
static Window x_window = 0;

// A window manager runs on the window's screen (it names itself on the root window).
bool window_manager_runs()
{
    if (!x_display) return true;
    Atom check = XInternAtom(x_display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(x_display, DefaultRootWindow(x_display), check, 0, 1, False, AnyPropertyType,
                                    &type, &format, &count, &after, &data) == Success &&
                 data && count == 1;
    if (data) XFree(data);
    return found;
}

// Asks X for the raw pointer motion of the whole screen (kept beside
// whatever SDL selected there), so that a rest blocked on the X connection
// wakes when the pointer moves outside the window and its true position is
// followed; a still pointer costs nothing.
static void hear_pointer_everywhere()
{
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(x_display, "XInputExtension", &opcode, &event, &error)) return;
    Window root = DefaultRootWindow(x_display);
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    int count = 0;
    XIEventMask* selected = XIGetSelectedEvents(x_display, root, &count);
    for (int i = 0; selected && i < count; ++i)
        if (selected[i].deviceid == XIAllMasterDevices)
            for (int b = 0; b < selected[i].mask_len && b < static_cast<int>(sizeof mask); ++b) mask[b] |= selected[i].mask[b];
    if (selected) XFree(selected);
    XISetMask(mask, XI_RawMotion);
    XIEventMask wanted = {XIAllMasterDevices, static_cast<int>(sizeof mask), mask};
    XISelectEvents(x_display, root, &wanted, 1);
    XFlush(x_display);
}

// The true pointer outside the window is asked of X.
void window_system_open(SDL_Window* window)
{
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    x_display = nullptr;
    if (SDL_GetWindowWMInfo(window, &wm) && wm.subsystem == SDL_SYSWM_X11) {
        x_display = wm.info.x11.display;
        x_window = wm.info.x11.window;
        hear_pointer_everywhere();
    }
}

void window_system_close() { x_display = nullptr; }

bool window_system_tells_pointer() { return x_display != nullptr; }

bool pointer_in_window(int& x, int& y)
{
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0;
    unsigned int mask = 0;
    return XQueryPointer(x_display, x_window, &root, &child, &root_x, &root_y, &x, &y, &mask);
}

// Written by the end signal's handler so that a rest blocked in poll wakes.
static int wake_pipe[2] = {-1, -1};

void wake_rest_from_signal()
{
    if (wake_pipe[1] < 0) return;
    const char byte = 0;
    [[maybe_unused]] ssize_t n = write(wake_pipe[1], &byte, 1);
}

// Blocks until the X connection has something for us or the end signal
// comes, with no timeout: a waiting game then costs no wake-ups at all. A
// pointer moved anywhere on the screen wakes it too (SDL listens to the raw
// motion of the whole screen), so the true position outside the window is
// followed. False when this cannot be done here (no X connection).
bool wait_for_window_or_signal()
{
    if (!x_display) return false;
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;
        return false;
    }
    // Whatever X has sent already is taken first: the poll below sees only what is new.
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return true;
    if (XPending(x_display) > 0) return true;
    repaint_if_due();
    pollfd fds[2] = {{ConnectionNumber(x_display), POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    poll(fds, 2, -1);
    char drain[16];
    while (read(wake_pipe[0], drain, sizeof drain) > 0) {
    }
    return true;
}

// One line the reader can act on: which display could not be reached.
void tell_no_display(const char* sdl_error)
{
    const char* display = std::getenv("DISPLAY");
    if (display && *display)
        std::fprintf(stderr, "fennrow: no display to open a window on (DISPLAY=%s): %s\n", display, sdl_error);
    else
        std::fprintf(stderr, "fennrow: no display to open a window on (DISPLAY is not set): %s\n", sdl_error);
}

// Settings that keep opening the window from costly work the game never
// needs, each made only where the reader has not made it. Opening the video
// opens the X input method, which reads the locale's whole compose table
// (thousands of lines, a sixth of the start-up) for typed text, and the
// input method's and screen saver's message bus, which with no session bus
// forks a program to start one: the game reads keys, never typed text.
struct window_setting {
    const char* name;
    const char* value;
    bool x_only;        // only for a window on X (Wayland's keyboard library refuses /dev/null aloud)
    bool made_here;
};
static window_setting window_environment[] = {
    {"XCOMPOSEFILE", "/dev/null", true, false},
    {"DBUS_SESSION_BUS_ADDRESS", "disabled:", false, false},
};

void set_window_environment()
{
    // The window's input method reads characters in the reader's locale.
    std::setlocale(LC_CTYPE, "");
    const char* display = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool on_x = display && *display && !(driver && std::strstr(driver, "wayland"));
    for (window_setting& w : window_environment)
        if ((on_x || !w.x_only) && !std::getenv(w.name) && setenv(w.name, w.value, 1) == 0) w.made_here = true;
}

void drop_window_environment()
{
    for (window_setting& w : window_environment)
        if (w.made_here) {
            unsetenv(w.name);
            w.made_here = false;
        }
}

void keep_window_environment()
{
    set_window_environment();
    for (window_setting& w : window_environment) w.made_here = false;
}
