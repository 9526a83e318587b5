// The load screen: the three slots over "data/load_menu.png"; a click on a
// used slot's row asks for its restore, which the text flow carries out once
// the menu has closed, and a click on its "Delete" empties the slot.
#include "menu/menu.h"
#include "platform/platform.h"
#include "script/script.h"

constexpr char load_art[] = "data/load_menu.png";
constexpr char delete_label[] = "Delete";
constexpr int header_limit = 256;
constexpr int slot_text_size = 17, delete_label_size = 10, slot_text_type = 34;

// Builds the slot screen from the slot files; slot_used is filled in. Leaves
// the default font at size 10, type 34.
static int build_load_screen(int (&slot_used)[3], const char* notice)
{
    int repaired[3] = {0, 0, 0};
    for (;;) {
        int slot_screen = make_screen(800, 600, 0);
        int art = load_image(load_art, 0);
        set_draw_target(slot_screen);
        draw_image(0, 0, art, 0);
        delete_handle(art);
        set_default_font_size(slot_text_size);
        set_default_font_type(slot_text_type);
        int rebuild = 0, write_failed = 0;
        for (int slot = 1; slot <= 3 && !rebuild; slot++) {
            slot_header header;
            rebuild = read_slot_for_build(slot, header_limit, &header, repaired, &write_failed);
            if (rebuild) break;
            const slot_place& place = slot_places[slot - 1];
            slot_used[slot - 1] = header.used;
            // The third slot's date is drawn twice: first in the default font.
            if (slot == 3 && header.used) draw_text(place.text_x, place.text_y, rgb(255, 240, 240), "%s", header.date);
            draw_text_font(place.text_x, place.text_y, rgb(255, 210, 210), list_font_large, "%s",
                           header.used ? header.date : no_data_text);
        }
        if (rebuild) {
            delete_handle(slot_screen);
            continue;
        }
        pump_messages();
        for (int slot = 1; slot <= 3; slot++)
            if (slot_used[slot - 1]) draw_slot_thumbnail(slot, slot_screen);
        set_default_font_size(delete_label_size);
        set_draw_target(slot_screen);
        for (int slot = 1; slot <= 3; slot++)
            if (slot_used[slot - 1])
                draw_text_font(delete_label_x, slot_places[slot - 1].text_y, rgb(200, 200, 250), list_font_small, "%s",
                               delete_label);
        if (write_failed && !notice) notice = write_failed_text;
        if (notice) draw_text_font(notice_x, notice_y, rgb(255, 160, 160), list_font_large, "%s", notice);
        return slot_screen;
    }
}

// What a click in the waiting loop led to.
enum load_screen_outcome { keep_waiting, rebuild_screen, load_confirmed, leave_screen };

// A click in a slot's row. Only the second row waits for the button's
// release before its load question; the others ask at once.
static load_screen_outcome click_on_slot(int slot, int used, bool on_delete, const char** notice)
{
    if (on_delete && used) {
        if (!confirm_dialog(load_delete_questions[slot - 1])) return keep_waiting;
        if (slot == 2) wait_left_release();
        *notice = write_empty_slot(slot) == 0 ? nullptr : write_failed_text;
        if (slot != 2) wait_left_release();
        return rebuild_screen;
    }
    if (slot == 2) wait_left_release();
    else if (on_delete) return keep_waiting;
    if (!used || !confirm_dialog(load_questions[slot - 1])) return keep_waiting;
    load_request = slot;
    if (slot != 2) wait_left_release();
    return load_confirmed;
}

void show_load_screen()
{
    int backdrop = make_image(800, 600, 0);
    set_draw_target(front_buffer);
    grab_target(0, 0, 800, 600, backdrop);
    set_draw_target(back_buffer);
    pump_messages();
    int shown = 0;
    const char* notice = nullptr;
    slot_focus focus = {0, 0};

    load_screen_outcome outcome = rebuild_screen;
    while (outcome == rebuild_screen) {
        int slot_used[3] = {0, 0, 0};
        int slot_screen = build_load_screen(slot_used, notice);
        fade_in_slot_screen(slot_screen, backdrop, shown);
        shown = 1;
        while (mouse_buttons() & 1) pump_messages();
        if (keyboard_focus) show_slot_focus(focus, slot_screen);

        outcome = keep_waiting;
        while (outcome == keep_waiting) {
            pump_messages();
            // The keyboard names a place (key_row 1..3 a slot, 4 the back
            // button); the right button and Escape are the back button.
            int key_row = take_back_press() ? 4 : 0;
            if (!key_row && slot_screen_keys(&focus, slot_used, slot_screen)) key_row = focus.row + 1;
            if (!key_row && !(mouse_buttons() & 1)) continue;
            int hit = 0;
            for (int slot = 1; slot <= 3 && !hit; slot++) {
                if (key_row ? key_row != slot : !in_rect(slot_places[slot - 1].row)) continue;
                hit = 1;
                bool on_delete = key_row ? focus.on_delete != 0 : in_rect(slot_places[slot - 1].delete_box);
                outcome = click_on_slot(slot, slot_used[slot - 1], on_delete, &notice);
                if (outcome == keep_waiting && keyboard_focus) show_slot_focus(focus, slot_screen);
            }
            if (!hit && (key_row == 4 || (!key_row && in_rect(back_button)))) {
                wait_left_release();
                outcome = leave_screen;
            }
        }
        delete_handle(slot_screen);
    }
    delete_handle(backdrop);
    // After the back button the waiting loop takes one more turn, which pumps
    // messages twice before it returns.
    if (outcome == leave_screen) {
        pump_messages();
        pump_messages();
    }
}
