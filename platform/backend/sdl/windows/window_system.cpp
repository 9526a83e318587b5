// The real window's Windows side: the performance counter as the clock, a
// waitable high-resolution timer for the frames' pacing and the timed rests,
// the pointer outside the window from the cursor's screen position, the rest
// at a wait for the reader blocked in SDL's wait on the window's messages,
// and the end of the session (log-off, shutdown) taken as the end signal.
#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>

#include "platform/backend/backend.h"
#include "platform/backend/sdl/window_system.h"
#include "platform/system/end_signal.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

long long monotonic_ns()
{
    static const long long frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<long long>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    const long long ticks = c.QuadPart;
    return ticks / frequency * 1000000000LL + ticks % frequency * 1000000000LL / frequency;
}

// The system's tick count lags by up to 16 ms, far more than the pump's
// quarter millisecond: the performance counter is cheap enough.
long long coarse_monotonic_ns() { return monotonic_ns(); }

// Set with the end signal, so that a sleep or a rest wakes at once.
static HANDLE wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
// An SDL event of the game's own that wakes a rest blocked in SDL's wait.
static Uint32 wake_event_type = 0;

// The timer the frames and the timed rests sleep on: a high-resolution one
// where the system has it (Windows 10 1803 and later); else an ordinary one
// with the system's timer resolution raised to a millisecond while the
// window is open.
static HANDLE pacing_timer = nullptr;
static bool timer_period_raised = false;

static void open_pacing_timer()
{
    if (pacing_timer) return;
    pacing_timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (pacing_timer) return;
    timer_period_raised = timeBeginPeriod(1) == TIMERR_NOERROR;
    pacing_timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

static void close_pacing_timer()
{
    if (pacing_timer) CloseHandle(pacing_timer);
    pacing_timer = nullptr;
    if (timer_period_raised) timeEndPeriod(1);
    timer_period_raised = false;
}

void sleep_until_ns(long long deadline)
{
    open_pacing_timer();
    while (!end_signal_came()) {
        const long long left = deadline - monotonic_ns();
        if (left <= 0) return;
        if (!pacing_timer) {
            Sleep(static_cast<DWORD>((left + 999999) / 1000000));
            continue;
        }
        LARGE_INTEGER due;
        due.QuadPart = -((left + 99) / 100);   // relative, in 100 ns units
        if (!SetWaitableTimer(pacing_timer, &due, 0, nullptr, nullptr, FALSE)) {
            Sleep(static_cast<DWORD>((left + 999999) / 1000000));
            continue;
        }
        HANDLE handles[2] = {pacing_timer, wake_event};
        WaitForMultipleObjects(wake_event ? 2 : 1, handles, FALSE, INFINITE);
    }
}

static SDL_Window* sdl_window = nullptr;
static HWND window_handle = nullptr;

// The end of the session comes as messages sent straight to the window's
// procedure, which SDL's message hook (it sees only posted messages) never
// sees; SDL hands every message of its windows to this filter as it comes.
// Asked whether the session may end, the game says yes and ends as on the end
// signal: a save under way (the messages wait while it is written) finishes
// whole, and the game leaves through its orderly path with code 0. The
// window's messages themselves never reach the queue.
static int take_window_message(void*, SDL_Event* event)
{
    if (event->type != SDL_SYSWMEVENT) return 1;
    const SDL_SysWMmsg* m = event->syswm.msg;
    if (m && m->subsystem == SDL_SYSWM_WINDOWS &&
        (m->msg.win.msg == WM_QUERYENDSESSION || (m->msg.win.msg == WM_ENDSESSION && m->msg.win.wParam)))
        raise_end_signal();
    return 0;
}

void window_system_open(SDL_Window* window)
{
    sdl_window = window;
    window_handle = nullptr;
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(window, &wm) && wm.subsystem == SDL_SYSWM_WINDOWS) window_handle = wm.info.win.window;
    if (!wake_event_type) wake_event_type = SDL_RegisterEvents(1);
    SDL_SetEventFilter(take_window_message, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    open_pacing_timer();
}

void window_system_close()
{
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    SDL_SetEventFilter(nullptr, nullptr);
    sdl_window = nullptr;
    window_handle = nullptr;
    close_pacing_timer();
}

// Windows always has its window manager.
bool window_manager_runs() { return true; }

bool window_system_tells_pointer() { return window_handle != nullptr; }

bool pointer_in_window(int& x, int& y)
{
    POINT p;
    if (!GetCursorPos(&p) || !ScreenToClient(window_handle, &p)) return false;
    x = p.x;
    y = p.y;
    return true;
}

// Safe from any thread: the console's Ctrl+C handler runs on its own.
void wake_rest_from_signal()
{
    if (wake_event) SetEvent(wake_event);
    if (wake_event_type && wake_event_type != static_cast<Uint32>(-1)) {
        SDL_Event e = {};
        e.type = wake_event_type;
        SDL_PushEvent(&e);
    }
}

// Blocks in SDL's wait on the window's messages, which SDL wakes when an
// event is pushed (the end signal pushes one): a waiting game costs no
// wake-ups. Windows tells a window nothing of a pointer moving outside it:
// its true place is asked when it leaves and at every pump after a rest,
// which is when the game can next read it.
bool wait_for_window_or_signal()
{
    if (!sdl_window) return false;
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return true;
    repaint_if_due();
    if (end_signal_came()) return true;
    SDL_WaitEventTimeout(nullptr, -1);
    return true;
}

void tell_no_display(const char* sdl_error)
{
    std::fprintf(stderr, "fennrow: no window can open here: %s\n", sdl_error);
}

// Windows reads neither an input method's compose table nor a message bus.
void set_window_environment() {}
void drop_window_environment() {}
void keep_window_environment() {}
