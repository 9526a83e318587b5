// Ruby groups "{": two small annotation characters in the band right of the
// character that follows the group, each drawn white on the screen (the back
// buffer and the visible screen) and on text_layer, and black on
// text_dark_layer, where the text-redraw effect finds the shapes for its soft
// shadow.
#include "platform/platform.h"
#include "script/script.h"

constexpr unsigned ruby_comma = 0x8141; // 、

constexpr int keep_font_type = -1;
constexpr int edged_font_type = 35;
constexpr int scratch_size = 100;       // each annotation character is drawn at (0, 0) of a 100 x 100 surface
constexpr int turned_part = 29;         // a turned character is the 29 x 29 corner of it
constexpr int upright_part = 40;        // an upright one the 40 x 40 corner

// How an annotation character of each class is set, for index i (0 or 1) of
// the group drawn at pen (x, y): the turned class puts its pivot at
// (x + dx, y + dy + i * dy_per_index), the others their top-left corner.
struct ruby_placement {
    int font_size;
    int font_type;          // keep_font_type: the type in force is used
    bool turned;
    int dx, dy, dy_per_index;
};

constexpr ruby_placement turned_ruby = {13, keep_font_type, true, 29, 15, 15};
constexpr ruby_placement small_kana_ruby = {13, edged_font_type, false, 30, 0, 14};
constexpr ruby_placement comma_ruby = {27, edged_font_type, false, 30, -8, 0}; // the same place for either index
constexpr ruby_placement general_ruby = {14, edged_font_type, false, 28, 2, 13}; // "。" is set like any character

static const ruby_placement& placement_of(const script_cell& cell)
{
    switch (classify_glyph(cell)) {
    case turned_glyph: return turned_ruby;
    case small_kana_glyph: return small_kana_ruby;
    default: return cell_code(cell) == ruby_comma ? comma_ruby : general_ruby;
    }
}

// Copies the character's part of surface to target at the placement.
static void copy_ruby_part(int surface, int target, const ruby_placement& p, int x, int y)
{
    set_draw_target(target);
    if (p.turned) {
        int part = derive_image(0, 0, turned_part, turned_part, surface);
        draw_image_rotated(x, y, 1.0, quarter_turn, part, 1, 0);
        delete_handle(part, 0);
    } else {
        draw_image_part(x, y, 0, 0, upright_part, upright_part, surface, 1, 0);
    }
}

// Draws the character at (0, 0) of surface in colour, over what the surface
// holds, and copies its part to target at the placement.
static void draw_ruby_copy(int surface, const char* text, unsigned colour, int target, const ruby_placement& p, int x,
                           int y)
{
    set_draw_target(surface);
    draw_text(0, 0, colour, "%s", text);
    copy_ruby_part(surface, target, p, x, y);
}

void draw_glyph_pair(int x, int y)
{
    unsigned black = rgb(0, 0, 0);
    unsigned white = rgb(255, 255, 255);
    for (int i = 0; i < 2; i++) {
        const script_cell& cell = script_cells[script_pos + i];
        const char* text = reinterpret_cast<const char*>(&cell.lead);
        const ruby_placement& p = placement_of(cell);
        int at_x = x + p.dx;
        int at_y = y + p.dy + i * p.dy_per_index;

        set_default_font_size(p.font_size);
        if (p.font_type != keep_font_type) set_default_font_type(p.font_type);
        // Black for the shadow layer, then white over it on the same surface for
        // the screen, then white alone on a fresh surface for text_layer. Without
        // a scratch surface the copy is left out rather than drawn on whatever
        // was selected before.
        int surface = make_screen(scratch_size, scratch_size, 1);
        if (surface != -1) {
            draw_ruby_copy(surface, text, black, text_dark_layer, p, at_x, at_y);
            draw_ruby_copy(surface, text, white, back_buffer, p, at_x, at_y);
            // The character that follows restores the screen behind its fade-in
            // from the visible screen; the annotation is put there as well, so
            // that this restore keeps it instead of wiping it out unseen. The
            // same pixels go there: drawn a third time, the edge would darken.
            copy_ruby_part(surface, front_buffer, p, at_x, at_y);
            delete_handle(surface, 0);
        }
        surface = make_screen(scratch_size, scratch_size, 1);
        if (surface != -1) {
            draw_ruby_copy(surface, text, white, text_layer, p, at_x, at_y);
            delete_handle(surface, 0);
        }
    }
}
