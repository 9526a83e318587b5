// Inline "[" commands: reads the command name and type code out of the
// fourteen cells, shows pictures with their transitions, rebuilds the scene
// with the frame and the dimming, switches scripts, and hands sounds to the
// music module and "com" names to the screen effects and the sound channels.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "script/script.h"

constexpr char missing_file_format[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1%s"; // ファイルがありません%s

// Where the fields sit in a command's cells, counted from the "[" cell. The
// separator (cell 9) and the closing cell (13) are never read.
constexpr int name_first_cell = 1;
constexpr int name_length = 8;
constexpr int type_first_cell = 10;
constexpr int type_length = 3;

enum command_kind {
    quick_picture_fade,   // "jpg"
    picture_wipe,         // "jp1"
    picture_cut,          // "jp2"
    slow_picture_fade,    // "jp3"
    sound_file,           // "wav" … "mp2": music or a sound effect
    script_switch,        // "txt"
    effect_or_channel,    // "com": the name says what to do
};

struct type_code {
    const char* code;
    const char* extension;   // of the asset file; none for "com"
    command_kind kind;
};

// Tested in this order; the first equal code is carried out.
constexpr type_code type_codes[] = {
    {"jpg", "jpg", quick_picture_fade}, {"jp1", "jpg", picture_wipe}, {"jp2", "jpg", picture_cut},
    {"jp3", "jpg", slow_picture_fade},  {"wav", "wav", sound_file},   {"wa2", "wav", sound_file},
    {"wa3", "wav", sound_file},         {"wa4", "wav", sound_file},   {"mp3", "mp3", sound_file},
    {"mp2", "mp3", sound_file},         {"txt", "txt", script_switch}, {"com", "", effect_or_channel},
};

// A picture fading in over what is on screen: alpha from first while below
// 256, one frame each, then a last frame at full strength.
struct picture_fade {
    int first, step;
    int wait_after_frame_ms;
};
constexpr picture_fade quick_fade = {1, 5, 0};    // "jpg": 51 frames
constexpr picture_fade slow_fade = {1, 1, 20};    // "jp3": 255 frames

// The strip wipe of "jp1": the same 50-pixel band of the wipe mask over each of
// the 16 strips, starting at column 100 and sliding towards the mask's left edge.
constexpr int wipe_first_column = 100;
constexpr int wipe_column_step = 3;
constexpr int wipe_strip_width = 50;
constexpr int wipe_wait_ms = 10;

constexpr int dimmed_brightness = 150;
constexpr int full_brightness = 255;

static unsigned white() { return rgb(255, 255, 255); }

// Copies a path into one of the 32-byte text buffers of the engine state.
static void copy_text(char* buffer, const char* text)
{
    std::snprintf(buffer, text_buffer_size, "%s", text);
}

// The first byte of each of count cells from cell first, as a string.
static void read_field(char* out, int first, int count)
{
    for (int i = 0; i < count; i++) out[i] = static_cast<char>(script_cells[first + i].lead);
    out[count] = 0;
}

command_fields read_command(int pos)
{
    command_fields command;
    read_field(command.name, pos + name_first_cell, name_length);
    read_field(command.type, pos + type_first_cell, type_length);
    return command;
}

static const type_code* find_type_code(const char* type)
{
    for (const type_code& t : type_codes)
        if (std::strcmp(type, t.code) == 0) return &t;
    return nullptr;
}

const char* command_extension(const char* type)
{
    const type_code* t = find_type_code(type);
    return t ? t->extension : nullptr;
}

int command_file(const command_fields& command, char (&path)[text_buffer_size])
{
    path[0] = 0;
    const type_code* t = find_type_code(command.type);
    if (!t || t->kind == effect_or_channel) return 0;
    std::snprintf(path, sizeof path, "data/%s.%s", command.name, t->extension);
    return 1;
}

static int file_exists(const char* path)
{
    int file = file_open(path, 0);
    if (file <= 0) return 0;
    file_close(file);
    return 1;
}

// A picture of "jp1" or "jp2" is missing: the path is shown on the back buffer
// until the reader presses a key or a button.
static void show_missing_picture(const char* path)
{
    draw_text(0, 30, white(), missing_file_format, path);
    present_frame();
    wait_any_key();
}

// Reads the picture into background_screen and scene_screen. A picture that
// does not decode leaves both as they were; background_path names it anyway.
static void load_picture(const char* path)
{
    copy_text(background_path, path);
    int picture = load_image(path, 0);
    set_draw_target(background_screen);
    draw_image(0, 0, picture, 0);
    set_draw_target(scene_screen);
    draw_image(0, 0, picture, 0);
    delete_handle(picture, 0);
}

static void fade_picture_in(const char* path, picture_fade fade)
{
    load_picture(path);
    set_draw_target(back_buffer);
    for (int alpha = fade.first; alpha < 256; alpha += fade.step) {
        set_blend(1, alpha);
        draw_image(0, 0, background_screen, 0);
        present_frame();
        if (fade.wait_after_frame_ms > 0) wait_ms(fade.wait_after_frame_ms);
    }
    set_blend(1, 255);
    draw_image(0, 0, background_screen, 0);
    present_frame();
    compose_scene();
}

static void wipe_picture_in(const char* path)
{
    set_draw_target(back_buffer);
    if (!file_exists(path)) {
        show_missing_picture(path);
        return;
    }
    load_picture(path);
    set_draw_target(back_buffer);
    set_blend(1, 255);
    for (int column = wipe_first_column; column >= 0; column -= wipe_column_step) {
        draw_image(0, 0, scene_screen, 0);
        for (int x = 0; x < 800; x += wipe_strip_width)
            draw_image_part(x, 0, column, 0, wipe_strip_width, 600, wipe_mask_image, 1, 0);
        pump_messages();
        wait_ms(wipe_wait_ms);
        present_frame();
    }
    compose_scene();
}

// "jp2": the picture at once, bare, with the frame and the dimming switched off.
static void cut_to_picture(const char* path)
{
    if (!file_exists(path)) {
        set_draw_target(back_buffer);
        show_missing_picture(path);
        return;
    }
    load_picture(path);
    dim_background = 0;
    frame_visible = 0;
    set_draw_target(back_buffer);
    draw_image(0, 0, scene_screen, 0);
    present_frame();
}

// "txt": the new script replaces the store from cell 1 and the story restarts
// there; a script that cannot be opened changes nothing.
static void switch_script(const char* path)
{
    if (!load_script(path)) return;
    copy_text(script_path, path);
    clear_page_starts();
    page_count = 1;
    page_start_pos = 1;
    script_restart = 1;
}

void compose_scene()
{
    int level = dim_background == 1 ? dimmed_brightness : full_brightness;
    set_bright(level, level, level);
    set_draw_target(scene_screen);
    set_blend(1, 255);
    draw_image(0, 0, background_screen, 0);
    if (frame_visible == 1) {
        set_bright(full_brightness, full_brightness, full_brightness);
        set_draw_target(scene_screen);
        set_blend(1, 255);
        draw_image(0, 0, frame_screen, 1);
    }
    set_bright(full_brightness, full_brightness, full_brightness);
    // The dimmed scene with its frame replaces the bright picture the
    // transition ended on.
    if (dim_background == 1) fade_scene_in();
}

void run_command()
{
    command_fields fields = read_command(script_pos);
    const char* name = fields.name;
    const char* type = fields.type;
    const type_code* command = find_type_code(type);
    if (!command) return;

    if (command->kind == effect_or_channel) {
        if (!run_screen_effect(name)) run_channel_command(name);
        return;
    }

    char display_name[name_length + 2];
    char path[text_buffer_size];
    std::snprintf(display_name, sizeof display_name, "%s.", name);
    command_file(fields, path);

    switch (command->kind) {
    case quick_picture_fade:
        if (file_exists(path)) fade_picture_in(path, quick_fade);
        break;
    case slow_picture_fade:
        if (file_exists(path)) fade_picture_in(path, slow_fade);
        break;
    case picture_wipe: wipe_picture_in(path); break;
    case picture_cut: cut_to_picture(path); break;
    case sound_file:
        // The words stay on whatever the last drawing selected, unseen until it is shown.
        if (file_exists(path)) run_sound_command(type, name, path);
        else draw_text(0, 30, white(), missing_file_format, display_name);
        break;
    case script_switch: switch_script(path); break;
    case effect_or_channel: break;
    }
}
