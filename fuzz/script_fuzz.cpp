// Fuzz harness for the script loader and the text flow: the input is the first
// script, held in memory. The game starts once on the headless platform; for
// each input it loads the script and lays it out while a reader holding Shift
// clicks whenever the game waits, until a bounded number of frames have been
// shown or the game sits still.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/backend/backend.h"
#include "platform/files/file_read.h"
#include "platform/backend/headless/headless.h"
#include "platform/platform.h"
#include "script/script.h"
#include "shell/engine_state.h"
#include "shell/shell.h"

namespace {

// The reader: Shift held from the start, then a click each time the game waits.
constexpr char reader_input[] =
    "at 0 keydown 42\n"
    "idle click 400 300\nidle click 400 300\nidle click 400 300\nidle click 400 300\n"
    "idle click 400 300\nidle click 400 300\nidle click 400 300\nidle click 400 300\n";
constexpr long most_frames = 8;
constexpr long stall_ms = 1000;
// A story that switches to itself with no glyph, or with Shift held, loops
// without a frame, reloading its script at every turn: so many polls without
// one end the run. Each such poll costs a reload, so the bound stays low
// enough for a loaded machine under the sanitizers to finish a run well within
// the fuzzer's timeout; two "★" pauses in a row still fit.
constexpr long most_quiet_polls = 10000;   // a timed wait rests 0.1 ms a poll: 1 s
constexpr char first_script[] = "./data/000_0001.txt";

struct run_over {};

void end_run() { throw run_over{}; }

// Every engine variable back to where start-up left it, the screens made at
// start-up cleared and the reader's input released, so that each input runs
// as the first one did.
void restore_start_state()
{
    std::memset(script_cells, 0, sizeof script_cells);
    script_pos = 1;
    std::strcpy(script_path, "data/000_0001.txt");
    script_end = 1;
    script_restart = 0;
    load_request = 0;
    clear_page_starts();
    page_count = 1;
    page_start_pos = 1;
    pen_x = pen_y = 0;
    for (char* text : {background_path, page_background_path, bgm_path, reserved_text_1, reserved_text_2,
                       reserved_text_3})
        std::strcpy(text, " ");
    frame_visible = dim_background = 1;
    delete_handle(bgm_sound);
    delete_handle(se_sound);
    bgm_sound = se_sound = 0;
    for (int* image : {&menu_backdrop, &glyph_part_image, &history_screen, &history_image}) {
        delete_handle(*image);
        *image = -1;
    }
    history_pos = mouse_x = mouse_y = 0;
    for (int screen : {text_dark_layer, text_layer, glyph_screen, glyph_backdrop, effect_screen, effect_screen_2,
                       scene_screen, background_screen, back_buffer})
        select_and_clear(screen);
    set_blend(0, 255);
    set_bright(255, 255, 255);
    set_default_font_size(16);
    set_default_font_type(0);
    current_input = input_state{};
    current_input.mouse_x = 400;
    current_input.mouse_y = 300;
}

// The game as start-up leaves it, made once: fonts, screens and pictures.
bool start_once()
{
    static const bool started = [] {
        headless_options options;
        const unsigned char none[1] = {};
        serve_memory_file(first_script, none, 0);
        if (headless_select(options) != 0) return false;
        bool ok = start_game() == 1;
        forget_memory_files();
        std::atexit([] { platform_end(); });   // the leak check at exit sees everything freed
        return ok;
    }();
    return started;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!start_once()) __builtin_trap();
    restore_start_state();
    serve_memory_file(first_script, data, size);
    serve_memory_file("data/000_0001.txt", data, size);
    headless_options options;
    options.input_text = reader_input;
    options.max_frames = most_frames;
    options.stall_limit_ms = stall_ms;
    options.most_quiet_polls = most_quiet_polls;
    options.at_limit = end_run;
    if (headless_select(options) != 0) __builtin_trap();
    try {
        set_draw_target(side_panel_image);
        if (load_script(first_script) == 1) {
            clear_target();
            run_text_flow();
        }
    } catch (const run_over&) {
    }
    forget_memory_files();
    return 0;
}
