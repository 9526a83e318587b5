// What the real window asks of the window system it runs on, beside what SDL
// gives alike everywhere: a steady clock and sleeps on it, the pointer where
// SDL no longer follows it (outside the window), whether a window manager
// runs, and a rest that blocks until the window or the end signal has
// something for the game. The X11 side is in posix/, the Windows side in
// windows/; the build takes the one for its system. Only the SDL backend
// sees this.
#pragma once
#include <SDL.h>

// A steady clock in nanoseconds, and the same as cheaply as the system can
// tell it (it may lag by a few milliseconds): asked at every pump.
long long monotonic_ns();
long long coarse_monotonic_ns();
// Sleeps until the monotonic deadline, or until the end signal cuts the
// sleep short: the game is ending and waits for nothing more.
void sleep_until_ns(long long deadline);

// The window just opened, or is about to close.
void window_system_open(SDL_Window* window);
void window_system_close();
// A window manager places the window and makes it full screen.
bool window_manager_runs();
// The system can say where the pointer is while it is outside the window.
bool window_system_tells_pointer();
// Where the pointer is, in the window's client pixels (negative, or beyond
// the client size, outside it); false when it cannot be told.
bool pointer_in_window(int& x, int& y);
// Blocks until the window system has something for the game or the end
// signal comes; the events stay queued for the pump. False when this cannot
// be done here (the caller then waits on SDL for at most a frame).
bool wait_for_window_or_signal();
// The reader is told that no window can open here, with SDL's reason.
void tell_no_display(const char* sdl_error);

// From the shared part: shows the last frame again if an expose or a new
// size asked for it.
void repaint_if_due();
