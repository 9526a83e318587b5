// F12: the frame last shown, at the game's own 800 x 600 (not the scaled
// window), as a PNG in the reader's pictures folder, named by date and time.
// Nothing is drawn on the game; a picture that cannot be written is one line
// on stderr.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/files/file_system.h"
#include "platform/platform.h"
#include "platform/system/system_calls.h"
#include "platform/system/trace.h"

static std::string pictures_folder() { return reader_pictures_folder() + "/Fennrow"; }

// Makes the folder and the ones above it; 0, or -1 with errno set.
static int make_folders(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (!make_folder(part.c_str())) return -1;
        if (slash == std::string::npos) return 0;
    }
}

int save_frame_picture(void)
{
    std::string folder = pictures_folder();
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    int result = -1;
    std::string path;
    if (make_folders(folder) != 0) {
        std::fprintf(stderr, "fennrow: screenshot not written: %s: %s\n", folder.c_str(), std::strerror(errno));
    } else if (headless_read_pixels(front_buffer, pixels, &width, &height) == 0) {
        date_time_value t = {};
        date_time(&t);
        char name[64];
        std::snprintf(name, sizeof name, "/fennrow-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
                      t.minute, t.second);
        // Two pictures in the same second keep apart: -2, -3, ...
        path = folder + name + ".png";
        for (int n = 2; path_exists(path.c_str()) && n < 1000; n++) path = folder + name + "-" + std::to_string(n) + ".png";
        result = headless_write_png(path.c_str(), pixels.data(), width, height, width);
        if (result != 0) std::fprintf(stderr, "fennrow: screenshot not written: %s\n", path.c_str());
    }
    trace_line("screenshot %s %d", path.c_str(), result);
    return result;
}
