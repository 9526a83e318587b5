// The vertical glyph renderer: sets one story character in its place of a
// column, turned, shifted or faded in by its class, on the screen and on
// text_layer, and records where each page begins.
#include <cstring>
#include <initializer_list>

#include "menu/menu.h"
#include "platform/platform.h"
#include "script/script.h"

// Long marks, dashes, the ellipsis and brackets: turned a quarter turn clockwise.
constexpr unsigned turned_glyphs[] = {
    0x815B, // ー
    0x815C, // ―
    0x8160, // ～
    0x8163, // …
    0x8169, // （
    0x816A, // ）
    0x8175, // 「
    0x8176, // 」
    0x8177, // 『
    0x8178, // 』
};

// Small kana: the smaller font, moved 6 right and 3 up.
constexpr unsigned small_kana[] = {
    0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82C1, 0x82E1, 0x82E3, 0x82E5, 0x82EC, // ぁぃぅぇぉっゃゅょゎ
    0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8362, 0x8383, 0x8385, 0x8387, 0x838E, // ァィゥェォッャュョヮ
    0x8395, 0x8396,                                                                 // ヵヶ
};

// "、" and "。": moved 17 right and 15 up, into the upper right of the place.
constexpr unsigned comma_and_stop[] = {0x8141, 0x8142};

constexpr unsigned dash = 0x815C; // ―

// Upright glyphs fade in over six steps of strength 0, 15, ... 75.
constexpr int fade_first = 0;
constexpr int fade_last = 75;
constexpr int fade_step = 15;

glyph_class classify_glyph(const script_cell& cell)
{
    unsigned code = cell_code(cell);
    if (code_listed(turned_glyphs, code)) return turned_glyph;
    if (code_listed(small_kana, code)) return small_kana_glyph;
    if (code_listed(comma_and_stop, code)) return comma_stop_glyph;
    return upright_glyph;
}

static bool left_button_held() { return mouse_buttons() & 1; }

// A finished stretch shows nothing until the wait for the reader at its end.
static void present_unless_button_held()
{
    if (!left_button_held() && !finish_text) present_frame();
}

struct pivot {
    int x, y;
};

// Draws image turned a quarter turn about each pivot, on the back buffer and
// then on text_layer.
static void draw_turned(int image, std::initializer_list<pivot> pivots)
{
    for (int target : {back_buffer, text_layer}) {
        set_draw_target(target);
        for (pivot p : pivots) draw_image_rotated(p.x, p.y, 1.0, quarter_turn, image, 1, 0);
    }
}

static void record_page_start()
{
    page_start_pos = script_pos;
    if (page_count >= 0 && page_count < page_starts_capacity) page_starts[page_count] = script_pos;
    page_count++;
    std::memcpy(page_background_path, background_path, text_buffer_size);
    page_background_path[text_buffer_size - 1] = 0;
}

void draw_glyph(int x, int y)
{
    watch_text_inputs();
    auto_text_count++;
    select_and_clear(glyph_screen);
    select_and_clear(glyph_backdrop);
    set_blend(17, 255);
    set_bright(255, 255, 255);

    if (pen_x == 740 && pen_y == 30) record_page_start();

    const script_cell& cell = script_cells[script_pos];
    const char* text = reinterpret_cast<const char*>(&cell.lead);
    unsigned white = rgb(255, 255, 255);

    switch (classify_glyph(cell)) {
    case turned_glyph: {
        set_draw_target(glyph_screen);
        draw_text_font(0, 0, white, text_font, "%s", text);
        bool dash_before = script_pos >= 1 && cell_code(script_cells[script_pos - 1]) == dash;
        if (cell_code(cell) == dash && dash_before) {
            // Joined dash: two copies 8 pixels apart, reaching up to the dash before.
            glyph_part_image = derive_image(5, 0, 29, 29, glyph_screen);
            draw_turned(glyph_part_image, {{x + 19, y + 10}, {x + 19, y + 18}});
        } else if (cell_code(cell) == dash) {
            glyph_part_image = derive_image(0, 0, 29, 29, glyph_screen);
            draw_turned(glyph_part_image, {{x + 19, y + 16}});
        } else {
            draw_turned(glyph_screen, {{x - 18, y + 50}});
        }
        present_unless_button_held();
        break;
    }
    case small_kana_glyph:
        for (int target : {text_layer, back_buffer}) {
            set_draw_target(target);
            draw_text_font(x + 6, y - 3, white, small_text_font, "%s", text);
        }
        present_unless_button_held();
        break;
    case comma_stop_glyph:
        set_draw_target(text_layer);
        draw_text_font(x + 17, y - 15, white, text_font, "%s", text);
        set_draw_target(glyph_screen);
        draw_text_font(0, 0, white, text_font, "%s", text);
        set_draw_target(back_buffer);
        draw_image_part(x + 17, y - 15, 0, 0, 40, 40, glyph_screen, 1, 0);
        present_unless_button_held();
        break;
    case upright_glyph:
        set_draw_target(text_layer);
        draw_text_font(x, y, white, text_font, "%s", text);
        // The backdrop comes from the picture on screen, so each fade step
        // shows the glyph at exactly its strength over what was there.
        set_draw_target(front_buffer);
        grab_target(x, y, x + 50, y + 50, glyph_backdrop);
        set_draw_target(glyph_screen);
        draw_text_font(0, 0, white, text_font, "%s", text);
        set_draw_target(back_buffer);
        if (!text_fades_skipped()) {
            for (int strength = fade_first; strength <= fade_last; strength += fade_step) {
                watch_text_inputs();
                if (finish_text) break;
                set_blend(17, 255);
                draw_image(x, y, glyph_backdrop, 0);
                set_blend(17, strength);
                draw_image_part(x + 2, y + 2, 0, 0, 40, 40, glyph_screen, 1, 0);
                present_unless_button_held();
            }
        }
        set_blend(17, 255);
        if (text_fades_skipped()) {
            draw_image(x, y, glyph_backdrop, 0);
            draw_image_part(x + 2, y + 2, 0, 0, 40, 40, glyph_screen, 1, 0);
        }
        draw_image(x, y, glyph_backdrop, 0);
        draw_image_part(x + 2, y + 2, 0, 0, 40, 40, glyph_screen, 1, 0);
        if (!text_fades_skipped()) present_frame();
        break;
    }

    if (glyph_part_image != -1) {
        delete_handle(glyph_part_image);
        glyph_part_image = -1;
    }

    if (in_menu_zone()) {
        open_system_menu();
    } else if (take_back_press()) {
        auto_mode = 0;
        open_system_menu();
    }
}
