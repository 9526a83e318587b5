// The game's running state: every program-wide variable, its initial value and
// which modules write it. All of it lives for the whole run, on the one thread.
#pragma once

// ---- the script store ------------------------------------------------------

// One script character: lead byte, trail byte (0 for one-byte characters) and
// a terminator 0, so that a cell read from its lead is a one-character string.
struct script_cell {
    unsigned char lead;
    unsigned char trail;
    unsigned char terminator;
};

constexpr int script_cell_capacity = 100000;   // cells 0 to 99,999; cell 0 is never filled
constexpr int text_buffer_size = 32;           // every path and reserved text: 31 bytes and a 0

extern script_cell script_cells[script_cell_capacity]; // the loaded script; written by the loader
extern int script_pos;            // 1: the cell the interpreter is at; text flow, restore
extern char script_path[text_buffer_size]; // "data/000_0001.txt": the script in the store; script switch, return to start, restore
extern int script_end;            // 1: first cell past the loaded script (its end-of-file cell, or one past its last cell); loader.
                                  // The interpreter treats it like "■", so nothing an earlier, longer script left behind is laid out.
extern int script_restart;        // 0: 1 = a new script was loaded, the interpreter restarts at cell 1; script switch, return to start, text flow
extern int load_request;          // 0: 1..3 = the load screen asks for that slot to be restored; load screen, text flow

// ---- page bookkeeping ------------------------------------------------------

constexpr int page_starts_capacity = 30000;
extern int page_starts[page_starts_capacity]; // all 0: entry k = script_pos of the first glyph of the k-th page since the script was loaded; glyph renderer, restore
extern int page_count;            // 1: the entry the next page start goes to; glyph renderer, script switch, return to start, restore
extern int page_start_pos;        // 1: script_pos of the first glyph of the page on screen; glyph renderer, script switch, return to start, restore
extern int pen_x;                 // 0: x of the column being filled (740 first, 44 less per column, 80 last); text flow
extern int pen_y;                 // 0: y of the row being filled (30 first, 28 more per row, 562 last); text flow

// ---- scene and sound -------------------------------------------------------

extern char background_path[text_buffer_size];      // " ": last background picture loaded; picture commands, restore
extern char page_background_path[text_buffer_size]; // " ": background_path when the page on screen began; glyph renderer
extern char bgm_path[text_buffer_size];             // " ": music now playing, empty after a stop; sound commands, restore
extern char reserved_text_1[text_buffer_size];      // " ": kept in save files, nothing else uses them; restore
extern char reserved_text_2[text_buffer_size];
extern char reserved_text_3[text_buffer_size];
extern int frame_visible;         // 0, start-up sets 1: the frame picture is composed over the background; start-up, commands, effects, restore
extern int dim_background;        // 0, start-up sets 1: the background is composed at brightness 150; start-up, commands, effects, restore
extern int bgm_sound;             // 0: sound handle of the music; sound commands, restore
extern int se_sound;              // 0: sound handle of the last sound effect; sound commands

// ---- surfaces, pictures and fonts made at start-up ------------------------

extern int scene_screen;          // opaque: background at its brightness with the frame over it; the page fade draws it
extern int background_screen;     // opaque: the last background picture as loaded
extern int text_layer;            // alpha: the glyphs of the page on screen; cleared at each page end
extern int text_dark_layer;       // alpha: black copies of the ruby characters; cleared at each page end
extern int glyph_screen;          // alpha 100 x 100: one glyph is drawn here before it is placed
extern int glyph_backdrop;        // alpha 50 x 50: the screen behind an upright glyph, taken before its fade-in
extern int effect_screen;         // alpha: scratch of the screen effects
extern int effect_screen_2;       // alpha: second scratch of the text-redraw effect
extern int frame_screen;          // alpha: "data/frame_nomal.png" with its transparent parts
extern int side_panel_image;      // alpha 300 x 600: the system menu's side panel
extern int wipe_mask_image;       // picture "data/fademask.png"
extern int curtain_image;         // picture "data/fill_black.png"
extern int menu_backdrop;         // opaque, made by the system menu: the picture on screen when it opened
extern int glyph_part_image;      // a 29 x 29 part of glyph_screen, alive during one dash draw
extern int history_screen;        // history view
extern int history_image;         // history view

extern int text_font;             // 27 px, thickness 5, type 35: the story text
extern int small_text_font;       // 25 px, thickness 5, type 35: small kana
extern int list_font_large;       // 17 px, thickness 6, type 34: dates in the save and load screens
extern int list_font_small;       // 13 px, thickness 6, type 34: "Delete" labels

// ---- the reader's own controls --------------------------------------------

constexpr int reader_input_count = 260;   // scan codes 1..255, then the left and right buttons, wheel up and down
extern int taken_presses[reader_input_count]; // all 0: presses of each input already acted on or let pass; reader controls
extern int finish_text;           // 0: 1 = the text up to the next wait for the reader appears at once; glyph renderer, text flow
extern int auto_mode;             // 0: 1 = each wait for the reader ends by itself after a pause; reader controls, text flow
extern int auto_text_count;       // 0: characters drawn since the last wait for the reader, for auto mode's pause; glyph renderer, text flow
extern int keyboard_focus;        // 0: 1 = the menu's screens show a focus mark moved by the keys; reader controls, menu screens

// ---- private to single modules --------------------------------------------

extern int history_pos;           // 0: the cell the history view renders from
extern int mouse_x;               // 0: last cursor position read by mouse_in_rect
extern int mouse_y;

// Sets entries 0 to 29,998 of page_starts to 0 (entry 29,999 is never used).
void clear_page_starts();
