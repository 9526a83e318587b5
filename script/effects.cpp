// Screen effects named by "com" commands: the redraw of the page's text over a
// soft shadow of its annotation characters, the frame and dimming switches,
// and the transitions that leave the screen and scene_screen plain white or
// black, with the colour fade that the system menu and the restore share.
#include <cstring>

#include "platform/platform.h"
#include "script/script.h"

constexpr int screen_width = 800;
constexpr int screen_height = 600;
constexpr int settle_ms = 500;            // the pause around the curtain and after the slow fades

// "txtwrite": the annotation characters blurred (width 8, variance 1.0) into a
// shadow, then glyphs and shadow shown at strengths 10, 25, ... 70.
constexpr int shadow_blur_width = 8;
constexpr int shadow_blur_strength = 100;
constexpr int redraw_first = 10;
constexpr int redraw_last = 75;
constexpr int redraw_step = 15;

// "curtain1": the curtain's left edge from the right side of the screen to 150 beyond the left.
constexpr int curtain_first_x = 800;
constexpr int curtain_last_x = -150;
constexpr int curtain_step = 10;

// "fill_blk": the same 50-pixel band of the curtain picture over 16 strips,
// the band starting at column 0, 1, ... 100, one frame and a 20 ms wait each.
constexpr int strip_width = 50;
constexpr int strip_count = 16;
constexpr int strip_last_column = 100;
constexpr int strip_frame_ms = 20;

// What a colour fade does once scene_screen holds the colour.
enum fade_ending {
    keep_last_frame,     // the screen keeps the loop's last frame
    pause_after,         // the same, then half a second's pause
    show_scene,          // scene_screen is shown once: the screen becomes the plain colour
};

enum effect_kind { redraw_text, set_frame, set_dim, fade_colour, slide_curtain, fill_strips };

struct screen_effect {
    char name[9];
    effect_kind kind;
    int value;           // set_frame, set_dim: the flag's new value; fade_colour: grey level of the colour (255 white, 0 black)
    int step;            // fade_colour: the alpha step
    fade_ending ending;  // fade_colour: what follows the fade
};

// The effects, in the order the command names are compared.
constexpr screen_effect screen_effects[] = {
    {"txtwrite", redraw_text, 0, 0, keep_last_frame},
    {"frame_on", set_frame, 1, 0, keep_last_frame},
    {"frame_of", set_frame, 0, 0, keep_last_frame},
    {"fill_blk", fill_strips, 0, 0, keep_last_frame},
    {"curtain1", slide_curtain, 0, 0, keep_last_frame},
    {"white_01", fade_colour, 255, 1, pause_after},
    {"white_02", fade_colour, 255, 10, keep_last_frame},
    {"bright_d", set_dim, 1, 0, keep_last_frame},
    {"bright_u", set_dim, 0, 0, keep_last_frame},
    {"black_01", fade_colour, 0, 5, show_scene},
    {"black_02", fade_colour, 0, 15, show_scene},
};

// fade_to_black: black at steps of 5, then black laid once more at the last alpha.
constexpr int black_fade_step = 5;

// Copies what the reader sees into surface.
static void grab_screen(int surface)
{
    set_draw_target(front_buffer);
    grab_target(0, 0, screen_width, screen_height, surface);
}

static void fill_screen(unsigned colour) { draw_box(0, 0, screen_width, screen_height, colour, 1); }

// The snapshot of the screen is redrawn every frame and the colour laid over
// it at alpha 1, 1 + step, ... up to 255, so each frame shows the colour at
// exactly that alpha. scene_screen is then filled with the colour under the
// last alpha, which stays in force.
void fade_to_colour(unsigned colour, int step)
{
    if (step < 1) step = 1;   // a step of 0 would never end
    grab_screen(scene_screen);
    set_draw_target(effect_screen);
    fill_screen(colour);
    set_draw_target(back_buffer);
    for (int alpha = 1; alpha <= 255; alpha += step) {
        set_blend(1, 255);
        draw_image(0, 0, scene_screen, 0);
        set_blend(1, alpha);
        draw_image(0, 0, effect_screen, 1);
        present_frame();
        pump_messages();
    }
    select_and_clear(scene_screen);
    fill_screen(colour);
}

void fade_to_black()
{
    fade_to_colour(rgb(0, 0, 0), black_fade_step);
    set_draw_target(back_buffer);
    fill_screen(rgb(0, 0, 0));
    present_frame();
}

static void run_colour_fade(const screen_effect& e)
{
    fade_to_colour(rgb(e.value, e.value, e.value), e.step);
    switch (e.ending) {
    case keep_last_frame:
        break;
    case pause_after:
        wait_ms(settle_ms);
        break;
    case show_scene:
        set_draw_target(back_buffer);
        set_blend(1, 255);
        draw_image(0, 0, scene_screen, 0);
        present_frame();
        break;
    }
}

// "txtwrite": the page's glyphs over a blurred copy of the black annotation
// characters, faded in over the screen as it was, then the glyphs once more
// at full strength. Only the screen changes.
static void redraw_text_with_shadow()
{
    select_and_clear(effect_screen);
    set_blend(17, 255);
    set_draw_target(effect_screen);
    draw_image(0, 0, text_dark_layer, 1);
    filter_image(effect_screen, 1, shadow_blur_width, shadow_blur_strength);
    draw_image(0, 0, text_layer, 1);
    grab_screen(effect_screen_2);
    set_draw_target(back_buffer);
    for (int strength = redraw_first; strength <= redraw_last; strength += redraw_step) {
        set_blend(17, 255);
        draw_image(0, 0, effect_screen_2, 1);
        set_blend(17, strength);
        draw_image(0, 0, effect_screen, 1);
        present_frame();
    }
    set_blend(17, 255);
    draw_image(0, 0, text_layer, 1);
    present_frame();
}

// "curtain1": the curtain picture slides in from the right over the snapshot,
// each position drawn over the last, and the screen ends pure black.
static void run_curtain()
{
    grab_screen(scene_screen);
    wait_ms(settle_ms);
    set_draw_target(back_buffer);
    set_blend(1, 255);
    draw_image(0, 0, scene_screen, 0);
    for (int x = curtain_first_x; x >= curtain_last_x; x -= curtain_step) {
        draw_image(x, 0, curtain_image, 1);
        present_frame();
        pump_messages();
    }
    select_and_clear(scene_screen);
    fill_screen(rgb(0, 0, 0));
    set_draw_target(back_buffer);
    select_and_clear(back_buffer);
    set_blend(1, 255);
    draw_image(0, 0, scene_screen, 0);
    present_frame();
    wait_ms(settle_ms);
}

// "fill_blk": every frame lays the band of the curtain picture that starts at
// the frame's column over all 16 strips once more, so the black builds up.
static void run_strip_fill()
{
    grab_screen(scene_screen);
    set_draw_target(back_buffer);
    set_blend(1, 255);
    draw_image(0, 0, scene_screen, 0);
    for (int column = 0; column <= strip_last_column; column++) {
        for (int strip = 0; strip < strip_count; strip++) {
            draw_image_part(strip * strip_width, 0, column, 0, strip_width, screen_height, curtain_image, 1, 0);
            pump_messages();
        }
        present_frame();
        wait_ms(strip_frame_ms);
    }
    select_and_clear(scene_screen);
    fill_screen(rgb(0, 0, 0));
    wait_ms(settle_ms);
}

int is_screen_effect(const char* name)
{
    for (const screen_effect& e : screen_effects)
        if (name && std::strcmp(name, e.name) == 0) return 1;
    return 0;
}

int run_screen_effect(const char* name)
{
    if (!name) return 0;
    for (const screen_effect& e : screen_effects) {
        if (std::strcmp(name, e.name) != 0) continue;
        switch (e.kind) {
        case redraw_text: redraw_text_with_shadow(); break;
        case set_frame: frame_visible = e.value; break;
        case set_dim: dim_background = e.value; break;
        case fade_colour: run_colour_fade(e); break;
        case slide_curtain: run_curtain(); break;
        case fill_strips: run_strip_fill(); break;
        }
        return 1;
    }
    return 0;
}
