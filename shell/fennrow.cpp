// Start-up: configures the platform, makes the fonts, surfaces and fixed
// pictures, loads the first script and hands over to the text flow. Also the
// one way the game ends itself.
#include <cstdlib>

#include "platform/platform.h"
#include "script/script.h"
#include "shell/engine_state.h"
#include "shell/shell.h"

constexpr char font_face[] = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e"; // ＭＳ ゴシック
constexpr char first_script[] = "./data/000_0001.txt";
const char* const start_pictures[4] = {"data/fademask.png", "data/fill_black.png", "data/frame_nomal.png",
                                       "data/system_left.png"};

struct font_spec {
    int* font;
    int size, thickness, type;
};

// Created in this order; type 35 has an edge, 34 none.
static const font_spec start_fonts[] = {
    {&text_font, 27, 5, 35},
    {&small_text_font, 25, 5, 35},
    {&list_font_small, 13, 6, 34},
    {&list_font_large, 17, 6, 34},
};

struct screen_spec {
    int* screen;
    int width, height, has_alpha;
};

static const screen_spec start_screens[] = {
    {&text_dark_layer, 800, 600, 1}, {&text_layer, 800, 600, 1},   {&glyph_screen, 100, 100, 1},
    {&glyph_backdrop, 50, 50, 1},    {&effect_screen, 800, 600, 1}, {&effect_screen_2, 800, 600, 1},
    {&scene_screen, 800, 600, 0},    {&background_screen, 800, 600, 0},
};

void end_program()
{
    platform_end();
    std::exit(0);
}

// Fills a new screen with a picture file, drawn with or without transparency.
static int make_picture_screen(int width, int height, const char* path, int trans)
{
    int screen = make_screen(width, height, 1);
    int picture = load_image(path, 0);
    set_draw_target(screen);
    draw_image(0, 0, picture, trans);
    delete_handle(picture);
    return screen;
}

// The first script cannot be opened: the story cannot start, so say so in the
// window and wait for the reader to close it.
[[noreturn]] static void show_missing_first_script()
{
    set_draw_target(back_buffer);
    draw_text(0, 30, rgb(255, 255, 255), "%s%s", open_failed_text, script_path);
    present_frame();
    for (;;) {
        wait_any_key();
        if (process_messages() == -1 || close_requested(0) == 1) end_program();
    }
}

int start_game()
{
    set_screen_mode(800, 600, 32, 60);
    set_windowed(1);
    set_wait_vsync(1);
    set_always_run(1);
    set_window_title("Fennrow");
    set_close_box_ends_program(0);
    if (platform_init() == -1) return -1;

    set_key_colour(0, 255, 0);
    set_default_font_face(font_face, -1);
    set_default_font_thickness(5);
    frame_visible = 1;
    dim_background = 1;
    set_font_premultiplied_alpha(1);
    for (const font_spec& f : start_fonts) *f.font = create_font(nullptr, f.size, f.thickness, f.type, -1, -1, 0, -1);
    for (const screen_spec& s : start_screens) *s.screen = make_screen(s.width, s.height, s.has_alpha);
    wipe_mask_image = load_image(start_pictures[0], 0);
    curtain_image = load_image(start_pictures[1], 0);
    frame_screen = make_picture_screen(800, 600, start_pictures[2], 1);
    side_panel_image = make_picture_screen(300, 600, start_pictures[3], 0);

    // The start-up texts land on the side panel, which is the draw target
    // here, and are cleared at once: with the script present none is seen.
    script_restart = 0;
    clear_page_starts();
    long size = file_size(first_script);
    draw_text(0, 20, rgb(255, 255, 255), file_size_format, static_cast<int>(size));
    int opened = load_script(first_script);
    if (opened) draw_text(0, 30, rgb(255, 255, 255), "%s", open_succeeded_text);
    clear_target();
    return opened;
}

int fennrow_main()
{
    int started = start_game();
    if (started == -1) return -1;
    if (!started) show_missing_first_script();
    run_text_flow();
}
