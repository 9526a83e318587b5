// Ruby groups: where each class of annotation character lands beside its
// character, on the screen, text_layer and the dark layer, and how the text
// flow moves a group off the last row.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "platform/backend/headless/headless.h"
#include "platform/platform.h"
#include "platform/surfaces/surface.h"
#include "script/script.h"
#include "shell/shell.h"
#include "tests/test_support.h"

namespace {

struct ink_box {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
    bool operator==(const ink_box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ink_box& b)
{
    return out << "(" << b.left << "," << b.top << ")-(" << b.right << "," << b.bottom << ")";
}

// The box of pixels whose channel (shift 24 alpha, 8 green) reaches 128, within a rectangle.
ink_box ink_of(int handle, int shift, int x1 = 0, int y1 = 0, int x2 = 1 << 20, int y2 = 1 << 20)
{
    ink_box box;
    surface* s = find_surface(handle);
    if (!s) return box;
    for (int y = std::max(y1, 0); y < std::min(y2, s->height); y++)
        for (int x = std::max(x1, 0); x < std::min(x2, s->width); x++) {
            if ((int)((s->pixels[y * s->stride + x] >> shift) & 0xFF) < 128) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
        }
    return box;
}

bool same_pixels(int a, int b)
{
    const surface* s = find_surface(a);
    const surface* t = find_surface(b);
    if (!s || !t || s->width != t->width || s->height != t->height) return false;
    for (int y = 0; y < s->height; y++)
        if (!std::equal(s->pixels + y * s->stride, s->pixels + y * s->stride + s->width, t->pixels + y * t->stride))
            return false;
    return true;
}

constexpr int alpha_channel = 24;
constexpr int green_channel = 8;

script_cell cell_of(const std::string& utf8)
{
    std::string bytes = sjis(utf8);
    return {(unsigned char)bytes[0], bytes.size() > 1 ? (unsigned char)bytes[1] : (unsigned char)0, 0};
}

class ruby_test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string dir = make_temp_dir("ruby");
        write_file(dir + "/data/000_0001.txt", sjis("あ■", true));
        ASSERT_EQ(chdir(dir.c_str()), 0);
        ASSERT_EQ(headless_select(headless_options{}), 0);
        ASSERT_EQ(start_game(), 1);
    }

    // Draws the group "{" first second "}" at pen (x, y) on cleared layers
    // and a screen (back and front) cleared to grey, under that blend mode.
    void draw_group(const std::string& first, const std::string& second, int x, int y, int blend_mode = 17,
                    int grey = 0)
    {
        script_cells[1] = cell_of("{");
        script_cells[2] = cell_of(first);
        script_cells[3] = cell_of(second);
        script_cells[4] = cell_of("}");
        script_end = 5;
        script_pos = 2;
        for (int layer : {text_layer, text_dark_layer, back_buffer, front_buffer}) select_and_clear(layer);
        for (int screen : {back_buffer, front_buffer}) {
            set_draw_target(screen);
            set_blend(0, 255);
            draw_box(0, 0, 800, 600, rgb(grey, grey, grey), 1);
        }
        set_blend(blend_mode, 255);
        draw_glyph_pair(x, y);
    }

    // Where the character's ink lies when drawn alone at (0, 0) in the default font.
    ink_box reference_ink(const std::string& text, int size, int type)
    {
        set_default_font_size(size);
        set_default_font_type(type);
        int scratch = make_screen(100, 100, 1);
        set_draw_target(scratch);
        set_blend(17, 255);
        draw_text(0, 0, rgb(255, 255, 255), "%s", sjis(text).c_str());
        ink_box box = ink_of(scratch, alpha_channel);
        delete_handle(scratch);
        return box;
    }
};

TEST_F(ruby_test, each_class_lands_at_its_place_on_all_three_surfaces)
{
    struct ruby_case {
        const char* text;
        int size, type;        // type -1: the type in force (0 at the start, 35 after a blank drawn first)
        bool turned;
        int dx, dy, dy_per_index;
    };
    const ruby_case cases[] = {
        {"る", 14, 35, false, 28, 2, 13},
        {"。", 14, 35, false, 28, 2, 13},   // no class of its own here
        {"ゃ", 13, 35, false, 30, 0, 14},
        {"ッ", 13, 35, false, 30, 0, 14},
        {"、", 27, 35, false, 30, -8, 0},   // the same place for either index
        {"ー", 13, -1, true, 29, 15, 15},
        {"」", 13, -1, true, 29, 15, 15},
    };
    const int x = 300, y = 200;
    for (const ruby_case& c : cases) {
        for (int index = 0; index < 2; index++) {
            SCOPED_TRACE(std::string(c.text) + (index ? " second" : " first"));
            // A blank shares the group; drawn first it leaves type 35 in force.
            set_default_font_type(0);
            draw_group(index ? " " : c.text, index ? c.text : " ", x, y);
            ink_box layer = ink_of(text_layer, alpha_channel);
            ASSERT_FALSE(layer.empty());
            EXPECT_EQ(ink_of(text_dark_layer, alpha_channel), layer);
            EXPECT_EQ(ink_of(back_buffer, green_channel), ink_of(text_layer, green_channel));

            int type = c.type != -1 ? c.type : index ? 35 : 0;
            ink_box glyph = reference_ink(c.text, c.size, type);
            ink_box expected;
            if (c.turned) {
                // The 29 x 29 corner turned about the pivot: (u, v) lands at (cx + 14 - v, cy + u - 14).
                int cx = x + c.dx, cy = y + c.dy + index * c.dy_per_index;
                glyph.right = std::min(glyph.right, 28);
                glyph.bottom = std::min(glyph.bottom, 28);
                expected = {cx + 14 - glyph.bottom, cy + glyph.left - 14, cx + 14 - glyph.top, cy + glyph.right - 14};
            } else {
                int left = x + c.dx, top = y + c.dy + index * c.dy_per_index;
                expected = {left + glyph.left, top + glyph.top, left + std::min(glyph.right, 39),
                            top + std::min(glyph.bottom, 39)};
            }
            EXPECT_EQ(layer, expected);
        }
    }
}

TEST_F(ruby_test, the_visible_screen_gets_the_pixels_of_the_back_buffer)
{
    // Drawn once more on its scratch surface, the copy's edge would cover
    // more of the picture beneath and come out darker.
    for (int mode : {17, 1})
        for (const char* pair : {"るび", "ゃ、", "ーー"}) {
            SCOPED_TRACE(std::string(pair) + " blend " + std::to_string(mode));
            std::string text = pair;
            size_t half = text.size() / 2;
            draw_group(text.substr(0, half), text.substr(half), 300, 200, mode, 160);
            EXPECT_TRUE(same_pixels(front_buffer, back_buffer));
        }
}

TEST_F(ruby_test, the_annotation_band_lies_between_the_cell_and_the_next_column)
{
    const int x = 300, y = 200;
    for (const char* pair : {"るび", "ゃゅ", "ーー", "、、"}) {
        SCOPED_TRACE(pair);
        std::string text = pair;
        size_t half = text.size() / 2;
        draw_group(text.substr(0, half), text.substr(half), x, y);
        ink_box band = ink_of(text_layer, alpha_channel);
        EXPECT_GE(band.left, x + 28);
        EXPECT_LT(band.right, x + 44);
    }
}

// The replay tool on a story; returns the trace and, when frame > 0, that frame's picture as an image handle.
struct story_run {
    replay_result result;
    int frame_image = -1;
    std::vector<std::string> layer_texts;   // "x y text" of texts drawn on text_layer
};

story_run play(const std::string& story, const std::string& input, long frame)
{
    std::string dir = make_temp_dir("ruby-flow");
    write_file(dir + "/data/000_0001.txt", sjis(story, true));
    story_run run;
    std::string args = frame > 0 ? "--frames " + std::to_string(frame) + " --frames-dir '" + dir + "'" : "";
    run.result = run_replay(dir, input, args);
    if (frame > 0) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%06ld.png", frame);
        run.frame_image = load_image((dir + name).c_str(), 0);
    }
    std::string layer = std::to_string(json_number(run.result.state, "text_layer"));
    for (const std::string& line : run.result.trace_lines()) {
        std::istringstream in(line);
        std::string ms, kind, target;
        in >> ms >> kind >> target;
        if (kind != "text" || target != layer) continue;
        std::string rest;
        in.get();
        std::getline(in, rest);
        run.layer_texts.push_back(rest);
    }
    return run;
}

TEST_F(ruby_test, a_group_on_the_last_row_moves_with_its_character_to_the_next_column)
{
    // Nineteen characters fill the first column down to row 534; the group meets row 562.
    // Frames: 19 + 1 upright characters of 7 frames each, then the page end's flip.
    story_run run = play("あいうえおかきくけこさしすせそたちつて{るび}な■", "idle terminate\n", 20 * 7 + 1);
    ASSERT_EQ(run.layer_texts.size(), 20u);
    EXPECT_EQ(run.layer_texts.back(), "696 30 な");
    ASSERT_NE(run.frame_image, -1);
    // The annotation stands right of "な" in the band of the second column ...
    ink_box band = ink_of(run.frame_image, green_channel, 696 + 28, 30, 696 + 44, 30 + 28);
    EXPECT_FALSE(band.empty());
    // ... and nothing of it is left beside the last row of the first column.
    EXPECT_TRUE(ink_of(run.frame_image, green_channel, 740 + 31, 540, 800, 600).empty());
    delete_handle(run.frame_image);
}

TEST_F(ruby_test, the_closing_cell_is_skipped_whatever_it_holds)
{
    // A "▲" as the closing cell is not waited at: the page is laid out with no input at all.
    story_run run = play("{るび▲な■", "idle terminate\n", 0);
    ASSERT_EQ(run.layer_texts.size(), 1u);
    EXPECT_EQ(run.layer_texts[0], "740 30 な");
    EXPECT_EQ(json_number(run.result.state, "script_pos"), 6);
    EXPECT_EQ(json_number(run.result.state, "page_count"), 2);
}

} // namespace
