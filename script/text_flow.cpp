// The interpreter that lays the story out page by page in vertical columns,
// and the frame and wait operations the rest of the game shares.
#include "menu/menu.h"
#include "platform/platform.h"
#include "script/script.h"
#include "shell/shell.h"

// The left-edge strip that opens the system menu.
constexpr int menu_zone[4] = {0, 0, 60, 650};

int at_script_end(int pos) { return pos < 1 || pos >= script_end || pos >= script_cell_capacity; }

// The story ends at the end of the loaded script, and also at a command or a
// ruby group cut off by it: its missing cells would otherwise be read from
// whatever an earlier, longer script left in the store. A command's closing
// cell is never read, so a last command may go without it.
static bool story_ends_at(int pos)
{
    if (at_script_end(pos)) return true;
    unsigned char lead = script_cells[pos].lead;
    if (lead == '[') return at_script_end(pos + command_cells - 2);
    if (lead == '{') return at_script_end(pos + ruby_group_cells - 1);
    return false;
}

flow_step text_flow_step(int pos, int y)
{
    if (story_ends_at(pos)) return story_end_step;
    unsigned code = cell_code(script_cells[pos]);
    unsigned char lead = script_cells[pos].lead;
    if (code == story_end_marker) return story_end_step;
    if (lead == '[') return command_step;
    if (code == click_marker) return click_step;
    if (code == column_end) return column_end_step;
    if (code == no_op_marker) return no_op_step;
    if (code == pause_marker) return pause_step;
    if (lead == '{') return y == last_row_y ? column_full_step : ruby_step;
    if (y < last_row_y || code_listed(closing_marks, code)) return glyph_step;
    return column_full_step;
}

int trailing_cells(int pos)
{
    switch (text_flow_step(pos, first_row_y)) {
    case command_step: return command_cells;
    case click_step:
    case no_op_step:
    case pause_step: return 1;
    default: return 0;
    }
}

static bool load_requested() { return load_request >= 1 && load_request <= 3; }

// Ends the game when the window's close box was used.
static void end_if_close_requested()
{
    if (close_requested(0) == 1) end_program();
}

void pump_messages()
{
    // Nothing of a save is half written here: a slot's writes run between
    // two pumps, so an end signal that came during them ends the game after
    // the save.
    if (process_messages() == -1) end_program();
}

void present_frame()
{
    pump_messages();
    flip();
}

void wait_ms(int ms)
{
    int start = now_ms(0);
    while (now_ms(0) - start < ms) pump_messages();
}

void fade_scene_in()
{
    set_draw_target(back_buffer);
    set_bright(255, 255, 255);
    set_draw_target(back_buffer);
    for (int opacity = 1; opacity < 270; opacity += 5) {
        set_blend(1, opacity);
        draw_image(0, 0, scene_screen, 0);
        present_frame();
    }
}

void select_and_clear(int surface)
{
    set_draw_target(surface);
    clear_target();
}

int mouse_in_rect(int x1, int y1, int x2, int y2)
{
    if (!window_active()) return 0;
    mouse_position(&mouse_x, &mouse_y);
    return mouse_x >= x1 && mouse_x <= x2 && mouse_y >= y1 && mouse_y <= y2;
}

void wait_left_release()
{
    while (mouse_buttons() & 1) pump_messages();
}

int in_menu_zone() { return mouse_in_rect(menu_zone[0], menu_zone[1], menu_zone[2], menu_zone[3]); }

// What the reader asked for at a wait besides going on: the menu (right
// button, Escape), the history (wheel up) or auto mode (A). 1 when the menu
// or the history was shown.
static int serve_reader_at_wait()
{
    if (take_press(key_a)) {
        toggle_auto_mode();
        if (auto_mode) show_auto_mark();
        else hide_auto_mark();
    }
    int back = take_back_press();
    int wheel_up = take_press(input_wheel_up);
    take_press(input_wheel_down);
    if (!back && !wheel_up) return 0;
    auto_mode = 0;
    hide_auto_mark();
    if (back) open_system_menu();
    else show_history_from_wait();
    return 1;
}

// Auto mode ends a wait once its pause has passed since the wait began, or
// since A turned it on during the wait (*began_ms -1: not timing).
static int auto_pause_over(int* began_ms)
{
    if (!auto_mode) {
        *began_ms = -1;
        return 0;
    }
    if (*began_ms < 0) *began_ms = now_ms(0);
    return now_ms(0) - *began_ms >= auto_pause_ms();
}

// The wait at a "▲" as the reader first meets it; a press that finished the
// text up to here (swallow) passes it only once it has been let go.
static void poll_at_marker(bool swallow)
{
    if (skip_held() && window_active()) return;

    int began_ms = -1;
    show_auto_mark();
    for (;;) {
        pump_messages();
        if (!window_active()) continue;
        bool enter = key_down(key_return) || key_down(key_keypad_enter);
        bool space = key_down(key_space);
        if (swallow) {
            if (enter || space) enter = space = false;
            else swallow = false;
        }
        if (enter) {
            auto_mode = 0;
            return;
        }
        bool advance = space || (mouse_buttons() & 1);
        if (in_menu_zone()) {
            // The auto mark is the display's alone: the menu's picture, and
            // so a saved thumbnail, is taken without it.
            hide_auto_mark();
            open_system_menu();
            if (load_request >= 1 || script_restart == 1) return;
            show_auto_mark();
        }
        if (serve_reader_at_wait()) {
            if (load_request >= 1 || script_restart == 1) return;
            // A key that closed the menu or the history does not go on as well.
            swallow = true;
            advance = false;
        }
        if (auto_pause_over(&began_ms)) return;
        end_if_close_requested();
        if (advance) {
            auto_mode = 0;
            break;
        }
    }

    // A held left button passes one marker every 500 ms.
    int pressed_at = now_ms(0);
    while (mouse_buttons() & 1) {
        pump_messages();
        if (now_ms(0) - pressed_at > 500) return;
        end_if_close_requested();
    }
}

void wait_at_marker()
{
    present_frame();
    bool finished = finish_text != 0;
    finish_text = 0;
    poll_at_marker(finished);
    reader_wait_ended();
}

// How many of keypad Enter, Return, Space and the left button are held.
static int held_inputs()
{
    return (key_down(key_keypad_enter) != 0) + (key_down(key_return) != 0) + (key_down(key_space) != 0) +
           (mouse_buttons() & 1);
}

static void poll_page_turn()
{
    int held = held_inputs();
    int now = held;
    int began_ms = -1;
    show_auto_mark();
    // The page turns on the second change of the held count: a press and its
    // release, or a held key's release and the next press.
    for (int phase = 0; phase < 2; phase++) {
        for (;;) {
            pump_messages();
            if (window_active()) {
                if (in_menu_zone()) {
                    hide_auto_mark();
                    open_system_menu();
                    if (load_request >= 1 || script_restart == 1) return;
                    show_auto_mark();
                }
                if (serve_reader_at_wait() && (load_request >= 1 || script_restart == 1)) return;
                if (auto_pause_over(&began_ms)) return;
                now = held_inputs();
                end_if_close_requested();
            }
            if (now != held) {
                held = now;
                auto_mode = 0;
                break;
            }
        }
    }
}

void wait_page_turn()
{
    flip();
    finish_text = 0;
    poll_page_turn();
    reader_wait_ended();
}

void run_text_flow()
{
    // Keys and clicks from before the story began are no reader's request.
    forget_presses();
next_page:
    pump_messages();
new_page:
    finish_text = 0;
    if (load_requested()) {
        restore_slot(load_request);
        load_request = 0;
    }
    pen_x = first_column_x;
new_column:
    pen_y = first_row_y;
new_place:
    end_if_close_requested();
    pump_messages();
dispatch:
    if (load_requested()) goto new_page;
    end_if_close_requested();
    if (script_restart == 1) {
        script_restart = 0;
        script_pos = 1;
        goto new_page;
    }
    switch (text_flow_step(script_pos, pen_y)) {
    case story_end_step: goto next_row;
    case command_step:
        run_command();
        script_pos += command_cells;
        goto dispatch;
    case click_step:
        wait_at_marker();
        if (load_requested()) goto new_page;
        script_pos++;
        goto dispatch;
    case column_end_step:
        script_pos++;
        goto next_column;
    case no_op_step:
        script_pos++;
        goto dispatch;
    case pause_step:
        wait_ms(500);
        script_pos++;
        goto dispatch;
    case ruby_step:
        script_pos++;
        draw_glyph_pair(pen_x, pen_y);
        script_pos += 3;
        goto dispatch;
    case glyph_step:
        draw_glyph(pen_x, pen_y);
        script_pos++;
        goto next_row;
    case column_full_step: goto next_column;
    }
next_row:
    pen_y += row_step;
    if (pen_y <= last_row_y) goto new_place;
next_column:
    pen_x -= column_step;
    if (pen_x >= last_column_x) goto new_column;

    // Page end: wait, run the markers and commands that follow the page,
    // fade the page into the bare scene and clear the text. A load or a
    // return to the start chosen in the menu during a wait leaves the display
    // black for the restore or the first page: the commands after this page
    // belong to the game being left and are not run.
    wait_page_turn();
    if (load_requested() || script_restart == 1) goto new_page;
    for (;;) {
        flow_step step = text_flow_step(script_pos, first_row_y);
        if (step == command_step) {
            run_command();
            script_pos += command_cells;
            if (script_restart == 1) {
                script_restart = 0;
                script_pos = 1;
                goto new_page;
            }
        } else if (step == click_step) {
            wait_page_turn();
            if (load_requested() || script_restart == 1) goto new_page;
            script_pos++;
        } else if (step == no_op_step) {
            script_pos++;
        } else if (step == pause_step) {
            wait_ms(500);
            script_pos++;
        } else {
            break;
        }
    }
    fade_scene_in();
    select_and_clear(text_dark_layer);
    select_and_clear(text_layer);
    goto next_page;
}
