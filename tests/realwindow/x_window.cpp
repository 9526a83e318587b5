// For the window tests run from a script (the Windows player under Wine):
// compares the pixels of the window with the given caption with a frame the
// headless twin wrote, pixel for pixel.
//
//   window_picture CAPTION FRAME.png
//
// Prints how many pixels differ and exits 0 when none does, 1 when some do
// or the window and the frame differ in size, 2 when either cannot be read.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pictures/picture_decode.h"
#include "tests/realwindow/x_driver.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_picture CAPTION FRAME.png\n");
        return 2;
    }
    unsigned long window = x_find_window(argv[1]);
    if (!window) return 2;
    decoded_picture frame;
    if (!read_picture_file(argv[2], frame)) {
        std::fprintf(stderr, "window_picture: cannot read %s\n", argv[2]);
        return 2;
    }
    int width = 0, height = 0;
    std::vector<unsigned char> rgb = x_screenshot_rgb(window, width, height);
    if (rgb.empty()) {
        std::fprintf(stderr, "window_picture: cannot take the window's picture\n");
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
