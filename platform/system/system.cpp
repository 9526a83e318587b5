// The window and system family and the input reads: settings made before the
// window opens, opening and closing the platform, pumping events, the flip,
// the clock, and the keys and mouse as the game polls them. The work that
// differs between a real window and the headless twin goes through a backend.
#include <atomic>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/backend/backend.h"
#include "platform/system/end_signal.h"
#include "platform/system/handles.h"
#include "platform/platform.h"
#include "platform/system/player.h"
#include "platform/system/system_calls.h"
#include "platform/surfaces/surface.h"
#include "platform/text/text_internal.h"
#include "platform/system/trace.h"

input_state current_input;

constexpr int f12_key = 88;                  // saves the frame shown; the game never waits on it
static int screenshot_presses = 0;           // F12 presses already served

static window_settings settings;
static const backend* active = nullptr;      // the open backend, or null
static bool close_box_ends_program = true;
static bool always_run = false;             // kept for the game's sake; polling never blocks either way
static std::atomic<int> end_signal{0};          // lock-free: set from a signal handler or another thread
static bool signals_caught_from_start = false; // catch_end_signals was called: keep the handlers for good
// For the trace: when the end signal came (clock microseconds, -1: not yet)
// and how many frames had begun to be shown by then.
static std::atomic<long long> signal_at_us{-1};
static std::atomic<long> frames_begun{0};
static std::atomic<long> frames_at_signal{0};

// Resting. A poll sleeps only when the game plainly goes round a waiting
// loop: its last two turns between polls presented nothing, drew nothing and
// followed polls that brought no event. One such turn is not enough: a game
// that finds Return held at a "▲" reads it and polls once more on its way to
// the next frame. What it read in the last turn tells what it waits for:
// input alone (the reader: sleep until an event or the end signal) or the clock
// too (a timed pause: sleep until the clock's next millisecond, the soonest
// the pause can end). A glyph, a fade, a page turn or a loader never rests,
// and no rest delays a frame or a timed wait.
constexpr int read_input = 1;
constexpr int read_clock = 2;
static int reads_since_poll = 0;
static bool presented_since_poll = true;
static unsigned long lookups_at_poll = 0;    // surface_lookups at the last poll
static int last_poll_events = 1;
static int quiet_turns = 0;                  // turns between polls in a row that did nothing but read

static const backend& chosen_backend();

void raise_end_signal()
{
    if (!end_signal) {
        frames_at_signal = frames_begun.load();
        signal_at_us = (active ? *active : chosen_backend()).clock_us();
    }
    end_signal = 1;
    wake_rest_from_signal();
}

bool end_signal_came() { return end_signal != 0; }

bool frame_may_begin()
{
    ++frames_begun;
    return end_signal == 0;
}

static const backend& chosen_backend() { return headless_selected ? headless_backend : sdl_backend; }

void prepare_player_environment() { keep_window_environment(); }

void catch_end_signals()
{
    signals_caught_from_start = true;
    set_end_handlers(true);
}

int open_player_trace(const char* path)
{
    trace_open(path);
    if (!trace_enabled()) return -1;
    trace_set_clock(sdl_backend.clock_us);
    return 0;
}

int set_screen_mode(int width, int height, int, int)
{
    if (width > 0 && height > 0) {
        settings.width = width;
        settings.height = height;
    }
    return 0;
}

int set_windowed(int windowed) { settings.windowed = windowed != 0; return 0; }
int set_wait_vsync(int wait) { settings.vsync = wait != 0; return 0; }
int set_always_run(int always) { always_run = always != 0; return 0; }
int set_close_box_ends_program(int ends) { close_box_ends_program = ends != 0; return 0; }

int set_window_title(const char* title)
{
    settings.title = title ? title : "";
    if (active) active->set_title(settings.title.c_str());
    return 0;
}

static void note_init(int result)
{
    if (headless_selected) headless_note_init(result);
    else trace_line("platform_init %d", result);
}

int platform_init(void)
{
    if (active) platform_end();
    if (headless_selected && headless_init_fails()) {
        note_init(-1);
        return -1;
    }
    const backend& b = chosen_backend();
    current_input = input_state{};
    screenshot_presses = 0;
    // A signal caught before the window opened still ends the game at its first poll.
    if (!signals_caught_from_start) {
        end_signal = 0;
        signal_at_us = -1;
    }
    // Screens of 800 x 600 are made and released at every menu and dialog:
    // keep freed memory for the next one instead of handing it back to the
    // system, whose fresh pages cost more than the blur they are made for.
    keep_freed_screens();
    // The real window takes tens of milliseconds to open: the frame buffers
    // and the text engine (FreeType, fontconfig and the face) are made beside
    // it on a second thread. The headless twin does all in turn.
    int text_result = 0;
    std::thread beside;
    if (!headless_selected) {
        set_window_environment();
        try {
            beside = std::thread([&text_result] {
                create_frame_buffers(settings.width, settings.height);
                text_result = text_init();
            });
        } catch (...) {
            // No thread: the same work in turn below.
        }
    }
    const bool made_beside = beside.joinable();
    int opened = b.init(settings);
    if (opened == 0) sound_device_open();
    if (made_beside) beside.join();
    if (!headless_selected) drop_window_environment();
    if (opened != 0) {
        if (made_beside) {
            if (text_result == 0) text_end();
            free_all_surfaces();
        }
        note_init(-1);
        return -1;
    }
    active = &b;
    if (!signals_caught_from_start) set_end_handlers(true);
    if (!made_beside) {
        create_frame_buffers(settings.width, settings.height);
        text_result = text_init();
    }
    presented_since_poll = true;
    last_poll_events = 1;
    quiet_turns = 0;
    if (text_result != 0) {
        platform_end();
        note_init(-1);
        return -1;
    }
    note_init(0);
    return 0;
}

int platform_end(void)
{
    if (!active) return 0;
    if (active->hide) active->hide();
    text_end(active == &headless_backend);
    free_all_surfaces();
    delete_all_sounds();
    // After the end signal the process ends right after this: the sound
    // device's last period is not waited out.
    sound_device_close(end_signal != 0 && active != &headless_backend);
    active->end();
    if (active == &headless_backend) {
        headless_note_end();
    } else {
        trace_line("platform_end");
        trace_close();
    }
    active = nullptr;
    if (!signals_caught_from_start) set_end_handlers(false);
    return 0;
}

int process_messages(void)
{
    if (!active) return end_signal ? -1 : 0;
    if (current_input.any_key_latched) {
        std::memset(current_input.key_latched, 0, sizeof current_input.key_latched);
        current_input.any_key_latched = false;
    }
    current_input.buttons_latched = 0;
    bool worked = presented_since_poll || surface_lookups != lookups_at_poll || last_poll_events != 0;
    quiet_turns = worked ? 0 : quiet_turns + 1;
    poll_kind kind = poll_kind::working;
    if (quiet_turns >= 2) {
        if (reads_since_poll & read_clock) kind = poll_kind::timed_wait;
        else if (reads_since_poll & read_input) kind = poll_kind::reader_wait;
    }
    active->rest(kind);
    reads_since_poll = 0;
    last_poll_events = active->pump();
    lookups_at_poll = surface_lookups;
    // F12 belongs to the player, not to the story: its picture is taken here.
    if (current_input.key_presses[f12_key] != screenshot_presses) {
        screenshot_presses = current_input.key_presses[f12_key];
        save_frame_picture();
    }
    presented_since_poll = false;
    if (end_signal && !current_input.terminate) {
        current_input.terminate = true;
        if (signal_at_us >= 0) trace_line_at(signal_at_us, "signal %ld", frames_at_signal.load());
        trace_line("terminate");
    }
    if (current_input.terminate) return -1;
    if (current_input.close && close_box_ends_program) return -1;
    return 0;
}

int close_requested(int clear)
{
    int was = current_input.close ? 1 : 0;
    if (clear) current_input.close = false;
    return was;
}

int window_active(void)
{
    reads_since_poll |= read_input;
    return current_input.active ? 1 : 0;
}

int now_ms(int)
{
    reads_since_poll |= read_clock;
    const backend& b = active ? *active : chosen_backend();
    return static_cast<int>(b.clock_us() / 1000);
}

int date_time(date_time_value* out)
{
    if (!out) return -1;
    if (headless_selected) {
        // A fixed date keeps headless traces and saved games reproducible.
        *out = {2026, 1, 2, 3, 4, 5};
        return 0;
    }
    std::time_t t = std::time(nullptr);
    std::tm local = {};
    local_time(t, local);
    *out = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    return 0;
}

int flip(void)
{
    if (!active) return -1;
    surface* back = find_surface(back_buffer);
    surface* front = find_surface(front_buffer);
    if (!back || !front) return -1;
    int w = back->width < front->width ? back->width : front->width;
    int h = back->height < front->height ? back->height : front->height;
    for (int y = 0; y < h; ++y)
        std::memcpy(front->pixels + static_cast<size_t>(y) * front->stride,
                    back->pixels + static_cast<size_t>(y) * back->stride, static_cast<size_t>(w) * 4);
    active->present(*front, settings.vsync);
    presented_since_poll = true;
    return 0;
}

int delete_handle(int handle, int)
{
    switch (handle_kind(handle)) {
    case image_handle_kind: return delete_surface(handle);
    case font_handle_kind: return delete_font(handle);
    case sound_handle_kind: return delete_sound(handle);
    default: return -1;
    }
}

int key_down(int scan_code)
{
    reads_since_poll |= read_input;
    if (scan_code < 0 || scan_code > 255) return 0;
    return current_input.key_held[scan_code] || current_input.key_latched[scan_code] ? 1 : 0;
}

int mouse_buttons(void)
{
    reads_since_poll |= read_input;
    return current_input.buttons_held | current_input.buttons_latched;
}

int mouse_position(int* x, int* y)
{
    reads_since_poll |= read_input;
    if (x) *x = current_input.mouse_x;
    if (y) *y = current_input.mouse_y;
    return 0;
}

int key_presses(int scan_code)
{
    reads_since_poll |= read_input;
    if (scan_code < 1 || scan_code > 255) return 0;
    return current_input.key_presses[scan_code];
}

int mouse_presses(int button)
{
    reads_since_poll |= read_input;
    if (button < 0 || button > 2) return 0;
    return current_input.button_presses[button];
}

int wheel_steps(int up)
{
    reads_since_poll |= read_input;
    return up ? current_input.wheel_up : current_input.wheel_down;
}

static bool anything_held()
{
    if (mouse_buttons()) return true;
    for (int code = 1; code < 256; ++code)
        if (code != f12_key && key_down(code)) return true;
    return false;
}

int wait_any_key(void)
{
    bool released = false;
    for (;;) {
        if (process_messages() != 0 || close_requested(0)) return 0;
        bool held = anything_held();
        if (!held) released = true;
        else if (released) return 0;
    }
}
