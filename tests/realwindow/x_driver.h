// X helpers for the window tests: find a top-level window by its caption,
// read the caption, ask it to close as a window manager would, and take a
// picture of it. Window ids are X ids; 0 means none.
#pragma once
#include <string>
#include <vector>

// The first window whose UTF-8 caption (or legacy name) equals name, waiting
// up to timeout_ms for it to appear; 0 when none.
unsigned long x_find_window(const std::string& name, int timeout_ms = 5000);
// The window's UTF-8 caption (_NET_WM_NAME), or "" when it has none.
std::string x_window_name(unsigned long window);
// Sends WM_DELETE_WINDOW through WM_PROTOCOLS, as a window manager's close does.
bool x_send_close(unsigned long window);
// The window's top-left corner in root-window pixels; false when it is gone.
bool x_window_origin(unsigned long window, int& x, int& y);
// True while the window exists on the server.
bool x_window_exists(unsigned long window);
// The window's pixels as packed RGB rows; width and height set, empty on failure.
std::vector<unsigned char> x_screenshot_rgb(unsigned long window, int& width, int& height);

// The real player started in a working folder, killed when it goes out of scope.
struct player_process {
    int pid = -1;
    bool start(const std::string& dir);    // forks and runs the player in dir
    int wait_exit(int timeout_ms);         // exit code once it ends by itself, or -1 after timeout_ms
    ~player_process();
};
