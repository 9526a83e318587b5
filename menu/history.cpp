// The history view: earlier pages of the current script rebuilt from their
// recorded starts on the history picture, 20 pixels higher than the story
// text, paged through with five buttons.
#include "menu/menu.h"
#include "platform/platform.h"
#include "script/script.h"
#include "shell/shell.h"

// The page grid of the text flow moved up by 20 pixels.
constexpr int history_lift = 20;
constexpr int history_first_row_y = first_row_y - history_lift;
constexpr int history_last_row_y = last_row_y - history_lift;

constexpr unsigned walked_over_markers[] = {0x81A3, 0x819C, 0x819A}; // ▲ ● ★

constexpr unsigned dash = 0x815C; // ―

// The buttons of the history picture, tested in this order while the left
// button is held. Later pages lie further left.
enum history_action { pages_later, pages_earlier, close_history };
struct history_button {
    int x1, y1, x2, y2;
    history_action action;
    int pages;
};
constexpr history_button history_buttons[] = {
    {236, 570, 254, 593, pages_later, 5},
    {270, 568, 365, 588, pages_later, 1},
    {385, 568, 441, 591, pages_earlier, 1},
    {462, 572, 483, 595, pages_earlier, 5},
    {532, 568, 620, 595, close_history, 0},
};

// Fade schedules: strength from first by step while below limit, then once at 255.
constexpr int page_fade_first = 0, page_fade_step = 30, page_fade_limit = 200;  // 7 frames
constexpr int close_fade_first = 0, close_fade_step = 5, close_fade_limit = 200; // 40 frames

// Entry k of page_starts, or 0 for an index outside the record.
static int page_start_entry(int k) { return k >= 0 && k < page_starts_capacity ? page_starts[k] : 0; }

static void end_if_closed()
{
    if (close_requested(0) == 1) end_program();
}

static void draw_history_part(int image, int cx, int cy)
{
    draw_image_rotated(cx, cy, 1.0, quarter_turn, image, 1, 0);
}

// Draws the character at history_pos with its place's top-left at (x, y) on
// history_screen, at once and in white, by the story's glyph classes with the
// view's own offsets.
static void draw_history_glyph(int x, int y)
{
    select_and_clear(glyph_screen);
    const script_cell& cell = script_cells[history_pos];
    const char* text = reinterpret_cast<const char*>(&cell.lead);
    unsigned white = rgb(255, 255, 255);

    switch (classify_glyph(cell)) {
    case turned_glyph: {
        draw_text_font(0, 0, white, text_font, "%s", text);
        set_draw_target(history_screen);
        bool dash_before = history_pos >= 1 && cell_code(script_cells[history_pos - 1]) == dash;
        if (cell_code(cell) == dash && dash_before) {
            glyph_part_image = derive_image(5, 0, 29, 29, glyph_screen);
            draw_history_part(glyph_part_image, x + 17, y + 10);
            draw_history_part(glyph_part_image, x + 17, y + 18);
        } else if (cell_code(cell) == dash) {
            glyph_part_image = derive_image(0, 0, 29, 29, glyph_screen);
            draw_history_part(glyph_part_image, x + 17, y + 16);
        } else {
            draw_history_part(glyph_screen, x - 21, y + 50);
        }
        if (glyph_part_image != -1) {
            delete_handle(glyph_part_image);
            glyph_part_image = -1;
        }
        break;
    }
    case small_kana_glyph:
        set_draw_target(history_screen);
        draw_text_font(x + 6, y - 3, white, small_text_font, "%s", text);
        break;
    case comma_stop_glyph:
        set_draw_target(history_screen);
        draw_text_font(x + 15, y - 15, white, text_font, "%s", text);
        break;
    case upright_glyph:
        set_draw_target(history_screen);
        draw_text_font(x, y, white, text_font, "%s", text);
        break;
    }
}

// Rebuilds one page on history_screen from history_pos with the layout rules
// of the text flow, up to the cell the story has reached. Markers, commands
// and ruby groups are walked over without drawing.
static void walk_history_page()
{
    int x = first_column_x;
    int y = history_first_row_y;
row_position:
    if (history_pos > script_pos) return;
    end_if_closed();
    pump_messages();
cell:
    end_if_closed();
    if (history_pos < 0 || history_pos >= script_cell_capacity) return;
    {
        const script_cell& c = script_cells[history_pos];
        unsigned code = cell_code(c);
        if (c.lead == '[') {
            history_pos += command_cells;
            goto cell;
        }
        if (code == column_end) {
            history_pos++;
            goto next_column;
        }
        if (code_listed(walked_over_markers, code)) {
            history_pos++;
            goto cell;
        }
        if (c.lead == '{') {
            if (y == history_last_row_y) goto next_column;
            history_pos += ruby_group_cells;
            goto cell;
        }
        if (y < history_last_row_y) {
            draw_history_glyph(x, y);
            history_pos++;
        } else if (code_listed(closing_marks, code)) {
            draw_history_glyph(x, history_last_row_y);
            history_pos++;
        }
    }
    y += row_step;
    if (y <= history_last_row_y) goto row_position;
next_column:
    x -= column_step;
    if (x < last_column_x) return;
    y = history_first_row_y;
    goto row_position;
}

static const history_button* button_under_cursor()
{
    for (const history_button& b : history_buttons)
        if (mouse_in_rect(b.x1, b.y1, b.x2, b.y2)) return &b;
    return nullptr;
}

static int clamp_page(const history_button& b, int page)
{
    if (b.action == pages_later) {
        page += b.pages;
        return page > page_count - 1 ? page_count - 1 : page;
    }
    page -= b.pages;
    return page < 1 ? 1 : page;
}

// What the wheel and the keys do in the view: wheel up, Up and Shift+Tab one
// page earlier; wheel down, Down and Tab one page later, and past the newest
// page (the one on screen) they close it, as do Return, Space, the right
// button and Escape.
constexpr history_button one_page_earlier = {0, 0, 0, 0, pages_earlier, 1};
constexpr history_button one_page_later = {0, 0, 0, 0, pages_later, 1};
constexpr history_button close_button = {0, 0, 0, 0, close_history, 0};

static const history_button* button_from_keys(int history_page)
{
    if (take_back_press()) return &close_button;
    int earlier = take_press(input_wheel_up), later = take_press(input_wheel_down);
    // The keys page at once, with no mark to show first.
    int had_focus = keyboard_focus;
    keyboard_focus = 1;
    focus_key key = take_focus_key();
    keyboard_focus = had_focus || key != no_focus_key;
    if (key == focus_previous) earlier++;
    if (key == focus_next) later++;
    if (key == focus_choose) return &close_button;
    if (later > earlier) return history_page >= page_count - 1 ? &close_button : &one_page_later;
    if (earlier > later) return &one_page_earlier;
    return nullptr;
}

static void run_history(int history_page)
{
    history_image = load_image("data/history.jpg", 0);
    history_pos = page_start_entry(history_page);
    history_screen = make_screen(800, 600, 1);
    int screen_copy = make_image(800, 600, 0);
    set_draw_target(front_buffer);
    grab_target(0, 0, 800, 600, screen_copy);

    for (bool closing = false; !closing;) {
        pump_messages();
        // Each pass starts from a bare sheet: without the history picture
        // the pages would pile up on the screen.
        select_and_clear(history_screen);
        if (history_image == -1) draw_box(0, 0, 800, 600, rgb(0, 0, 0), 1);
        draw_image(0, 0, history_image, 0);
        walk_history_page();

        // The page dissolves in over the menu, or over the page shown before.
        set_draw_target(back_buffer);
        for (int p = page_fade_first; p < page_fade_limit; p += page_fade_step) {
            set_blend(1, p);
            draw_image(0, 0, history_screen, 0);
            present_frame();
        }
        set_blend(1, 255);
        draw_image(0, 0, history_screen, 0);
        present_frame();

        const history_button* hit = nullptr;
        while (!hit) {
            // The close box waits for the menu to end; a process that must end does not.
            pump_messages();
            hit = button_from_keys(history_page);
            if (!hit && (mouse_buttons() & 1)) hit = button_under_cursor();
        }
        if (hit->action == close_history) {
            closing = true;
        } else {
            history_page = clamp_page(*hit, history_page);
            history_pos = page_start_entry(history_page);
        }
        wait_left_release();
    }

    for (int p = close_fade_first; p < close_fade_limit; p += close_fade_step) {
        set_blend(1, p);
        draw_image(0, 0, screen_copy, 0);
        present_frame();
    }
    set_blend(1, 255);
    draw_image(0, 0, screen_copy, 0);
    present_frame();

    delete_handle(history_image);
    delete_handle(screen_copy);
    delete_handle(history_screen);
}

void show_history() { run_history(page_count - 1); }

void show_history_from_wait()
{
    // The page on screen is the newest; the wheel opens on the one before it.
    run_history(page_count - 2 >= 1 ? page_count - 2 : page_count - 1);
    keyboard_focus = 0;
}
