// Restoring a saved game: the music fades out, the saved script, page starts,
// picture, frame, dimming and music come back, and the scene fades in; the
// text flow then lays the saved page out again from its first character.
#include <cstring>

#include "menu/menu.h"
#include "platform/platform.h"
#include "script/script.h"

static saved_game restored;

// Volumes of the music's fade-out before the restore and its fade-in after.
constexpr int fade_out_first = 255, fade_out_step = 5;
constexpr int fade_in_first = 1, fade_in_step = 3, fade_in_last = 253;
constexpr int volume_step_ms = 10;

static void copy_path(char (&to)[text_buffer_size], const char (&from)[text_buffer_size])
{
    std::memcpy(to, from, text_buffer_size);
}

// The slot could not be read, or its script cannot be opened: nothing changes, and the page on screen is laid
// out again from its first character over the scene as it stands. Its page
// start, recorded when that character was drawn, is recorded again then.
static void redraw_current_page()
{
    script_pos = page_start_pos;
    if (page_count >= 1 && page_count - 1 < page_starts_capacity && page_starts[page_count - 1] == page_start_pos)
        page_count--;
    compose_scene();
    select_and_clear(text_dark_layer);
    select_and_clear(text_layer);
    // A dimmed scene has just been faded in by its composition.
    if (dim_background != 1) fade_scene_in();
}

// Background into background_screen at full brightness, then scene_screen
// from it at the saved dimming, with the frame over it when it is shown.
static void recompose_saved_scene()
{
    int picture = is_game_path(background_path) ? load_image(background_path, 0) : -1;
    set_draw_target(background_screen);
    set_bright(255, 255, 255);
    set_blend(1, 255);
    draw_image(0, 0, picture, 0);
    set_draw_target(scene_screen);
    if (dim_background == 1) set_bright(150, 150, 150);
    else set_bright(255, 255, 255);
    set_blend(1, 255);
    draw_image(0, 0, picture, 0);
    if (frame_visible == 1) {
        set_bright(255, 255, 255);
        set_blend(1, 255);
        draw_image(0, 0, frame_screen, 1);
    }
    set_bright(255, 255, 255);
    delete_handle(picture);
}

void restore_slot(int slot)
{
    // Everything is read and checked before anything changes.
    if (!read_saved_game(slot, &restored)) {
        redraw_current_page();
        // A script removed since the load screen was built: said as for any
        // script that cannot be opened, over the page the reader stays on.
        if (restored.script_unopened) {
            set_draw_target(back_buffer);
            draw_text(0, 30, rgb(255, 255, 255), "%s", open_failed_text);
            present_frame();
        }
        return;
    }

    for (int v = fade_out_first; v >= 0; v -= fade_out_step) {
        set_sound_volume(v, bgm_sound);
        wait_ms(volume_step_ms);
    }
    stop_sound(bgm_sound);
    fade_to_black();

    clear_page_starts();
    copy_path(script_path, restored.script_path);
    copy_path(bgm_path, restored.bgm_path);
    copy_path(background_path, restored.background_path);
    copy_path(reserved_text_1, restored.reserved_text[0]);
    copy_path(reserved_text_2, restored.reserved_text[1]);
    copy_path(reserved_text_3, restored.reserved_text[2]);
    page_count = restored.page_count;
    page_start_pos = restored.page_start_pos;
    frame_visible = restored.frame_visible;
    dim_background = restored.dim_background;
    present_frame();

    load_script(script_path);
    present_frame();
    script_pos = page_start_pos;
    for (int k = 1; k <= page_count; k++) page_starts[k] = restored.page_starts[k];

    recompose_saved_scene();
    select_and_clear(text_dark_layer);
    select_and_clear(text_layer);

    delete_handle(bgm_sound);
    bgm_sound = is_game_path(bgm_path) ? load_sound(bgm_path, 3, -1) : -1;
    set_sound_volume(0, bgm_sound);
    play_sound(bgm_sound, 3, 1);
    for (int v = fade_in_first; v <= fade_in_last; v += fade_in_step) {
        set_sound_volume(v, bgm_sound);
        wait_ms(volume_step_ms);
    }
    fade_scene_in();
}
