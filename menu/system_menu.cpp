// The left-edge system menu: a blurred copy of the screen with the side panel
// over it, whose items lead to the save and load screens, the history, a view
// of the picture alone, the return to the start and quitting.
#include <cstring>

#include "menu/menu.h"
#include "platform/platform.h"
#include "script/script.h"
#include "shell/shell.h"

enum menu_action { close_menu, open_save, open_load, open_history, view_picture, return_to_start, quit_game };

struct menu_item {
    int x1, y1, x2, y2;
    menu_action action;
};

// The items of the side panel, tested in this order while the left button is
// held; the first that holds the cursor acts. Everything right of the panel closes.
constexpr menu_item menu_items[] = {
    {230, 0, 800, 600, close_menu},
    {23, 140, 93, 161, open_save},
    {23, 96, 93, 126, open_load},
    {23, 175, 144, 196, open_history},
    {23, 209, 155, 240, view_picture},
    {23, 415, 85, 442, return_to_start},
    {23, 455, 70, 485, quit_game},
};

// The items in the keyboard's order, top to bottom: load, save, history,
// picture-only view, return to the start, quit (places in menu_items).
constexpr int keyboard_order[] = {2, 1, 3, 4, 5, 6};
constexpr int keyboard_items = 6;

constexpr char first_script_path[] = "data/000_0001.txt";

// Fade schedules: (first, step, limit) with the strength running while below the limit.
struct fade_steps {
    int first, step, limit;
};
constexpr fade_steps menu_fade_in = {1, 8, 250};      // 1, 9, … 249: 32 frames
constexpr fade_steps picture_fade = {1, 8, 250};      // the picture-only view, both ways
constexpr fade_steps menu_fade_out = {0, 7, 180};     // 0, 7, … 175: 26 frames
constexpr int music_fade_first = 255, music_fade_step = 5, music_fade_step_ms = 10;

static int blurred_copy = -1;    // menu_backdrop blurred once at opening
static int return_picture = -1;  // the menu as shown, taken by the picture-only view


static void draw_menu()
{
    draw_image(0, 0, blurred_copy, 0);
    draw_image(0, 0, side_panel_image, 1);
}

static void release_menu_images()
{
    delete_handle(blurred_copy);
    delete_handle(menu_backdrop);
    delete_handle(side_panel_image);
    delete_handle(return_picture);
    blurred_copy = menu_backdrop = side_panel_image = return_picture = -1;
}

// Fades an opaque picture in over what the back buffer shows, then draws it whole.
static void fade_picture_in(int picture, fade_steps steps)
{
    for (int a = steps.first; a < steps.limit; a += steps.step) {
        set_blend(1, a);
        draw_image(0, 0, picture, 0);
        present_frame();
    }
    set_blend(1, 255);
    draw_image(0, 0, picture, 0);
    present_frame();
}

static void open_menu_images()
{
    menu_backdrop = make_screen(800, 600, 0);
    set_draw_target(front_buffer);
    grab_target(0, 0, 800, 600, menu_backdrop);
    // The start-up copy of the panel is replaced by a fresh one at every opening;
    // later openings find the handle already released.
    if (side_panel_image != -1) delete_handle(side_panel_image);
    side_panel_image = load_image("data/system_left.png", 0);
    blurred_copy = make_screen(800, 600, 0);
    set_draw_target(blurred_copy);
    draw_image(0, 0, menu_backdrop, 0);
    filter_image(blurred_copy, 1, 32, 1500);
    return_picture = make_screen(800, 600, 0);
    set_draw_target(back_buffer);
}

static void fade_menu_in()
{
    for (int a = menu_fade_in.first; a < menu_fade_in.limit; a += menu_fade_in.step) {
        set_blend(1, a);
        draw_menu();
        pump_messages();
        present_frame();
    }
    set_blend(1, 255);
    draw_menu();
    present_frame();
}

// The menu at once over a screen of its own that left nothing of it on display.
static void show_menu_again()
{
    set_draw_target(back_buffer);
    set_blend(1, 255);
    draw_menu();
    present_frame();
}

// Fades back to the screen as it was when the menu opened and releases the images.
static void close_system_menu()
{
    for (int a = menu_fade_out.first; a < menu_fade_out.limit; a += menu_fade_out.step) {
        set_blend(1, a);
        draw_image(0, 0, menu_backdrop, 0);
        present_frame();
        pump_messages();
    }
    set_blend(1, 255);
    draw_image(0, 0, menu_backdrop, 1);
    present_frame();
    release_menu_images();
    pump_messages();
}

// The background picture alone, without text, frame or dimming, until any key
// or button; then the menu fades back.
static void show_picture_only()
{
    set_draw_target(front_buffer);
    grab_target(0, 0, 800, 600, return_picture);
    set_draw_target(back_buffer);
    fade_picture_in(background_screen, picture_fade);
    wait_any_key();
    forget_presses();   // the key that ended the view did only that
    fade_picture_in(return_picture, picture_fade);
}

// Reloads the first script with the music faded out, the screen faded to
// black and the text cleared; the text flow starts the story again at its
// next check. When the script cannot be opened, says so and changes nothing.
static void restart_story()
{
    int script_file = file_open(first_script_path, 0);
    if (script_file <= 0) {
        set_draw_target(back_buffer);
        draw_text(0, 30, rgb(255, 255, 255), "%s", open_failed_text);
        release_menu_images();
        return;
    }
    for (int volume = music_fade_first; volume >= 0; volume -= music_fade_step) {
        set_sound_volume(volume, bgm_sound);
        wait_ms(music_fade_step_ms);
    }
    stop_sound(bgm_sound);
    fade_to_black();
    // The page being left went with the screen: the first page starts on
    // empty text layers, as after a page end, so that a later redraw of the
    // text brings back nothing of it.
    select_and_clear(text_dark_layer);
    select_and_clear(text_layer);
    set_draw_target(back_buffer);

    std::strcpy(script_path, first_script_path);
    read_script_file(script_file, file_size(first_script_path));
    file_close(script_file);
    clear_page_starts();
    page_count = 1;
    page_start_pos = 1;
    script_restart = 1;

    release_menu_images();
    pump_messages();
}

static const menu_item* item_under_cursor()
{
    for (const menu_item& item : menu_items)
        if (mouse_in_rect(item.x1, item.y1, item.x2, item.y2)) return &item;
    return nullptr;
}

// The menu with the focus mark on an item, at once.
static void show_menu_focus(int focus)
{
    set_draw_target(back_buffer);
    set_blend(1, 255);
    draw_menu();
    const menu_item& item = menu_items[keyboard_order[focus]];
    const int rect[4] = {item.x1, item.y1, item.x2, item.y2};
    draw_focus_mark(rect);
    present_frame();
}

// An item chosen from the keyboard (the right button or Escape: closing), or null.
static const menu_item* item_from_keys(int* focus)
{
    if (take_back_press()) return &menu_items[0];
    focus_key key = take_focus_key();
    if (key == no_focus_key) return nullptr;
    if (key == focus_choose) return &menu_items[keyboard_order[*focus]];
    *focus = step_focus(*focus, key, keyboard_items);
    show_menu_focus(*focus);
    return nullptr;
}

static void run_system_menu()
{
    open_menu_images();
    fade_menu_in();
    int focus = 0;
    if (keyboard_focus) show_menu_focus(focus);

    // The menu looks at the button being held, not at a press: a button still
    // held when an item comes back counts at once as a click where the cursor is.
    for (;;) {
        pump_messages();
        const menu_item* item = item_from_keys(&focus);
        if (!item) {
            if (!(mouse_buttons() & 1)) continue;
            item = item_under_cursor();
            if (!item) continue;
        }
        switch (item->action) {
        case close_menu:
            close_system_menu();
            return;
        case open_save:
            show_save_screen();
            close_system_menu();
            return;
        case open_load:
            show_load_screen();
            if (load_request != 0) {
                fade_to_black();
                release_menu_images();
                return;
            }
            show_menu_again();
            break;
        case open_history:
            show_history();
            break;
        case view_picture:
            show_picture_only();
            break;
        case return_to_start:
            if (confirm_dialog(return_to_start_question)) {
                restart_story();
                return;
            }
            break;
        case quit_game:
            if (confirm_dialog(quit_question)) end_program();
            break;
        }
        if (keyboard_focus) show_menu_focus(focus);
    }
}

void open_system_menu()
{
    run_system_menu();
    // What was pressed in the menu is spent; the next opening starts from the pointer.
    forget_presses();
    keyboard_focus = 0;
}
