// The game's program-wide state with its initial values.
#include "shell/engine_state.h"

// Defines the storage that the modules share through the extern declarations, with constant
// initial values so that everything is set before main runs; start_game then replaces many of the
// handles and flags.
script_cell script_cells[script_cell_capacity];
// Positions count from 1 because cell 0 is never filled; with script_end also 1, the store starts
// out as an empty script.
int script_pos = 1;
// start_game loads through its own constant, "./data/000_0001.txt", so a change of first script
// has to be made in both places.
char script_path[text_buffer_size] = "data/000_0001.txt";
int script_end = 1;
int script_restart = 0;
int load_request = 0;

int page_starts[page_starts_capacity];
int page_count = 1;
int page_start_pos = 1;
int pen_x = 0;
int pen_y = 0;

// A single space is not an empty string: byte 0 is 0x20 and the other 31 are 0.
char background_path[text_buffer_size] = " ";
char page_background_path[text_buffer_size] = " ";
char bgm_path[text_buffer_size] = " ";
char reserved_text_1[text_buffer_size] = " ";
char reserved_text_2[text_buffer_size] = " ";
char reserved_text_3[text_buffer_size] = " ";
int frame_visible = 0;
int dim_background = 0;
int bgm_sound = 0;
int se_sound = 0;

// -1 marks a handle not made yet; start_game fills most of these through pointers in its tables.
int scene_screen = -1;
int background_screen = -1;
int text_layer = -1;
int text_dark_layer = -1;
int glyph_screen = -1;
int glyph_backdrop = -1;
int effect_screen = -1;
int effect_screen_2 = -1;
int frame_screen = -1;
int side_panel_image = -1;
int wipe_mask_image = -1;
int curtain_image = -1;
int menu_backdrop = -1;
int glyph_part_image = -1;
int history_screen = -1;
int history_image = -1;

int text_font = -1;
int small_text_font = -1;
int list_font_large = -1;
int list_font_small = -1;

int taken_presses[reader_input_count] = {};
int finish_text = 0;
int auto_mode = 0;
int auto_text_count = 0;
int keyboard_focus = 0;

int history_pos = 0;
int mouse_x = 0;
int mouse_y = 0;

// Clears only the entries; page_count and page_start_pos keep their values, so a caller starting a
// new record must reset them itself.
void clear_page_starts()
{
    for (int i = 0; i < page_starts_capacity - 1; i++) page_starts[i] = 0;
}
