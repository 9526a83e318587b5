// For the window tests run from a script (the Windows player under Wine):
//
//   x_window compare CAPTION FRAME.png
//     compares the pixels of the window with the given caption with a frame
//     the headless twin wrote, pixel for pixel; prints how many differ and
//     exits 0 when none does, 1 when some do or the sizes differ.
//   x_window close CAPTION
//     asks the window to close as a window manager's close box does.
//
// Exits 2 when the window, or the frame, cannot be found or read.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pictures/picture_decode.h"
#include "tests/realwindow/x_driver.h"

static int compare(const char* caption, const char* frame_path)
{
    unsigned long window = x_find_window(caption);
    if (!window) return 2;
    decoded_picture frame;
    if (!read_picture_file(frame_path, frame)) {
        std::fprintf(stderr, "x_window: cannot read %s\n", frame_path);
        return 2;
    }
    int width = 0, height = 0;
    std::vector<unsigned char> rgb = x_screenshot_rgb(window, width, height);
    if (rgb.empty()) {
        std::fprintf(stderr, "x_window: cannot take the window's picture\n");
        return 2;
    }
    if (width != frame.width || height != frame.height) {
        std::printf("window %dx%d, frame %dx%d\n", width, height, frame.width, frame.height);
        return 1;
    }
    long differing = 0;
    for (int i = 0; i < width * height; ++i) {
        const unsigned int p = frame.pixels[size_t(i)];
        const unsigned char* w = &rgb[size_t(i) * 3];
        differing += w[0] != ((p >> 16) & 0xff) || w[1] != ((p >> 8) & 0xff) || w[2] != (p & 0xff);
    }
    std::printf("%ld pixels differ\n", differing);
    return differing == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "compare" && argc == 4) return compare(argv[2], argv[3]);
    if (command == "close" && argc == 3) {
        unsigned long window = x_find_window(argv[2]);
        return window && x_send_close(window) ? 0 : 2;
    }
    std::fprintf(stderr, "usage: x_window compare CAPTION FRAME.png | x_window close CAPTION\n");
    return 2;
}
