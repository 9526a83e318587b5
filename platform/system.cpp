// The window and system family and the input reads: settings made before the
// window opens, opening and closing the platform, pumping events, the flip,
// the clock, and the keys and mouse as the game polls them. The work that
// differs between a real window and the headless twin goes through a backend.
#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/backend.h"
#include "platform/handles.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "platform/text_internal.h"
#include "platform/trace.h"

input_state current_input;

static window_settings settings;
static const backend* active = nullptr;      // the open backend, or null
static bool close_box_ends_program = true;
static bool always_run = false;             // kept for the game's sake; polling never blocks either way
static volatile std::sig_atomic_t end_signal = 0;

// Polling state for resting while the game waits at a click.
static bool flipped_since_poll = true;
static int last_poll_events = 1;
static long long last_poll_us = 0;
constexpr long long back_to_back_us = 2000;  // polls closer than this are a waiting loop
// What the game read between two polls tells what it waits for: input alone
// (a click: rest until an event, at most 50 ms), or the clock (a timed
// pause: rest at most a millisecond, so pauses keep their length). A loop
// that reads neither, such as the script loader pumping messages per
// character, is working and never rests.
constexpr int read_input = 1;
constexpr int read_clock = 2;
static int reads_since_poll = 0;
constexpr int input_rest_ms = 50;
constexpr int clock_rest_ms = 1;

static void on_end_signal(int) { end_signal = 1; }

static void set_end_signal_handlers(bool install)
{
    struct sigaction action = {};
    action.sa_handler = install ? on_end_signal : SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

static const backend& chosen_backend() { return headless_selected ? headless_backend : sdl_backend; }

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

int platform_init(void)
{
    if (active) platform_end();
    if (headless_selected && headless_init_fails()) {
        headless_note_init(-1);
        return -1;
    }
    const backend& b = chosen_backend();
    current_input = input_state{};
    end_signal = 0;
    if (b.init(settings) != 0) {
        if (headless_selected) headless_note_init(-1);
        return -1;
    }
    active = &b;
    sound_device_open();
    set_end_signal_handlers(true);
    create_frame_buffers(settings.width, settings.height);
    flipped_since_poll = true;
    last_poll_events = 1;
    if (text_init() != 0) {
        platform_end();
        if (headless_selected) headless_note_init(-1);
        return -1;
    }
    if (headless_selected) headless_note_init(0);
    return 0;
}

int platform_end(void)
{
    if (!active) return 0;
    text_end();
    free_all_surfaces();
    delete_all_sounds();
    sound_device_close();
    active->end();
    if (active == &headless_backend) headless_note_end();
    active = nullptr;
    set_end_signal_handlers(false);
    return 0;
}

int process_messages(void)
{
    if (!active) return end_signal ? -1 : 0;
    // A game polling back to back with nothing new is waiting for the reader.
    if (current_input.any_key_latched) {
        std::memset(current_input.key_latched, 0, sizeof current_input.key_latched);
        current_input.any_key_latched = false;
    }
    current_input.buttons_latched = 0;
    long long now = active->clock_us();
    if (!flipped_since_poll && last_poll_events == 0 && now - last_poll_us < back_to_back_us) {
        if (reads_since_poll & read_clock) active->rest(clock_rest_ms);
        else if (reads_since_poll & read_input) active->rest(input_rest_ms);
    }
    reads_since_poll = 0;
    last_poll_events = active->pump();
    last_poll_us = active->clock_us();
    flipped_since_poll = false;
    if (end_signal) current_input.terminate = true;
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
    localtime_r(&t, &local);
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
    flipped_since_poll = true;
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

static bool anything_held()
{
    if (mouse_buttons()) return true;
    for (int code = 1; code < 256; ++code)
        if (key_down(code)) return true;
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
