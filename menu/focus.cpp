// The keyboard on the menu's screens: a focus mark in the gold of the menu's
// art around the item it rests on, moved with the arrows and Tab and chosen
// with Return or Space. It appears when a screen is opened from the keyboard
// or at the first key; the pointer keeps working beside it.
#include "menu/menu.h"
#include "platform/platform.h"
#include "script/script.h"

constexpr int focus_margin = 3;        // the mark stands this far outside the item
constexpr int focus_width = 2;         // and is this thick

void draw_focus_mark(const int (&rect)[4])
{
    set_draw_target(back_buffer);
    set_blend(1, 255);
    unsigned gold = rgb(236, 214, 160);
    for (int i = 0; i < focus_width; i++) {
        int grow = focus_margin + i;
        draw_box(rect[0] - grow, rect[1] - grow, rect[2] + 1 + grow, rect[3] + 1 + grow, gold, 0);
    }
}

focus_key take_focus_key()
{
    if (!window_active()) return no_focus_key;
    focus_key key = no_focus_key;
    if (take_press(key_arrow_down)) key = focus_next;
    else if (take_press(key_arrow_up)) key = focus_previous;
    else if (take_press(key_tab)) key = key_down(key_left_shift) || key_down(key_right_shift) ? focus_previous : focus_next;
    else if (take_press(key_arrow_left) + take_press(key_arrow_right) > 0) key = focus_side;
    else if (take_press(key_return) + take_press(key_keypad_enter) + take_press(key_space) > 0) key = focus_choose;
    if (key == no_focus_key) return key;
    // The first key on a screen opened with the pointer only shows the mark.
    if (!keyboard_focus) {
        keyboard_focus = 1;
        return focus_shown;
    }
    return key;
}

int step_focus(int focus, focus_key key, int count)
{
    if (key == focus_next) return (focus + 1) % count;
    if (key == focus_previous) return (focus + count - 1) % count;
    return focus;
}

int slot_screen_keys(slot_focus* focus, const int (&slot_used)[3], int slot_screen)
{
    focus_key key = take_focus_key();
    if (key == no_focus_key) return 0;
    if (key == focus_choose) return 1;
    if (key == focus_next || key == focus_previous) {
        focus->row = step_focus(focus->row, key, 4);
        focus->on_delete = 0;
    } else if (key == focus_side && focus->row < 3 && slot_used[focus->row]) {
        focus->on_delete = !focus->on_delete;
    }
    show_slot_focus(*focus, slot_screen);
    return 0;
}

void show_slot_focus(slot_focus focus, int slot_screen)
{
    set_draw_target(back_buffer);
    set_blend(1, 255);
    draw_image(0, 0, slot_screen, 0);
    if (focus.row == 3) draw_focus_mark(back_button);
    else if (focus.on_delete) draw_focus_mark(slot_places[focus.row].delete_box);
    else draw_focus_mark(slot_places[focus.row].row);
    present_frame();
}
