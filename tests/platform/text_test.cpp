// The text renderer: each font type's look on a transparent screen, where a
// character lands, premultiplied glyphs, the glyph cache, font handles and
// the trace line of every text drawn.
#include "platform/system/handles.h"
#include "platform/platform.h"
#include "platform/surfaces/surface.h"
#include "platform/text/text_internal.h"
#include "platform/system/trace.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Draws short Shift-JIS texts with known fonts onto a small screen and judges the renderer by the
// pixels read back. The fixture starts the text system and makes that screen the draw target
// before each test, then takes both down again. Tests that draw more than once clear the target in
// between, so that ink from one drawing is not counted in the next. Where position does not
// matter, some tests read a glyph's own image and advance instead of the screen.
const std::string gothic_face = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";   // ＭＳ ゴシック
// Written as byte escapes, so the renderer gets these exact Shift-JIS bytes whatever encoding the
// source file is read in.
const std::string kan = "\x8A\xBF";   // 漢, a full-width kanji with many strokes

uint32_t alpha_of(uint32_t p) { return p >> 24; }
uint32_t red_of(uint32_t p) { return (p >> 16) & 0xFF; }
uint32_t green_of(uint32_t p) { return (p >> 8) & 0xFF; }
uint32_t blue_of(uint32_t p) { return p & 0xFF; }

struct ink_box {
    // The box starts inside out, so the first inked pixel sets all four sides: a single pixel at
    // (5, 7) gives 5, 7, 6, 8, one wide and one high.
    int x1 = 1 << 20, y1 = 1 << 20, x2 = -1, y2 = -1;   // x2, y2 exclusive; x2 < 0 when nothing is drawn
};

class text : public ::testing::Test {
protected:
    int screen = -1;

    // A failed ASSERT here skips the test body, but TearDown still runs. The 100 x 100 size is
    // also written into ink() and the tests that index pixels as y * 100 + x, so change them
    // together.
    void SetUp() override
    {
        ASSERT_EQ(text_init(), 0) << "a Japanese Gothic font is needed";
        create_frame_buffers(800, 600);
        screen = make_screen(100, 100, 1);
        ASSERT_NE(screen, -1);
        ASSERT_EQ(set_draw_target(screen), 0);
        set_blend(0, 255);   // glyph pixels land as they are, so the test sees the glyph itself
        set_bright(255, 255, 255);
    }
    void TearDown() override
    {
        // Closes the trace also when a test stopped at a failed ASSERT before its own trace_close.
        trace_close();
        set_blend(0, 255);
        text_end();
        free_all_surfaces();
    }
    std::vector<uint32_t> pixels()
    {
        surface* s = find_surface(screen);
        std::vector<uint32_t> out;
        // Rows are copied one at a time because the stride may be larger than the width. The
        // result is packed, so pixel (x, y) is at y * width + x.
        for (int y = 0; y < s->height; ++y) out.insert(out.end(), s->pixels + y * s->stride, s->pixels + y * s->stride + s->width);
        return out;
    }
    ink_box ink()
    {
        ink_box box;
        std::vector<uint32_t> p = pixels();
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (alpha_of(p[y * 100 + x])) {
                    box.x1 = std::min(box.x1, x);
                    box.y1 = std::min(box.y1, y);
                    box.x2 = std::max(box.x2, x + 1);
                    box.y2 = std::max(box.y2, y + 1);
                }
        return box;
    }
};

// What a white glyph looks like on a transparent screen, per type.
struct look_case {
    int type;
    bool has_full_white;
    bool has_dark_edge;     // near-black pixels with some alpha around the body
    bool only_on_or_off;    // every pixel fully opaque or fully transparent
};

TEST_F(text, each_type_has_its_look)
{
    const look_case cases[] = {
        {35, true, true, false},
        {34, true, false, false},
        {0, true, false, true},
    };
    for (const auto& c : cases) {
        clear_target();
        int font = create_font(gothic_face.c_str(), 27, 5, c.type, 128, 1, 0, -1);
        ASSERT_NE(font, -1);
        ASSERT_EQ(draw_text_font(10, 10, rgb(255, 255, 255), font, "%s", kan.c_str()), 0);
        // The first, second and fourth flags of this look are found by search: full_white, dark
        // and grey turn true at one matching pixel, while on_or_off starts true and falls at the
        // first partial alpha.
        bool full_white = false, dark = false, on_or_off = true, grey = false;
        for (uint32_t p : pixels()) {
            uint32_t a = alpha_of(p);
            if (p == 0xFFFFFFFF) full_white = true;
            // The alpha test comes first because a fully transparent pixel may hold black without
            // being an edge.
            if (a > 0 && red_of(p) < 64 && green_of(p) < 64 && blue_of(p) < 64) dark = true;
            if (a > 0 && red_of(p) < 250) grey = true;
            if (a != 0 && a != 255) on_or_off = false;
        }
        EXPECT_EQ(full_white, c.has_full_white) << "type " << c.type;
        EXPECT_EQ(dark, c.has_dark_edge) << "type " << c.type;
        // Without premultiplying, coverage is held in alpha alone: a half-covered white pixel is
        // 0x80FFFFFF, not 0x80808080. The edged type is left out, since its body blends into a
        // dark edge and greys are expected there.
        if (!c.has_dark_edge) {
            EXPECT_FALSE(grey) << "type " << c.type << ": straight white glyph pixels stay white";
        }
        EXPECT_EQ(on_or_off, c.only_on_or_off) << "type " << c.type;
        delete_font(font);
    }
}

TEST_F(text, edged_text_takes_the_given_edge_colour)
{
    // draw_text_edged takes no font handle, so type and size have to be set on the default font.
    set_default_font_type(35);
    set_default_font_size(24);
    ASSERT_EQ(draw_text_edged(10, 10, kan.c_str(), rgb(255, 255, 255), rgb(255, 0, 0)), 0);
    bool red_edge = false;
    // Low green tells the red edge from the white body, whose red is just as high; the alpha limit
    // leaves out faint fringe pixels.
    for (uint32_t p : pixels())
        if (alpha_of(p) > 128 && red_of(p) > 200 && green_of(p) < 50) red_edge = true;
    EXPECT_TRUE(red_edge);
}

TEST_F(text, premultiplied_glyphs_keep_colour_within_alpha)
{
    set_font_premultiplied_alpha(1);
    for (int type : {0, 34, 35}) {
        int font = create_font(nullptr, 27, 5, type, 128, 1, 0, -1);
        ASSERT_NE(font, -1);
        // Both colours have a channel near 255, so an unmultiplied pixel shows up: at alpha 128 a
        // red of 250 must have come down to about 125, and a plain 250 would break the limit.
        const glyph_image* g = text_glyph_image(font, U'漢', rgb(250, 180, 90), rgb(40, 60, 255));
        ASSERT_NE(g, nullptr);
        // Counts partly covered pixels. Without them the limits above would hold trivially, as a
        // channel cannot exceed an alpha of 255.
        int partial = 0;
        for (uint32_t p : g->pixels) {
            uint32_t a = alpha_of(p);
            EXPECT_LE(red_of(p), a);
            EXPECT_LE(green_of(p), a);
            EXPECT_LE(blue_of(p), a);
            if (a > 0 && a < 255) ++partial;
        }
        if (type != 0) {
            EXPECT_GT(partial, 0) << "type " << type << " should be antialiased";
        }
        delete_font(font);
    }
}

// A character drawn at (x, y) stays inside its em cell (plus the 1-pixel edge).
struct cell_case {
    const char* name;
    std::string text;
    int size, type, x, y;
    int cell_width;         // em for full width, half an em for half width
};

TEST_F(text, characters_land_in_their_cell)
{
    const cell_case cases[] = {
        {"kanji plain", kan, 24, 0, 20, 15, 24},
        {"kanji antialiased", kan, 27, 34, 3, 40, 27},
        {"kanji edged", kan, 27, 35, 30, 30, 27},
        {"half-width letter", "W", 24, 34, 20, 15, 12},
        {"half-width katakana", "\xB1", 24, 34, 20, 15, 12},
        {"low kana", "\x82\xE6", 16, 34, 50, 60, 16},   // よ
    };
    for (const auto& c : cases) {
        clear_target();
        int font = create_font(nullptr, c.size, 5, c.type, 128, 1, 0, -1);
        ASSERT_EQ(draw_text_font(c.x, c.y, rgb(255, 255, 255), font, "%s", c.text.c_str()), 0);
        ink_box box = ink();
        // For the edged kanji at (30, 30) with a 27-pixel cell, ink may run from 29 up to, but not
        // including, 58 in both directions.
        int edge = c.type == 35 ? 1 : 0;
        // With nothing drawn x2 is still -1, and the checks below would only compare the starting
        // values.
        ASSERT_GT(box.x2, 0) << c.name;
        EXPECT_GE(box.x1, c.x - edge) << c.name;
        EXPECT_GE(box.y1, c.y - edge) << c.name;
        EXPECT_LE(box.x2, c.x + c.cell_width + edge) << c.name;
        EXPECT_LE(box.y2, c.y + c.size + edge) << c.name;
        // Not huddled in a corner: the ink covers a fair part of the cell.
        EXPECT_GE(box.x2 - box.x1, c.cell_width / 3) << c.name;
        EXPECT_GE(box.y2 - box.y1, c.size / 3) << c.name;
        delete_font(font);
    }
}

TEST_F(text, the_edge_does_not_move_the_body)
{
    // The two fonts differ in type alone, so any shift of the body comes from the edge.
    int plain = create_font(nullptr, 27, 5, 34, 128, 1, 0, -1);
    int edged = create_font(nullptr, 27, 5, 35, 128, 1, 0, -1);
    ASSERT_EQ(draw_text_font(20, 20, rgb(255, 255, 255), plain, "%s", kan.c_str()), 0);
    std::vector<uint32_t> body = pixels();
    clear_target();
    ASSERT_EQ(draw_text_font(20, 20, rgb(255, 255, 255), edged, "%s", kan.c_str()), 0);
    std::vector<uint32_t> with_edge = pixels();
    int solid = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        // Only fully opaque body pixels are compared; a partly covered one lets the edge show
        // through and rightly changes colour.
        if (alpha_of(body[i]) != 255) continue;
        ++solid;
        EXPECT_EQ(with_edge[i], 0xFFFFFFFFu) << "pixel " << i % 100 << "," << i / 100;
    }
    // Guards against an empty pass: with no opaque body pixels the loop would compare nothing.
    EXPECT_GT(solid, 20);
}

TEST_F(text, pen_advances_by_full_and_half_width)
{
    int font = create_font(nullptr, 27, 5, 34, 128, 1, 0, -1);
    // Advances are in 1/64 pixel: 27 * 64 is a full em of 27 pixels, and 27 * 32 is 864, or 13.5
    // pixels, which a whole-pixel advance could not hold.
    EXPECT_EQ(text_glyph_image(font, U'漢', 0xFFFFFF, 0)->advance, 27 * 64);
    EXPECT_EQ(text_glyph_image(font, U'A', 0xFFFFFF, 0)->advance, 27 * 32);
    EXPECT_EQ(text_glyph_image(font, U'\uFF71', 0xFFFFFF, 0)->advance, 27 * 32);

    // After "A" the kanji lands where one drawn alone half an em (13.5, rounded) on does.
    ASSERT_EQ(draw_text_font(0, 0, rgb(255, 255, 255), font, "%s", ("A" + kan).c_str()), 0);
    std::vector<uint32_t> after_a = pixels();
    clear_target();
    ASSERT_EQ(draw_text_font(14, 0, rgb(255, 255, 255), font, "%s", kan.c_str()), 0);
    std::vector<uint32_t> alone = pixels();
    // Starts at column 14, past the cell of the "A", and reaches beyond the kanji's end at 14 + 27
    // = 41.
    for (int y = 0; y < 40; ++y)
        for (int x = 14; x < 60; ++x) ASSERT_EQ(after_a[y * 100 + x], alone[y * 100 + x]) << x << "," << y;
}

TEST_F(text, heavier_thickness_inks_more)
{
    int normal = create_font(nullptr, 27, 5, 34, 128, 1, 0, -1);
    int heavy = create_font(nullptr, 27, 9, 34, 128, 1, 0, -1);
    // Sums alpha rather than counting pixels, so a stroke that only darkens its soft borders still
    // counts as more ink.
    auto ink_sum = [](const glyph_image* g) {
        long sum = 0;
        for (uint32_t p : g->pixels) sum += alpha_of(p);
        return sum;
    };
    long normal_ink = ink_sum(text_glyph_image(normal, U'漢', 0xFFFFFF, 0));
    long heavy_ink = ink_sum(text_glyph_image(heavy, U'漢', 0xFFFFFF, 0));
    EXPECT_GT(heavy_ink, normal_ink * 11 / 10);
}

TEST_F(text, cached_characters_draw_the_same_pixels)
{
    set_font_premultiplied_alpha(1);
    set_blend(17, 255);
    int font = create_font(nullptr, 27, 5, 35, 128, 1, 0, -1);
    // The kanji appears twice, so a character is already repeated within the first drawing.
    const std::string line = kan + "A" + kan + "\x82\xA0";
    ASSERT_EQ(draw_text_font(5, 5, rgb(200, 220, 255), font, "%s", line.c_str()), 0);
    std::vector<uint32_t> first = pixels();
    clear_target();
    ASSERT_EQ(draw_text_font(5, 5, rgb(200, 220, 255), font, "%s", line.c_str()), 0);
    EXPECT_EQ(pixels(), first);
    // A colour in between does not disturb the cached one.
    clear_target();
    draw_text_font(5, 5, rgb(10, 20, 30), font, "%s", line.c_str());
    clear_target();
    // Same font and characters as the dark drawing before it: a cache that ignored colour would
    // give back the wrong glyphs here.
    draw_text_font(5, 5, rgb(200, 220, 255), font, "%s", line.c_str());
    EXPECT_EQ(pixels(), first);
}

TEST_F(text, font_handles_and_faces)
{
    // A null, empty or unknown face name must still give a font that draws, not an error.
    const char* faces[] = {gothic_face.c_str(), nullptr, "", "NoSuchFamilyAnywhere"};
    for (const char* face : faces) {
        int font = create_font(face, 20, 5, 34, 128, 1, 0, -1);
        EXPECT_NE(font, -1) << (face ? face : "(null)");
        EXPECT_EQ(draw_text_font(0, 0, rgb(255, 255, 255), font, "x"), 0);
        EXPECT_EQ(delete_font(font), 0);
        EXPECT_EQ(delete_font(font), -1);
        EXPECT_EQ(draw_text_font(0, 0, rgb(255, 255, 255), font, "x"), -1) << "deleted handle";
    }
    // The screen is a live handle, but of a surface; the font calls must refuse a handle of the
    // wrong kind as well as an unknown one.
    for (int bad : {-1, 0, 12345, screen}) {
        EXPECT_EQ(draw_text_font(0, 0, rgb(255, 255, 255), bad, "x"), -1) << bad;
        EXPECT_EQ(delete_font(bad), -1) << bad;
        EXPECT_EQ(text_glyph_image(bad, U'x', 0, 0), nullptr) << bad;
    }
    EXPECT_EQ(set_default_font_face(gothic_face.c_str(), 128), 0);
    EXPECT_EQ(draw_text(0, 0, rgb(255, 255, 255), "ok"), 0);
}

TEST_F(text, bad_shift_jis_draws_a_replacement_and_goes_on)
{
    set_default_font_type(34);
    set_default_font_size(20);
    // The literal is split because "\x20A" would be read as one longer hex escape. It holds a lead
    // byte with an invalid second byte, then a lead byte with nothing after it.
    ASSERT_EQ(draw_text(0, 0, rgb(255, 255, 255), "%s", "\x81\x20" "A\x82"), 0);
    ink_box box = ink();
    EXPECT_GT(box.x2, 20) << "the replacement, the space and the A all take room";
}

TEST_F(text, every_text_drawn_is_traced_in_utf8)
{
    std::string dir = make_temp_dir("text");
    trace_open((dir + "/trace").c_str());
    set_default_font_type(35);
    ASSERT_EQ(draw_text(5, 6, rgb(255, 255, 255), "%s%d", sjis("名前").c_str(), 3), 0);
    ASSERT_EQ(draw_text_edged(7, 8, sjis("はい").c_str(), rgb(255, 255, 255), 0), 0);
    // Closed before reading, so that the lines are complete in the file.
    trace_close();
    std::string trace = read_file(dir + "/trace");
    // The newline in the searched text pins the end of the line, so extra characters after the
    // formatted "名前3" would fail. What stands before "text" on the line is left open.
    EXPECT_NE(trace.find("text " + std::to_string(screen) + " 5 6 名前3\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("text " + std::to_string(screen) + " 7 8 はい\n"), std::string::npos) << trace;
}

TEST_F(text, no_japanese_font_fails_start_up_with_one_line)
{
    // SetUp has already started the text system with the real fonts, so it is ended before
    // starting again under the empty configuration.
    text_end();
    std::string dir = make_temp_dir("nofont");
    // The configuration names no font directory, so fontconfig finds no fonts at all; its cache
    // goes into the temporary folder.
    write_file(dir + "/fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + dir + "</cachedir></fontconfig>\n");
    setenv("FONTCONFIG_FILE", (dir + "/fonts.conf").c_str(), 1);
    testing::internal::CaptureStderr();
    int result = text_init();
    // Both calls run while stderr is still captured, so the single-line count below also proves
    // that they add no message of their own.
    EXPECT_EQ(create_font(nullptr, 16, 5, 0, 128, 1, 0, -1), -1);
    EXPECT_EQ(draw_text(0, 0, rgb(255, 255, 255), "x"), -1);
    std::string err = testing::internal::GetCapturedStderr();
    // The variable belongs to the whole process; left set, it would hide the fonts from the
    // start-up below and from later tests.
    unsetenv("FONTCONFIG_FILE");
    EXPECT_EQ(result, -1);
    EXPECT_NE(err.find("fonts-ipafont-gothic"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // A failed start-up must not block a later one, and this leaves the system running for
    // TearDown to end.
    EXPECT_EQ(text_init(), 0);
}

} // namespace
