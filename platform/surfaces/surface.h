// Surfaces, the handle table and the blend state shared by the drawing, text
// and backend files of the platform. Not for the game: it sees platform.h only.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

// One pixel is 0xAARRGGBB in a uint32_t (bytes B, G, R, A in memory), the
// order SDL presents without conversion.
struct surface {
    int width = 0, height = 0;
    int stride = 0;                 // pixels per storage row
    uint32_t* pixels = nullptr;     // first pixel; may point into another surface's storage
    bool has_alpha = false;         // false: alpha reads as 255 and is kept at 255 when drawn into
    bool drawable = false;          // screens and the two buffers may be draw targets
    std::shared_ptr<uint32_t[]> storage; // shared with derived images
};

struct draw_state {
    int blend_mode = 0;             // 0 none, 1 alpha, 17 premultiplied alpha
    int blend_strength = 255;       // 0..255
    int bright_r = 255, bright_g = 255, bright_b = 255;
    uint32_t key_colour = 0x000000; // 0x00RRGGBB
    int target = -2;                // current draw target handle
};

extern draw_state current_draw;

// The surface behind a handle (images, screens, -2 back buffer, -4 front buffer), or null.
surface* find_surface(int handle);
// How many times find_surface was called. Every drawing, grab, picture load
// and flip calls it, so process_messages tells a game that drew since its
// last poll from one that only read input by this count.
extern unsigned long surface_lookups;
// A new image that takes over width x height pixels made elsewhere (a
// decoded picture, 0xAARRGGBB rows top first) without copying them; handle or -1.
int adopt_image(int width, int height, bool has_alpha, std::unique_ptr<uint32_t[]> pixels);
// Makes the back and front buffers (opaque, black); frees every other surface first.
void create_frame_buffers(int width, int height);
// Frees every surface, the two buffers included.
void free_all_surfaces();
// (delete_surface is declared in platform/handles.h.)


// Draws a w x h block of source pixels at (x, y) on dst under the current blend
// mode, strength and brightness, clipped to dst. trans = 0 treats the source as
// opaque; trans = 1 honours its alpha (has_alpha) or the key colour (otherwise).
// Every drawing path (images, text glyphs, boxes) ends here, so rounding is the
// same everywhere.
void blend_block(surface& dst, int x, int y, const uint32_t* src, int src_stride,
                 int w, int h, bool src_has_alpha, bool trans);
