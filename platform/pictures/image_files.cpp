// Picture files: load_image reads the game's PNG, JPEG and BMP pictures into
// image surfaces (picture_decode.cpp decodes them); save_screen writes a
// rectangle of the draw target as a 24-bit BMP without ever leaving a
// half-written file behind.
#include "platform/files/file_read.h"
#include "platform/system/end_signal.h"
#include "platform/system/handles.h"
#include "platform/pictures/picture_decode.h"
#include "platform/platform.h"
#include "platform/surfaces/surface.h"
#include "platform/system/prefetch.h"
#include "platform/system/trace.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The picture in the file at path, decoded. A file larger than its header
// needs is read in two steps: the header first, so that a file too large to
// be a picture we can use costs no more than that.
bool read_picture_file(const char* path, decoded_picture& pic, bool follow_links)
{
    std::vector<unsigned char> bytes;
    long long size = 0;
    if (read_file_start(path, picture_header_bytes, bytes, &size, follow_links) != file_read::ok) return false;
    if (size > static_cast<long long>(bytes.size())) {
        if (!picture_header_fits(bytes.data(), bytes.size())) return false;
        if (read_regular_file(path, most_picture_file_bytes, bytes, follow_links) != file_read::ok) return false;
    }
    return decode_picture(bytes.data(), bytes.size(), pic);
}

// The picture in the file at path as a new image, or -1; decoded already
// when the start-up worker was asked for it (a picture read without links
// never was: the worker reads the story's pictures).
static int load_picture_file(const char* path, bool follow_links)
{
    decoded_picture pic;
    bool decoded = false;
    if (!follow_links || !take_prefetched_picture(path, pic, decoded)) decoded = read_picture_file(path, pic, follow_links);
    if (!decoded) return -1;
    // The decoded pixels become the image as they are: no copy, no second set of pages.
    int handle = adopt_image(pic.width, pic.height, pic.has_alpha, std::move(pic.pixels));
    if (handle != -1) ++surface_lookups;   // a picture made is work, as a drawing is, for process_messages' rests
    return handle;
}

int load_image(const char* path, int flags)
{
    int handle = -1;
    try {
        // A game that is ending starts no load: its next poll ends it.
        if (!end_signal_came()) handle = load_picture_file(path, !(flags & open_no_links));
    } catch (...) {
        // Making the image ran out of memory: the picture is not loaded.
        handle = -1;
    }
    if (trace_enabled()) trace_line("load_image %s %d", path ? path : "", handle);
    return handle;
}

// ---- saving -------------------------------------------------------------------

static void put_u16(std::string& s, unsigned v) { s += char(v & 255), s += char(v >> 8 & 255); }
static void put_u32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s += char(v >> (8 * i) & 255);
}

// The rectangle as a 24-bit bottom-up BMP, or empty when it leaves the target.
static std::string bmp_bytes(const surface& t, int x1, int y1, int x2, int y2)
{
    if (x1 < 0 || y1 < 0 || x2 > t.width || y2 > t.height || x1 >= x2 || y1 >= y2) return {};
    const uint32_t w = uint32_t(x2 - x1), h = uint32_t(y2 - y1);
    const uint32_t row_bytes = (w * 3 + 3) / 4 * 4, data = row_bytes * h;
    std::string s;
    s.reserve(54 + data);
    s += "BM";
    put_u32(s, 54 + data);
    put_u32(s, 0);
    put_u32(s, 54);
    put_u32(s, 40);
    put_u32(s, w);
    put_u32(s, h);
    put_u16(s, 1);
    put_u16(s, 24);
    put_u32(s, 0);
    put_u32(s, data);
    put_u32(s, 2835);   // 72 dots per inch
    put_u32(s, 2835);
    put_u32(s, 0);
    put_u32(s, 0);
    for (uint32_t row = 0; row < h; ++row) {
        const uint32_t* p = t.pixels + long(y2 - 1 - int(row)) * t.stride + x1;
        for (uint32_t x = 0; x < w; ++x) s += char(p[x] & 255), s += char(p[x] >> 8 & 255), s += char(p[x] >> 16 & 255);
        s.append(row_bytes - w * 3, '\0');
    }
    return s;
}

int save_screen(int x1, int y1, int x2, int y2, const char* path, int type, int quality, int param1, int param2)
{
    (void)quality, (void)param1, (void)param2;
    int result = -1;
    surface* t = find_surface(current_draw.target);
    if (t && path && *path && type == 0) {
        try {
            std::string bytes = bmp_bytes(*t, x1, y1, x2, y2);
            // Through the saved games' own write: flushed to disk before a
            // slot's commit, and counted by the headless twin's write faults.
            if (!bytes.empty() && file_write(path, bytes.data(), static_cast<long>(bytes.size())) == 0) result = 0;
        } catch (...) {
            result = -1;   // no memory for the file's bytes: nothing is written
        }
    }
    if (trace_enabled()) trace_line("save_screen %s %d", path ? path : "", result);
    return result;
}
