// X helpers for the window tests: find a top-level window by its caption,
// read the caption, ask it to close as a window manager would, and take a
// picture of it. Window ids are X ids; 0 means none.
#pragma once
#include <string>
#include <vector>

// The first window whose UTF-8 caption (or legacy name) equals name and that
// is on the screen (mapped), waiting up to timeout_ms for it; 0 when none (a
// window made but never mapped included), said on stderr. Every start of a
// window test goes through it, so that none waits on a window for ever.
unsigned long x_find_window(const std::string& name, int timeout_ms = 5000);
// The window's UTF-8 caption (_NET_WM_NAME), or "" when it has none.
std::string x_window_name(unsigned long window);
// Sends WM_DELETE_WINDOW through WM_PROTOCOLS, as a window manager's close does.
bool x_send_close(unsigned long window);
// The window's top-left corner in root-window pixels; false when it is gone.
bool x_window_origin(unsigned long window, int& x, int& y);
// The window's client size; false when it is gone.
bool x_window_size(unsigned long window, int& width, int& height);
// Waits up to timeout_ms until the window's client size is width x height.
bool x_wait_window_size(unsigned long window, int width, int height, int timeout_ms = 5000);
// The default screen's size in pixels; false without a display.
bool x_screen_size(int& width, int& height);
// Moves the pointer to the screen's bottom-right corner, away from where a new
// window opens: a pointer left at the left edge by an earlier test would open
// the next game's menu at its first glyph.
void x_park_pointer();
// True when a window manager runs on the default screen (it names itself on the root window).
bool x_window_manager_running();
// Covers the window with a white one of its size for hold_ms, then takes
// that away: the window must then repaint what was under it.
bool x_cover_window(unsigned long window, int hold_ms);
// True while the window exists on the server.
bool x_window_exists(unsigned long window);
// The window's icon (_NET_WM_ICON) as 0xAARRGGBB pixels; width and height set, empty when it has none.
std::vector<unsigned int> x_window_icon(unsigned long window, int& width, int& height);
// The window's pixels as packed RGB rows; width and height set, empty on failure.
std::vector<unsigned char> x_screenshot_rgb(unsigned long window, int& width, int& height);

// The real player started in a working folder, killed when it goes out of scope.
struct player_process {
    int pid = -1;
    std::vector<std::string> environment;  // "NAME=VALUE" set, or "NAME" unset, for the player only
    std::string stderr_path;               // the player's stderr goes there when not empty
    bool start(const std::string& dir, const std::string& trace = "");   // forks and runs the player in dir (with --trace)
    int wait_exit(int timeout_ms);         // exit code once it ends by itself, or -1 after timeout_ms
    ~player_process();
};
