// A bare program on the platform, no game: opens the window, then reports on
// stdout what the platform sees (presses, keys, close requests) so that the
// window tests can drive it as a player would. --idle presents one frame and
// then only polls, for measuring what a waiting game costs.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

// "Fennrow プローブ" in Shift-JIS.
constexpr const char* probe_title = "Fennrow \x83\x76\x83\x8d\x81\x5b\x83\x75";

static void say(const char* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int main(int argc, char** argv)
{
    bool idle = argc > 1 && std::strcmp(argv[1], "--idle") == 0;
    set_screen_mode(800, 600, 32, 60);
    set_windowed(1);
    set_window_title(probe_title);
    set_close_box_ends_program(0);
    if (platform_init() != 0) return 1;
    draw_box(0, 0, 800, 600, rgb(32, 48, 80), 1);
    draw_text(40, 40, rgb(255, 255, 255), "Fennrow \x83\x76\x83\x8d\x81\x5b\x83\x75");
    flip();
    say("ready");

    if (idle) {
        while (process_messages() == 0) {
        }
        platform_end();
        return 0;
    }

    int buttons_before = 0;
    bool keys_before[256] = {};
    char line[64];
    while (process_messages() == 0) {
        int buttons = mouse_buttons();
        if ((buttons & 1) && !(buttons_before & 1)) {
            int x = 0, y = 0;
            mouse_position(&x, &y);
            std::snprintf(line, sizeof line, "press %d %d", x, y);
            say(line);
        }
        buttons_before = buttons;
        for (int code = 1; code < 256; ++code) {
            bool down = key_down(code) != 0;
            if (down && !keys_before[code]) {
                std::snprintf(line, sizeof line, "key %d", code);
                say(line);
            }
            keys_before[code] = down;
        }
        if (close_requested(1)) say("close");
        flip();
    }
    platform_end();
    return 0;
}
