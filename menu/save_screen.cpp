// The save screen: the three slots with their dates, thumbnails and "Delete"
// labels over "data/save_menu.png"; a click on a row saves the game there,
// a click on "Delete" empties the slot. Also the pieces the load screen
// shares: the thumbnails, the fade-in and the repair of missing slot files.
#include "menu/menu.h"
#include "platform/platform.h"
#include "script/script.h"

constexpr char save_art[] = "data/save_menu.png";
constexpr char delete_label[] = "Delete";
constexpr int header_limit = 30;

int in_rect(const int (&rect)[4]) { return mouse_in_rect(rect[0], rect[1], rect[2], rect[3]); }

void draw_slot_thumbnail(int slot, int slot_screen)
{
    int reduced = make_screen(266, 200, 0);
    int bitmap = load_image(slot_files[slot - 1].thumbnail, open_no_links);
    set_draw_target(reduced);
    draw_image_stretched(0, 0, 266, 200, bitmap, 0);
    filter_image(reduced, 2, 2);
    set_draw_target(slot_screen);
    const slot_place& place = slot_places[slot - 1];
    draw_image_part(place.thumbnail_x, place.thumbnail_y, 0, 0, 133, 100, reduced, 0, 0);
    delete_handle(bitmap);
    delete_handle(reduced);
}

void fade_in_slot_screen(int slot_screen, int backdrop, int shown)
{
    set_draw_target(back_buffer);
    for (int a = 0; a < 200; a += 16) {
        if (!shown) {
            set_blend(1, 255);
            draw_image(0, 0, backdrop, 0);
        }
        set_blend(1, a);
        draw_image(0, 0, slot_screen, 0);
        present_frame();
    }
    set_blend(1, 255);
    draw_image(0, 0, slot_screen, 0);
    present_frame();
}

int read_slot_for_build(int slot, int limit, slot_header* header, int (&repaired)[3], int* write_failed)
{
    read_slot_header(slot, limit, header);
    if (!header->missing) return 0;
    // A slot whose files are missing gets its empty form, once: if that
    // cannot be written, the slot shows "NO DATA" instead of a build that
    // never ends.
    if (!repaired[slot - 1]) {
        repaired[slot - 1] = 1;
        if (write_empty_slot(slot) == 0) return 1;
    }
    *write_failed = 1;
    return 0;
}

// Builds the slot screen from the slot files; slot_used is filled in.
static int build_save_screen(int (&slot_used)[3], const char* notice)
{
    int repaired[3] = {0, 0, 0};
    for (;;) {
        int slot_screen = make_screen(800, 600, 0);
        int art = load_image(save_art, 0);
        set_draw_target(slot_screen);
        draw_image(0, 0, art, 0);
        delete_handle(art);
        int rebuild = 0, write_failed = 0;
        for (int slot = 1; slot <= 3 && !rebuild; slot++) {
            slot_header header;
            rebuild = read_slot_for_build(slot, header_limit, &header, repaired, &write_failed);
            if (rebuild) break;
            const slot_place& place = slot_places[slot - 1];
            slot_used[slot - 1] = header.used;
            draw_text_font(place.text_x, place.text_y, rgb(240, 240, 255), list_font_large, "%s",
                           header.used ? header.date : no_data_text);
        }
        if (rebuild) {
            delete_handle(slot_screen);
            continue;
        }
        for (int slot = 1; slot <= 3; slot++)
            if (slot_used[slot - 1]) draw_slot_thumbnail(slot, slot_screen);
        set_draw_target(slot_screen);
        for (int slot = 1; slot <= 3; slot++)
            if (slot_used[slot - 1])
                draw_text_font(delete_label_x, slot_places[slot - 1].text_y, rgb(210, 210, 255), list_font_small, "%s",
                               delete_label);
        if (write_failed && !notice) notice = write_failed_text;
        if (notice) draw_text_font(notice_x, notice_y, rgb(255, 160, 160), list_font_large, "%s", notice);
        return slot_screen;
    }
}

void show_save_screen()
{
    int backdrop = make_image(800, 600, 0);
    set_draw_target(front_buffer);
    grab_target(0, 0, 800, 600, backdrop);
    set_draw_target(back_buffer);
    pump_messages();
    int shown = 0, leave = 0;
    const char* notice = nullptr;
    slot_focus focus = {0, 0};

    while (!leave) {
        int slot_used[3] = {0, 0, 0};
        int slot_screen = build_save_screen(slot_used, notice);
        fade_in_slot_screen(slot_screen, backdrop, shown);
        shown = 1;
        while (mouse_buttons() & 1) pump_messages();
        if (keyboard_focus) show_slot_focus(focus, slot_screen);

        int rebuild = 0;
        while (!rebuild) {
            pump_messages();
            if (leave) break;
            // The keyboard names a place (key_row 1..3 a slot, 4 the back
            // button); the right button and Escape are the back button.
            int key_row = take_back_press() ? 4 : 0;
            if (!key_row && slot_screen_keys(&focus, slot_used, slot_screen)) key_row = focus.row + 1;
            if (!key_row && !(mouse_buttons() & 1)) continue;
            int hit = 0;
            for (int slot = 1; slot <= 3 && !hit; slot++) {
                const slot_place& place = slot_places[slot - 1];
                if (key_row ? key_row != slot : !in_rect(place.row)) continue;
                hit = 1;
                bool on_delete = key_row ? focus.on_delete != 0 : in_rect(place.delete_box);
                if (slot_used[slot - 1] && on_delete) {
                    if (confirm_dialog(save_delete_questions[slot - 1])) {
                        notice = write_empty_slot(slot) == 0 ? nullptr : write_failed_text;
                        rebuild = 1;
                    }
                } else if (confirm_dialog(save_questions[slot - 1])) {
                    notice = write_saved_game(slot) == 0 ? nullptr : save_failed_text;
                    rebuild = 1;
                }
            }
            if (!hit && (key_row == 4 || (!key_row && in_rect(back_button)))) leave = 1;
        }
        delete_handle(slot_screen);
    }
    delete_handle(backdrop);
}
