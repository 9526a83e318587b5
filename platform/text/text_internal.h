// The text renderer's start-up and teardown as platform_init and platform_end
// call them, and its glyph images, exposed so that tests can inspect what a
// character looks like before it is blended anywhere.
#pragma once
#include <cstdint>
#include <vector>

// Starts FreeType and finds the Japanese Gothic face; 0, or -1 after one line
// on stderr naming the package to install.
int text_init();
// Frees every font, face and FreeType itself; the default font settings go
// back to their start values (size 16, type 0, normal weight).
void text_end(bool release_fontconfig = true);   // false: fontconfig stays up for other users in the process

// One character of a font in one colour, ready for blend_block: 0xAARRGGBB
// pixels, premultiplied or straight as the font was made.
struct glyph_image {
    int left = 0, top = 0;           // top-left offset from the pen at the top of the text cell (the edge may make these -1)
    int width = 0, height = 0;       // 0 x 0 for a blank such as a space
    int advance = 0;                 // pen advance in 1/64 pixels
    std::vector<uint32_t> pixels;    // width x height, rows top to bottom
};

// The cached image of ch in a font handle with a body colour and an edge
// colour (0x00RRGGBB; the edge only shows in type 35), or null for an unknown
// font handle. The pointer stays valid until the next text call.
const glyph_image* text_glyph_image(int font, char32_t ch, uint32_t colour, uint32_t edge_colour);
