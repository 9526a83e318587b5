// What system.cpp asks of a backend (the SDL window or the headless twin):
// open and close, pump events into the shared input state, present the front
// buffer with pacing, a clock and a way to rest while the game waits.
// Not for the game: it sees platform.h only.
#pragma once
#include <string>

#include "platform/surfaces/surface.h"

struct window_settings {
    int width = 800, height = 600;   // the game's client area (the window opens at it, then scales it)
    bool windowed = true;            // false: desktop full screen
    bool vsync = true;               // flip waits for a refresh (or a 1/60 s deadline)
    std::string title;               // caption in Shift-JIS
    int present_path = 0;            // SDL: 0 best for the machine, 1 window surface, 2 software renderer, 3 any renderer
};

// Input as the game reads it. held is what the devices report now; latched
// keeps every press seen since the last process_messages, so that a click
// pressed and released between two polls still reads as held once.
struct input_state {
    bool key_held[256] = {};
    bool key_latched[256] = {};
    bool any_key_latched = false;    // some key_latched entry is set
    int buttons_held = 0;            // bit 0 left, bit 1 right, bit 2 middle
    int buttons_latched = 0;
    int mouse_x = 0, mouse_y = 0;
    // Running counts since the platform opened, so that the game can tell a
    // press that came between two of its looks from a key held all along.
    int key_presses[256] = {};       // times each key went down
    int button_presses[3] = {};      // times the left, right and middle buttons went down
    int wheel_up = 0, wheel_down = 0; // wheel steps away from the reader and towards
    bool active = true;              // the window has input focus
    bool close = false;              // the close box (or a window manager's close) was used
    bool terminate = false;          // the process must end
};

extern input_state current_input;

inline void input_key(int code, bool down)
{
    if (code <= 0 || code > 255) return;
    if (down && !current_input.key_held[code]) ++current_input.key_presses[code];
    current_input.key_held[code] = down;
    if (down) current_input.key_latched[code] = current_input.any_key_latched = true;
}

inline void input_button(int bit, bool down)
{
    if (down) {
        if (!(current_input.buttons_held & bit))
            for (int i = 0; i < 3; ++i)
                if (bit == 1 << i) ++current_input.button_presses[i];
        current_input.buttons_held |= bit;
        current_input.buttons_latched |= bit;
    } else {
        current_input.buttons_held &= ~bit;
    }
}

// Wheel steps: positive away from the reader (up), negative towards.
inline void input_wheel(int steps)
{
    if (steps > 0) current_input.wheel_up += steps;
    else current_input.wheel_down -= steps;
}

// What a poll may do before it pumps, judged from what the game did since its
// previous polls (system.cpp): nothing while it works, a short sleep that
// ends at the clock's next millisecond in a timed pause, a sleep until the
// next event while it waits for the reader.
enum class poll_kind {
    working,         // it drew, presented, or has not gone round a waiting loop twice: no rest
    timed_wait,      // it only read input and the clock: rest until the next millisecond at most
    reader_wait,     // it only read input: rest until an event (or the end signal)
};
// The longest rest where a backend cannot block on its events: one frame, so
// that an end signal, which wakes no such rest, is still seen within a frame.
constexpr int reader_rest_ms = 16;
// The locale and environment the real window opens in (no compose table, no
// session bus to start): set before any thread of ours runs (the environment is not
// safe to change beside one), dropped again once the window is open; kept,
// the player's entry point sets it for the whole run before its threads.
void set_window_environment();
void drop_window_environment();
void keep_window_environment();
// Wakes a rest of the real window blocked on its events; safe in a signal handler.
void wake_rest_from_signal();

struct backend {
    int (*init)(const window_settings& settings);   // 0, or -1 when the window cannot open
    void (*end)();
    int (*pump)();                                   // applies pending events to current_input; number of events seen
    void (*present)(const surface& front, bool vsync); // shows the front buffer and paces it
    long long (*clock_us)();                         // monotonic (headless: virtual) microseconds
    void (*rest)(poll_kind kind);                    // called before every pump: sleeps as kind allows (working: not at all)
    void (*set_title)(const char* sjis_title);       // caption after init
    void (*hide)();                                  // takes the window off the screen at once (null: nothing to hide)
};

extern const backend sdl_backend;
extern const backend headless_backend;

// Sounds are the sound file's business; platform_end frees them all.
void delete_all_sounds();
// The audio device (the headless twin: mixing in virtual time), opened after the backend, closed before it;
// at_process_end (the end signal): only silenced, left for the process's end (the backend then keeps
// SDL's sound running as it ends).
void sound_device_open();
void sound_device_close(bool at_process_end = false);

// Set by headless_select: platform_init then opens the headless twin.
extern bool headless_selected;
// The headless twin's fixed date and its handlers around platform_init / platform_end.
bool headless_init_fails();
void headless_note_init(int result);
void headless_note_end();
// The headless twin's fault switch around each file write, rename or removal:
// false = the operation fails (as on a full disk); after it, the twin may end
// the process at once (as a kill).
bool headless_write_allowed();
void headless_write_done();
