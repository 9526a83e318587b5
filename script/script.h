// The script engine: the loader, the text flow with its shared frame and wait
// operations, the vertical glyph renderer, ruby groups and commands.
#pragma once
#include "shell/engine_state.h"

// Texts the game shows, in Shift-JIS.
constexpr char open_failed_text[] = "\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x49\x81\x5b\x83\x76\x83\x93\x8e\xb8\x94\x73"; // ファイルオープン失敗
constexpr char open_succeeded_text[] = "\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x49\x81\x5b\x83\x76\x83\x93\x90\xac\x8c\xf7"; // ファイルオープン成功
constexpr char file_size_format[] = "\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x54\x83\x43\x83\x59%d"; // ファイルサイズ%d

// A cell as one number: lead byte and trail byte (0x81A3 for "▲").
inline unsigned cell_code(const script_cell& cell) { return (static_cast<unsigned>(cell.lead) << 8) | cell.trail; }

// 1 when code is one of a table's cell codes.
template <int n>
bool code_listed(const unsigned (&table)[n], unsigned code)
{
    for (unsigned entry : table)
        if (entry == code) return true;
    return false;
}

// Page geometry of the story text: columns from x 740 leftwards to 80, rows
// from y 30 down to 562 (the history view draws the same grid 20 pixels higher).
constexpr int first_column_x = 740;
constexpr int column_step = 44;
constexpr int last_column_x = 80;
constexpr int first_row_y = 30;
constexpr int row_step = 28;
constexpr int last_row_y = 562;

constexpr unsigned column_end = 0x0D0A;        // CR LF: a line end ends a column

// Marker cells, as lead and trail byte.
constexpr unsigned story_end_marker = 0x81A1;   // ■
constexpr unsigned click_marker = 0x81A3;       // ▲
constexpr unsigned no_op_marker = 0x819C;       // ●
constexpr unsigned pause_marker = 0x819A;       // ★

// The only characters that may hang in the last row of a column.
constexpr unsigned closing_marks[] = {
    0x8141, // 、
    0x8142, // 。
    0x816A, // ）
    0x8176, // 」
    0x8178, // 』
};

// Scan codes of the keys the reader uses.
constexpr int key_return = 28;
constexpr int key_keypad_enter = 156;
constexpr int key_space = 57;
constexpr int key_left_shift = 42;
constexpr int key_right_shift = 54;
constexpr int key_escape = 1;
constexpr int key_tab = 15;
constexpr int key_left_ctrl = 29;
constexpr int key_a = 30;
constexpr int key_right_ctrl = 157;
constexpr int key_arrow_up = 200;
constexpr int key_arrow_left = 203;
constexpr int key_arrow_right = 205;
constexpr int key_arrow_down = 208;
// The buttons and the wheel as inputs of the reader controls, after the scan codes.
constexpr int input_left_button = 256;
constexpr int input_right_button = 257;
constexpr int input_wheel_up = 258;
constexpr int input_wheel_down = 259;

// ---- reader controls (script/reader_controls.cpp) --------------------------
// Presses are counted by the platform; each is acted on once, by whoever takes it.
int presses_waiting(int input);            // presses of input (a scan code or one of the inputs above) not yet taken
int take_press(int input);                 // those presses, now taken
void forget_presses();                     // every press so far taken: a wait for the reader ended, what passed it is spent
int take_back_press();                     // 1 for a press of the right button or Escape not yet taken (window active): open the menu or go back
int skip_held();                           // 1 while left Shift or a Ctrl key is held: fades and "▲" waits are skipped
int text_fades_skipped();                  // skip_held, or the reader finished the text
// While text appears: a click, Return, keypad Enter or Space finishes the
// stretch up to the next wait for the reader; A turns auto mode on or off.
void watch_text_inputs();
// Auto mode's pause at a wait for the reader: 1500 ms plus 50 ms for each
// character drawn since the wait before.
int auto_pause_ms();
void toggle_auto_mode();                   // A: auto mode on or off
void show_auto_mark();                     // at a wait with auto mode on: the mark in the top-left corner, on the display only
void hide_auto_mark();                     // puts back what the mark covered (before anything grabs the display)
void reader_wait_ended();                  // the wait is over: presses spent, character count restarted, mark taken away

// ---- loader ----------------------------------------------------------------
// Reads the file at path into script_cells from cell 1 and sets script_end.
// Returns 1, or 0 when the file cannot be opened: then "ファイルオープン失敗"
// is drawn at (0, 30) on the current target and the store is left as it was.
int load_script(const char* path);
// The read loop of load_script on a file already open: fills the store from
// cell 1 with script_size + 1 bytes' worth of cells and sets script_end.
// Returns how many bytes of the file the cells hold: less than script_size
// when the script is larger than the store and the rest was not read.
long read_script_file(int script_file, long script_size);

// ---- text flow and the shared frame and wait operations -------------------
[[noreturn]] void run_text_flow();
void pump_messages();                      // process_messages; ends the game at once when the process must end (SIGTERM)
void present_frame();                      // pump messages, then flip
void wait_ms(int ms);                      // pumps messages for ms milliseconds
void fade_scene_in();                      // scene_screen over the back buffer in 54 growing steps
void select_and_clear(int surface);        // makes surface the draw target and clears it
int mouse_in_rect(int x1, int y1, int x2, int y2); // 1 when the window is active and the cursor lies within (bounds included)
int in_menu_zone();                        // 1 when the cursor is in the left-edge strip that opens the system menu
void wait_left_release();                  // pumps messages until the left button is up
void wait_at_marker();                     // the wait at "▲"; ends early for a load or a return to the start chosen in the menu
void wait_page_turn();                     // the wait at a page end; ends early as wait_at_marker
// 1 when cell pos holds no more of the story: past the loaded script, or outside the store.
int at_script_end(int pos);
// What the text flow does with the cell at pos when the pen is at row y; the
// page end's trailing pass carries out the commands and markers and stops at
// anything else. The script checker walks a story with the same steps.
enum flow_step {
    story_end_step,    // "■", the end of the script or a command or ruby group cut off by it: the page stays empty from here
    command_step,      // a 14-cell "[" command
    click_step,        // "▲": wait for the reader
    column_end_step,   // CR LF: the next cell starts the next column
    no_op_step,        // "●"
    pause_step,        // "★": half a second
    ruby_step,         // a "{" group beside the character after it
    glyph_step,        // a character drawn at this place
    column_full_step,  // a character or group the last row cannot take: it moves to the top of the next column
};
flow_step text_flow_step(int pos, int y);
// How many cells the page end's trailing pass takes at pos: a command's 14,
// 1 for "▲", "●" and "★", 0 for a cell that ends the pass.
int trailing_cells(int pos);

// ---- vertical glyph renderer ----------------------------------------------
enum glyph_class { turned_glyph, small_kana_glyph, comma_stop_glyph, upright_glyph };
glyph_class classify_glyph(const script_cell& cell);
void draw_glyph(int x, int y);             // the character at script_pos with its place's top-left at (x, y)
constexpr double quarter_turn = 1.5707963705062866; // a quarter turn clockwise, as the single-precision value of pi/2

// ---- ruby and commands -----------------------------------------------------
constexpr int command_cells = 14;          // "[", 8 name cells, a separator, 3 type cells, a closing cell
constexpr int ruby_group_cells = 4;        // "{", 2 annotation characters, a closing cell
void draw_glyph_pair(int x, int y);        // the two annotation characters at script_pos beside place (x, y)
void run_command();                        // the 14-cell command whose "[" is at script_pos
// The fields of the command whose "[" is at cell pos: the first byte of each
// name and type cell.
struct command_fields {
    char name[9];
    char type[4];
};
command_fields read_command(int pos);
// The extension of the file a type code names ("jpg" for "jp1"), "" for
// "com", or null for a code the game does not know (such a command does nothing).
const char* command_extension(const char* type);
// The file a command names, "data/" + name + "." + extension; 0 (path empty)
// for "com" and unknown codes.
int command_file(const command_fields& command, char (&path)[text_buffer_size]);
void compose_scene();                      // rebuilds scene_screen from background_screen, the frame and the dimming

// ---- screen effects (script/effects.cpp) -----------------------------------
// Runs the effect named by an 8-byte "com" command name ("txtwrite" … "black_02");
// 1 when the name is one of the eleven effects, 0 (and nothing done) otherwise.
int run_screen_effect(const char* name);
int is_screen_effect(const char* name);    // 1 when name is one of the eleven effects
void fade_to_colour(unsigned colour, int step); // the snapshot of the screen covered by colour at growing alpha
void fade_to_black();                      // the fade the menu and the restore run before they replace the scene

// ---- music and sound effects (script/music.cpp) ----------------------------
// Plays the sound file of a "wav", "wa2", "wa3", "wa4", "mp3" or "mp2" command
// once the file is known to exist: name is the 8-byte command name ("BGM_" rule),
// path the asset path.
void run_sound_command(const char* type, const char* name, const char* path);
// Runs "bgm_stop", "bgm_fade", "sou_stop" or "sou_fade"; 1 when name is one of them, else 0.
int run_channel_command(const char* name);
int is_channel_command(const char* name);  // 1 when name is one of those four
// 1 when a sound command of this type code plays the file of this command
// name as looping music, 0 when it plays it as an effect.
int plays_as_music(const char* type, const char* name);
