// The real window: an SDL window that opens at the game's client size and
// can be resized or made full screen (F11, Alt+Return), its events turned
// into the game's keys (DirectInput scan codes) and a mouse in the frame's
// coordinates, and the front buffer scaled into it (centred, black bars),
// paced to 60 frames a second where the display does not pace it. With a
// trace open it records frames, input, window changes and rests as the
// headless twin does, in real time.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/backend/backend.h"
#include "platform/backend/window_scale.h"
#include "platform/backend/sdl/window_system.h"
#include "platform/pictures/picture_decode.h"
#include "platform/text/sjis.h"
#include "platform/system/end_signal.h"
#include "platform/system/trace.h"

struct scan_code_pair {
    SDL_Scancode sdl;
    int dik;
};

// SDL's physical key positions and the scan codes the game asks about.
constexpr scan_code_pair scan_codes[] = {
    {SDL_SCANCODE_ESCAPE, 1},     {SDL_SCANCODE_1, 2},           {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},          {SDL_SCANCODE_4, 5},           {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},          {SDL_SCANCODE_7, 8},           {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},         {SDL_SCANCODE_0, 11},          {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},    {SDL_SCANCODE_BACKSPACE, 14},  {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},         {SDL_SCANCODE_W, 17},          {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},         {SDL_SCANCODE_T, 20},          {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},         {SDL_SCANCODE_I, 23},          {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},         {SDL_SCANCODE_LEFTBRACKET, 26}, {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},    {SDL_SCANCODE_LCTRL, 29},      {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},         {SDL_SCANCODE_D, 32},          {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},         {SDL_SCANCODE_H, 35},          {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},         {SDL_SCANCODE_L, 38},          {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40}, {SDL_SCANCODE_GRAVE, 41},     {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43}, {SDL_SCANCODE_Z, 44},          {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},         {SDL_SCANCODE_V, 47},          {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},         {SDL_SCANCODE_M, 50},          {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},    {SDL_SCANCODE_SLASH, 53},      {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55}, {SDL_SCANCODE_LALT, 56},     {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},  {SDL_SCANCODE_F1, 59},         {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},        {SDL_SCANCODE_F4, 62},         {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},        {SDL_SCANCODE_F7, 65},         {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},        {SDL_SCANCODE_F10, 68},        {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70}, {SDL_SCANCODE_KP_7, 71},      {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_KP_9, 73},      {SDL_SCANCODE_KP_MINUS, 74},   {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_KP_5, 76},      {SDL_SCANCODE_KP_6, 77},       {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},      {SDL_SCANCODE_KP_2, 80},       {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82},      {SDL_SCANCODE_KP_PERIOD, 83},  {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},       {SDL_SCANCODE_KP_ENTER, 156},  {SDL_SCANCODE_RCTRL, 157},
    {SDL_SCANCODE_KP_DIVIDE, 181}, {SDL_SCANCODE_RALT, 184},     {SDL_SCANCODE_HOME, 199},
    {SDL_SCANCODE_UP, 200},       {SDL_SCANCODE_PAGEUP, 201},    {SDL_SCANCODE_LEFT, 203},
    {SDL_SCANCODE_RIGHT, 205},    {SDL_SCANCODE_END, 207},       {SDL_SCANCODE_DOWN, 208},
    {SDL_SCANCODE_PAGEDOWN, 209}, {SDL_SCANCODE_INSERT, 210},    {SDL_SCANCODE_DELETE, 211},
};

static int dik_of(SDL_Scancode code)
{
    for (const scan_code_pair& p : scan_codes)
        if (p.sdl == code) return p.dik;
    return 0;
}

static int button_bit(Uint8 sdl_button)
{
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
    }
}

enum present_kind { window_surface_path = 1, software_renderer_path = 2, any_renderer_path = 3 };

static SDL_Window* window = nullptr;
static SDL_Renderer* renderer = nullptr;
static SDL_Texture* texture = nullptr;
static int present_kind_in_use = 0;
static bool renderer_vsync = false;         // the renderer was asked to wait for refreshes
static bool display_paces = false;          // and its presents really take a refresh period

// The window's size and state, and where the frame sits in it.
static int frame_w = 800, frame_h = 600;    // the game's frame (its client area)
static int window_w = 0, window_h = 0;      // the window's client size
static bool full_screen = false;            // asked for (the window manager makes it so)
static frame_placement placement;           // the frame in the window, in window pixels
static frame_placement drawn_placement;     // the frame in the window surface as last drawn
static frame_scaler scaler;
static const surface* last_front = nullptr; // the last presented frame, repainted on an expose
static bool repaint_due = false;            // exposed or resized: show last_front again
static bool bars_due = true;                // the bars must be painted (new surface or size)
static bool return_swallowed = false;       // Return went down with Alt: its release is not the game's
static bool covering_by_hand = false;       // full screen made without a window manager
static SDL_Rect windowed_place = {0, 0, 0, 0}; // where the window was before that
static SDL_Cursor* arrow_cursor = nullptr;
static int pointer_wx = 0, pointer_wy = 0;  // the pointer in window pixels
// Where the pointer is counts only once the window system has said so: until
// then (a window that opens away from the pointer, on a system that tells the
// pointer only when it enters) the game reads it at the frame's centre.
static bool pointer_known = false;
// A switch to or from full screen moves the window under a still pointer, and
// SDL puts the pointer back at its old place relative to the window's corner,
// which may lie in the menu's strip. From the switch until the window has
// settled the game keeps reading the pointer where it was; the pointer is then
// put on that same game pixel, and only a move after that counts.
static bool pointer_held = false;
static int held_x = 0, held_y = 0;          // the game position kept meanwhile
static long long held_until_ns = 0;         // the hold ends with the first pointer news after this
constexpr long long switch_settle_ns = 3000000000LL;  // the longest a window manager takes to switch
constexpr long long size_settle_ns = 200000000LL;     // news after the new size that still belongs to the switch

// Self pacing: refresh k of the schedule falls at pace_base_ns + k / 60 s.
constexpr long long frame_period_ns = 1000000000LL / 60;
static long long pace_base_ns = 0;
static long long pace_frame = 0;
static long long last_present_end_ns = 0;
static int fast_presents = 0, timed_presents = 0;

// The platform's clock starts with the process, so that now_ms stays small
// and the trace reads as time since start.
static const long long clock_base_ns = monotonic_ns();

static long presented_frames = 0;           // for the trace

static bool pointer_left = false;           // the pointer just left (or the window just opened): ask X at once
static long long last_pointer_query_ns = 0;
constexpr long long pointer_query_interval_ns = 2000000;
static int traced_x = -1, traced_y = -1;    // the pointer as the trace last gave it

// Waits for the next refresh of a steady 60 Hz schedule, as a display's
// vertical retrace would: a frame that comes late (say after a 20 ms pause)
// goes out at the refresh after it, never in between.
static void pace_frame_deadline()
{
    long long now = monotonic_ns();
    if (pace_base_ns == 0) {
        pace_base_ns = now;
        pace_frame = 0;
        return;
    }
    long long since = now - pace_base_ns;
    long long next = since * 60 / 1000000000LL + 1;
    while (next * 1000000000LL / 60 <= since) ++next;
    pace_frame = next;
    sleep_until_ns(pace_base_ns + next * 1000000000LL / 60);
}

// The pointer at window pixel (wx, wy), in the frame's coordinates.
static void set_pointer_window(int wx, int wy)
{
    pointer_wx = wx;
    pointer_wy = wy;
    if (pointer_held) {
        if (monotonic_ns() < held_until_ns) return;
        pointer_held = false;
    }
    if (!pointer_known) {
        current_input.mouse_x = frame_w / 2;
        current_input.mouse_y = frame_h / 2;
        return;
    }
    window_to_game(placement, frame_w, frame_h, window_w, window_h, wx, wy, current_input.mouse_x,
                   current_input.mouse_y);
}

// The window system told where the pointer is, in window pixels.
static void pointer_news(int wx, int wy)
{
    pointer_known = true;
    set_pointer_window(wx, wy);
}

// The window's client size changed (or is first known): place the frame anew.
static void set_window_size(int w, int h)
{
    if (w == window_w && h == window_h) return;
    window_w = w;
    window_h = h;
    placement = place_frame(w, h, frame_w, frame_h);
    trace_line("window %d %d", w, h);
    repaint_due = bars_due = true;
    if (pointer_held && window) {
        // The switch has its new size: the pointer goes onto the game pixel it
        // was on (the frame's centre when it was off the frame).
        held_until_ns = monotonic_ns() + size_settle_ns;
        bool on_frame = held_x >= 0 && held_y >= 0 && held_x < frame_w && held_y < frame_h;
        int wx = 0, wy = 0;
        game_to_window(placement, frame_w, frame_h, on_frame ? held_x : frame_w / 2, on_frame ? held_y : frame_h / 2,
                       wx, wy);
        if (pointer_known) {
            SDL_WarpMouseInWindow(window, wx, wy);
            pointer_wx = wx;
            pointer_wy = wy;
        }
        return;
    }
    set_pointer_window(pointer_wx, pointer_wy);
}

// Desktop full screen at the screen's own resolution, and back to the
// window's previous size and place. A window manager does both; on a bare X
// server nobody would, so the window covers the screen itself and goes back
// to the place and size it kept.
static void toggle_full_screen()
{
    full_screen = !full_screen;
    pointer_held = true;
    held_x = current_input.mouse_x;
    held_y = current_input.mouse_y;
    held_until_ns = monotonic_ns() + switch_settle_ns;
    if (full_screen && !window_manager_runs()) {
        SDL_GetWindowPosition(window, &windowed_place.x, &windowed_place.y);
        SDL_GetWindowSize(window, &windowed_place.w, &windowed_place.h);
        SDL_Rect screen;
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &screen) == 0) {
            SDL_SetWindowPosition(window, screen.x, screen.y);
            SDL_SetWindowSize(window, screen.w, screen.h);
            covering_by_hand = true;
        }
    } else if (!full_screen && covering_by_hand) {
        SDL_SetWindowSize(window, windowed_place.w, windowed_place.h);
        SDL_SetWindowPosition(window, windowed_place.x, windowed_place.y);
        covering_by_hand = false;
    } else {
        SDL_SetWindowFullscreen(window, full_screen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    trace_line("fullscreen %s", full_screen ? "on" : "off");
    repaint_due = bars_due = true;
}

// The player's icon (the lighthouse, 64 pixels), built into the program.
extern const unsigned char window_icon_png[];
extern const size_t window_icon_png_size;

// The window carries the player's own icon, for the task bar and the window list.
static void set_window_icon()
{
    decoded_picture icon;
    if (!decode_png(window_icon_png, window_icon_png_size, icon)) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.pixels.get(), icon.width, icon.height, 32,
                                                              icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

static bool open_renderer(bool software, bool vsync, int width, int height)
{
    Uint32 flags = software ? SDL_RENDERER_SOFTWARE : 0;
    if (vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
    renderer = SDL_CreateRenderer(window, -1, flags);
    if (!renderer) return false;
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!texture) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        return false;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    renderer_vsync = vsync && !software;
    return true;
}

static int sdl_init(const window_settings& s)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The window surface goes straight to the X server (shared memory), not
    // through a GL texture that a machine without a GPU renders in software.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const int video_started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (video_started != 0) {
        tell_no_display(SDL_GetError());
        return -1;
    }
    // With no display SDL may fall back to a driver that shows nothing; the
    // reader would then face a player running with no window at all.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        std::fprintf(stderr, "fennrow: no display to open a window on (is DISPLAY set?)\n");
        SDL_Quit();
        return -1;
    }
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
    if (!s.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    frame_w = s.width;
    frame_h = s.height;
    full_screen = !s.windowed;
    window_w = window_h = 0;
    last_front = nullptr;
    repaint_due = false;
    bars_due = true;
    drawn_placement = frame_placement{};
    return_swallowed = false;
    covering_by_hand = false;
    std::string title = sjis_to_utf8(s.title.c_str());
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, s.width, s.height, flags);
    if (!window) {
        SDL_Log("cannot open the window: %s", SDL_GetError());
        SDL_Quit();
        return -1;
    }
    SDL_SetWindowMinimumSize(window, s.width / 2, s.height / 2);
    set_window_icon();
    // A bare X server shows its "X" over a window that names no cursor.
    arrow_cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (arrow_cursor) SDL_SetCursor(arrow_cursor);
    // The window surface costs one copy (or one scaling) per frame and no GPU.
    int path = s.present_path;
    if (path == 0) path = window_surface_path;
    present_kind_in_use = window_surface_path;
    renderer_vsync = false;
    if (path == software_renderer_path && open_renderer(true, false, s.width, s.height))
        present_kind_in_use = software_renderer_path;
    else if (path == any_renderer_path && open_renderer(false, s.vsync, s.width, s.height))
        present_kind_in_use = any_renderer_path;
    // The window surface (shared memory with the X server) is made now, while
    // platform_init's other thread makes the fonts, not at the first frame.
    if (present_kind_in_use == window_surface_path && !SDL_GetWindowSurface(window)) {
        // A window system with no surface of its own (Wayland): SDL's surface
        // through its renderer, else a renderer of ours, else the reader is told.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
        if (!SDL_GetWindowSurface(window)) {
            if (open_renderer(false, s.vsync, s.width, s.height)) {
                present_kind_in_use = any_renderer_path;
            } else if (open_renderer(true, false, s.width, s.height)) {
                present_kind_in_use = software_renderer_path;
            } else {
                std::fprintf(stderr, "fennrow: the window (%s) can show no pictures: %s\n", driver, SDL_GetError());
                SDL_DestroyWindow(window);
                window = nullptr;
                SDL_Quit();
                return -1;
            }
        }
    }
    display_paces = renderer_vsync;
    pace_base_ns = 0;
    fast_presents = timed_presents = 0;
    last_present_end_ns = 0;
    presented_frames = 0;
    window_system_open(window);
    // The window starts with whatever focus the window system gave it.
    SDL_PumpEvents();
    current_input.active = (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    set_window_size(w, h);
    pointer_known = pointer_held = false;
    if (SDL_GetMouseFocus() == window) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        pointer_news(x, y);
    } else {
        set_pointer_window(0, 0);
    }
    pointer_left = true;   // X is asked where the pointer is at the first pump
    last_pointer_query_ns = 0;
    traced_x = traced_y = -1;
    return 0;
}

static void sdl_end()
{
    window_system_close();
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (arrow_cursor) SDL_FreeCursor(arrow_cursor);
    arrow_cursor = nullptr;
    last_front = nullptr;
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    // A sound device left open for the process's end keeps SDL's sound up:
    // quitting it would wait for the device's thread.
    if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    else SDL_Quit();
}

// The trace gets a move line once per pump, or before a button line, when
// the pointer has moved since the last one.
static void trace_pointer_if_moved()
{
    if (!trace_enabled() || !pointer_known || (current_input.mouse_x == traced_x && current_input.mouse_y == traced_y))
        return;
    traced_x = current_input.mouse_x;
    traced_y = current_input.mouse_y;
    trace_line("input move %d %d", traced_x, traced_y);
}

static void close_request()
{
    current_input.close = true;
    trace_line("input close");
    trace_line("close");
}

static void take_key(SDL_Scancode code, bool down)
{
    int dik = dik_of(code);
    if (!dik) return;
    input_key(dik, down);
    trace_line("input %s %d", down ? "keydown" : "keyup", dik);
}

static void take_button(const SDL_MouseButtonEvent& b)
{
    static const char* const names[] = {"", "", " right", "", " middle"};
    int bit = button_bit(b.button);
    if (!bit) return;
    bool down = b.type == SDL_MOUSEBUTTONDOWN;
    pointer_news(b.x, b.y);
    trace_pointer_if_moved();
    input_button(bit, down);
    trace_line("input %s%s", down ? "press" : "release", names[bit]);
}

static void take_wheel(const SDL_MouseWheelEvent& w)
{
    int steps = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -w.y : w.y;
    if (!steps) return;
    input_wheel(steps);
    trace_line("input wheel %d", steps);
}

// Applies one event to the input state; false for events the game never sees.
static bool take_event(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT: close_request(); return true;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: close_request(); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            current_input.active = true;
            trace_line("input focus on");
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            current_input.active = false;
            trace_line("input focus off");
            break;
        case SDL_WINDOWEVENT_LEAVE: pointer_left = true; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: set_window_size(e.window.data1, e.window.data2); break;
        case SDL_WINDOWEVENT_EXPOSED: repaint_due = true; break;
        default: break;
        }
        return true;
    case SDL_KEYDOWN:
        // Without a window manager nobody else turns Alt+F4 into a close.
        if (e.key.keysym.scancode == SDL_SCANCODE_F4 && (e.key.keysym.mod & KMOD_ALT)) close_request();
        // F11 and Alt+Return belong to the window: the game never sees them.
        if (e.key.keysym.scancode == SDL_SCANCODE_F11 ||
            (e.key.keysym.scancode == SDL_SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT))) {
            // Only a press of Return made with Alt held is the switch's, and so
            // its release; a Return the game already holds (Alt pressed while
            // it repeats) is released to the game.
            if (e.key.repeat) return true;
            if (e.key.keysym.scancode == SDL_SCANCODE_RETURN) return_swallowed = true;
            toggle_full_screen();
            return true;
        }
        if (!e.key.repeat) take_key(e.key.keysym.scancode, true);
        return true;
    case SDL_KEYUP:
        if (e.key.keysym.scancode == SDL_SCANCODE_F11) return true;
        if (e.key.keysym.scancode == SDL_SCANCODE_RETURN && return_swallowed) {
            return_swallowed = false;
            return true;
        }
        take_key(e.key.keysym.scancode, false);
        return true;
    case SDL_MOUSEMOTION: pointer_news(e.motion.x, e.motion.y); return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: take_button(e.button); return true;
    case SDL_MOUSEWHEEL: take_wheel(e.wheel); return true;
    default: return false;
    }
}

// SDL sends no motion while the pointer is outside the window, and the one
// it sends on leaving is clamped to the edge, which would put a pointer gone
// off the left side into the menu's strip. There the window system is asked
// where the pointer really is, in client pixels (negative, or beyond the
// client size), and that is taken into the frame's coordinates. Inside, the
// motion events are exact.
static void follow_pointer_outside(long long now_ns)
{
    if (!window_system_tells_pointer() || SDL_GetMouseFocus() == window) return;
    if (!pointer_left && now_ns - last_pointer_query_ns < pointer_query_interval_ns) return;
    pointer_left = false;
    last_pointer_query_ns = now_ns;
    int x = 0, y = 0;
    if (!pointer_in_window(x, y)) return;
    pointer_news(x, y);
}

// Shows a frame in the window at the current scale: the frame centred in the
// window surface, black bars around it (painted only when the surface or the
// placement is new), and only what changed sent to the window system.
static void show_in_window_surface(const surface& front)
{
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target) {
        static bool told = false;
        if (!told) std::fprintf(stderr, "fennrow: the window shows nothing: %s\n", SDL_GetError());
        told = true;
        return;
    }
    frame_placement p = place_frame(target->w, target->h, front.width, front.height);
    if (p.x != drawn_placement.x || p.y != drawn_placement.y || p.width != drawn_placement.width ||
        p.height != drawn_placement.height)
        bars_due = true;
    drawn_placement = p;
    Uint32 format = target->format->format;
    if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
        if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
        auto* dst = static_cast<uint32_t*>(target->pixels);
        int dst_stride = target->pitch / 4;
        if (bars_due) fill_bars(dst, dst_stride, target->w, target->h, p);
        scale_frame(scaler, front.pixels, front.stride, front.width, front.height, dst, dst_stride, p);
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    } else {
        // An unusual visual: SDL converts (and scales by repeating pixels).
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(front.pixels, front.width, front.height, 32,
                                                                 front.stride * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!source) return;
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        if (bars_due) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        SDL_Rect to = {p.x, p.y, p.width, p.height};
        SDL_BlitScaled(source, nullptr, target, &to);
        SDL_FreeSurface(source);
    }
    if (bars_due) {
        SDL_UpdateWindowSurface(window);
        bars_due = false;
    } else {
        SDL_Rect changed = {p.x, p.y, p.width, p.height};
        SDL_UpdateWindowSurfaceRects(window, &changed, 1);
    }
}

static void show_with_renderer(const surface& front)
{
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) return;
    frame_placement p = place_frame(w, h, front.width, front.height);
    SDL_UpdateTexture(texture, nullptr, front.pixels, front.stride * 4);
    SDL_SetTextureScaleMode(texture, p.factor ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_Rect to = {p.x, p.y, p.width, p.height};
    SDL_RenderCopy(renderer, texture, nullptr, &to);
    SDL_RenderPresent(renderer);
}

static void show_frame(const surface& front)
{
    if (present_kind_in_use == window_surface_path) show_in_window_surface(front);
    else show_with_renderer(front);
}

// An expose or a new size: the last presented frame again at the current
// scale. It is no new frame: nothing is paced, counted or traced.
void repaint_if_due()
{
    if (!repaint_due) return;
    repaint_due = false;
    if (!window || !last_front) return;
    bars_due = true;
    show_frame(*last_front);
}

// The loader pumps messages after every character of a script: asking the
// window system more often than every quarter millisecond only costs time.
constexpr long long pump_interval_ns = 250000;

static bool rested = false;                 // the last rest slept: the pump after it always looks
static int rest_events = 0;                 // events the rest took, counted by that pump

static int sdl_pump()
{
    static long long last_pump_ns = 0;
    long long now = coarse_monotonic_ns();
    int events = rest_events;
    rest_events = 0;
    bool after_rest = rested;
    rested = false;
    if (!after_rest && now - last_pump_ns < pump_interval_ns) return events;
    last_pump_ns = now;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (take_event(e)) ++events;
    follow_pointer_outside(now);
    trace_pointer_if_moved();
    repaint_if_due();
    return events;
}

// A renderer asked for vsync may still return at once (no real display);
// after a few back-to-back frames, decide whether to pace ourselves.
static void judge_display_pacing(long long start_ns, long long end_ns)
{
    if (!renderer_vsync || timed_presents >= 30) return;
    if (last_present_end_ns && start_ns - last_present_end_ns < 2000000) {
        ++timed_presents;
        if (end_ns - last_present_end_ns < frame_period_ns / 2) ++fast_presents;
        if (timed_presents == 30) display_paces = fast_presents < 10;
    }
}

static void sdl_present(const surface& front, bool vsync)
{
    if (!window) return;
    if (vsync && !display_paces) pace_frame_deadline();
    if (!frame_may_begin()) return;   // the end signal came: no frame after it
    long long start = monotonic_ns();
    last_front = &front;
    repaint_due = false;
    show_frame(front);
    long long end = monotonic_ns();
    judge_display_pacing(start, end);
    last_present_end_ns = end;
    trace_line("frame %ld", ++presented_frames);
}

static long long sdl_clock_us() { return (monotonic_ns() - clock_base_ns) / 1000; }

// A game waiting for the reader sleeps until the window system or the end
// signal has something for it: a click wakes it at once, and the wait costs
// nothing. A timed pause sleeps until the clock's next millisecond, the
// first moment its end can come. The trace notes where a run of rests begins.
static void sdl_rest(poll_kind kind)
{
    static poll_kind resting = poll_kind::working;
    if (kind != resting && kind != poll_kind::working)
        trace_line("rest %s", kind == poll_kind::reader_wait ? "input" : "clock");
    resting = kind;
    if (kind == poll_kind::working) return;
    rested = true;
    if (kind == poll_kind::reader_wait) {
        if (wait_for_window_or_signal()) return;
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, reader_rest_ms) && take_event(e)) ++rest_events;
        return;
    }
    long long since_start = monotonic_ns() - clock_base_ns;
    sleep_until_ns(clock_base_ns + (since_start / 1000000 + 1) * 1000000);
}

static void sdl_set_title(const char* sjis_title)
{
    if (window) SDL_SetWindowTitle(window, sjis_to_utf8(sjis_title).c_str());
}

// The window leaves the screen the moment the game ends; closing the sound
// device (which lets its last buffers play out) and the rest follow unseen.
static void sdl_hide()
{
    if (window) SDL_HideWindow(window);
}

const backend sdl_backend = {
    sdl_init, sdl_end, sdl_pump, sdl_present, sdl_clock_us, sdl_rest, sdl_set_title, sdl_hide,
};
