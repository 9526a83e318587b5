// The vertical glyph renderer on the headless platform: glyph classes and
// where each class puts its ink on text_layer and on the screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/backend/headless/headless.h"
#include "platform/platform.h"
#include "platform/surfaces/surface.h"
#include "script/script.h"
#include "shell/shell.h"
#include "tests/test_support.h"

namespace {

// Each test turns a short text into script_cells, has draw_glyph render its last character on
// cleared surfaces, and compares the bounding box of the bright pixels with where that character's
// class should put it. The classes test draws nothing and hands single cells to classify_glyph.
// The game is started once for the suite, so cells, pen, surfaces and page fields are globals that
// carry over from test to test; draw() sets the ones it relies on, and the page test resets the
// two background paths itself.
struct ink_box {
    // The start values lie outside any screen position, so the first bright pixel replaces all
    // four through min and max. All edges are inclusive: a single pixel at (5, 7) gives left =
    // right = 5 and top = bottom = 7.
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};

// The box of the white body of the text: pixels whose green is at least
// threshold (text_layer holds premultiplied colour, so this holds there too).
ink_box ink_of(int handle, int threshold = 128)
{
    ink_box box;
    surface* s = find_surface(handle);
    // An unknown handle gives the same empty box as a surface without ink, which the callers'
    // empty() assertions turn into a failure.
    if (!s) return box;
    for (int y = 0; y < s->height; y++)
        for (int x = 0; x < s->width; x++) {
            uint32_t p = s->pixels[y * s->stride + x];
            int level = (int)((p >> 8) & 0xFF);
            if (level < threshold) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
        }
    return box;
}

class glyphs_test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The working directory has to be the folder that holds data/ before start_game runs,
        // since the story is laid out relative to it; it stays changed for the rest of the
        // process.
        std::string dir = make_temp_dir("glyphs");
        write_file(dir + "/data/000_0001.txt", sjis("あ■", true));
        ASSERT_EQ(chdir(dir.c_str()), 0);
        ASSERT_EQ(headless_select(headless_options{}), 0);
        ASSERT_EQ(start_game(), 1);
    }

    // Lays the characters into cells from 1 and draws the last one at (x, y).
    void draw(const std::string& utf8, int x, int y)
    {
        std::string bytes = sjis(utf8);
        int pos = 1;
        for (size_t i = 0; i < bytes.size(); pos++) {
            // Held as unsigned char because a plain char may be signed, and bytes from 0x80 up
            // would then fail the range tests below.
            unsigned char lead = bytes[i];
            bool two = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
            script_cells[pos] = {lead, two ? (unsigned char)bytes[i + 1] : (unsigned char)0, 0};
            i += two ? 2 : 1;
        }
        // The last character goes in cell pos - 1 and script_end is the cell after it. For "――"
        // the cells are 1 and 2, so script_end is 3 and script_pos is 2, which leaves the first
        // dash in the cell before the drawn one. The text must not be empty, or script_pos would
        // be 0.
        script_end = pos;
        script_pos = pos - 1;
        select_and_clear(text_layer);
        select_and_clear(back_buffer);
        pen_x = x;
        pen_y = y;
        draw_glyph(x, y);
    }
};

TEST_F(glyphs_test, classes)
{
    struct class_case {
        const char* text;
        glyph_class expected;
    };
    const class_case cases[] = {
        {"ー", turned_glyph}, {"―", turned_glyph}, {"～", turned_glyph}, {"…", turned_glyph},
        {"（", turned_glyph}, {"）", turned_glyph}, {"「", turned_glyph}, {"』", turned_glyph},
        {"ぁ", small_kana_glyph}, {"ゎ", small_kana_glyph}, {"ッ", small_kana_glyph}, {"ヶ", small_kana_glyph},
        {"、", comma_stop_glyph}, {"。", comma_stop_glyph},
        {"あ", upright_glyph}, {"A", upright_glyph}, {"ｱ", upright_glyph}, {"ア", upright_glyph},
    };
    for (const class_case& c : cases) {
        std::string bytes = sjis(c.text);
        script_cell cell{(unsigned char)bytes[0], bytes.size() > 1 ? (unsigned char)bytes[1] : (unsigned char)0, 0};
        EXPECT_EQ(classify_glyph(cell), c.expected) << c.text;
    }
}

TEST_F(glyphs_test, long_mark_is_turned_into_its_cell)
{
    draw("ー", 500, 100);
    ink_box box = ink_of(text_layer);
    ASSERT_FALSE(box.empty());
    // The 27-pixel cell lands at x + 6 .. x + 32, y .. y + 26 (edge pixels aside).
    EXPECT_GE(box.left, 500 + 6 - 1);
    EXPECT_LE(box.right, 500 + 32 + 1);
    EXPECT_GE(box.top, 100 - 1);
    EXPECT_LE(box.bottom, 100 + 26 + 1);
    // A horizontal bar, turned, stands upright.
    EXPECT_GT(box.bottom - box.top, 2 * (box.right - box.left));
}

TEST_F(glyphs_test, dash_after_a_dash_reaches_up_to_it)
{
    // The same dash is drawn at the same place three times on a cleared layer, so a difference
    // between the boxes can only come from the cell before it.
    draw("―", 500, 100);
    ink_box single = ink_of(text_layer);
    draw("――", 500, 100);
    ink_box joined = ink_of(text_layer);
    draw("ー―", 500, 100);
    ink_box after_long_mark = ink_of(text_layer);
    ASSERT_FALSE(single.empty());
    EXPECT_GE(single.top, 100);
    // Only the dash that follows another dash has ink above y = 100; after the long mark, also a
    // turned glyph, it keeps the extent of the single dash.
    EXPECT_LT(joined.top, 100);
    EXPECT_EQ(after_long_mark.top, single.top);
    EXPECT_EQ(after_long_mark.bottom, single.bottom);
}

TEST_F(glyphs_test, comma_sits_in_the_upper_right)
{
    draw("、", 500, 100);
    ink_box box = ink_of(text_layer);
    ASSERT_FALSE(box.empty());
    // The limits are those of a 27-pixel cell moved 17 right and 15 up: no ink left of 516,
    // allowing one edge pixel, and none below 112.
    EXPECT_GE(box.left, 500 + 17 - 1);
    EXPECT_LE(box.bottom, 100 - 15 + 27);
    ink_box screen = ink_of(back_buffer);
    // The comma has the same left and top on both surfaces, while an upright glyph is shifted by 2
    // between them.
    EXPECT_EQ(screen.left, box.left);
    EXPECT_EQ(screen.top, box.top);
}

TEST_F(glyphs_test, upright_glyph_on_screen_stands_two_pixels_down_right_of_its_layer_copy)
{
    draw("あ", 400, 200);
    ink_box layer = ink_of(text_layer);
    ink_box screen = ink_of(back_buffer);
    ASSERT_FALSE(layer.empty());
    EXPECT_EQ(screen.left, layer.left + 2);
    EXPECT_EQ(screen.top, layer.top + 2);
    EXPECT_EQ(screen.right, layer.right + 2);
    EXPECT_EQ(screen.bottom, layer.bottom + 2);
    // White text with a dark edge: the brightest screen pixel is white.
    surface* s = find_surface(back_buffer);
    // Masking off alpha leaves the packed colour, whose maximum is 0xFFFFFF only if a single pixel
    // has all three channels full.
    uint32_t brightest = 0;
    for (int y = screen.top; y <= screen.bottom; y++)
        for (int x = screen.left; x <= screen.right; x++)
            brightest = std::max(brightest, s->pixels[y * s->stride + x] & 0xFFFFFF);
    EXPECT_EQ(brightest, 0xFFFFFFu);
}

TEST_F(glyphs_test, page_start_is_recorded_at_the_top_right_place_only)
{
    // With one page already counted, the new start belongs in page_starts[1] and the count becomes
    // 2. The second draw, 44 pixels further left at the same height, must add nothing.
    page_count = 1;
    std::strcpy(background_path, "data/bg000001.jpg");
    draw("ぁ", 740, 30);
    EXPECT_EQ(page_count, 2);
    EXPECT_EQ(page_starts[1], script_pos);
    EXPECT_EQ(page_start_pos, script_pos);
    EXPECT_STREQ(page_background_path, "data/bg000001.jpg");
    draw("あ", 696, 30);
    EXPECT_EQ(page_count, 2);
    // Both paths are globals that outlive the test, so they are set back to a single space for
    // whatever runs next.
    std::strcpy(background_path, " ");
    std::strcpy(page_background_path, " ");
}

} // namespace
