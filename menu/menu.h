// The system menu and the saved games.
#pragma once
#include "shell/engine_state.h"

// Runs the left-edge system menu until the reader leaves it.
void open_system_menu();
// Restores save slot 1..3 into the engine state and the screen.
void restore_slot(int slot);

// ---- confirmation dialog (menu/dialog.cpp) --------------------------------
// Asks a yes/no question (Shift-JIS, drawn literally); 1 = yes, 0 = no.
int confirm_dialog(const char* question);

// Questions of the confirmation dialog, in Shift-JIS.
constexpr char return_to_start_question[] = "\x83\x5e\x83\x43\x83\x67\x83\x8b\x82\xc9\x96\xdf\x82\xe8\x82\xdc\x82\xb7\x82\xa9\x81\x48"; // タイトルに戻りますか？
constexpr char quit_question[] = "\x81\x40\x81\x40\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48"; // 　　終了しますか？
constexpr const char* save_questions[3] = { // データNに保存しますか？, slots 1 to 3
    "\x83\x66\x81\x5b\x83\x5e" "1" "\x82\xc9\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48",
    "\x83\x66\x81\x5b\x83\x5e" "2" "\x82\xc9\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48",
    "\x83\x66\x81\x5b\x83\x5e" "3" "\x82\xc9\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48",
};
constexpr const char* save_delete_questions[3] = { // セーブNを消去しますか？, slots 1 to 3
    "\x83\x5a\x81\x5b\x83\x75" "1" "\x82\xf0\x8f\xc1\x8b\x8e\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48",
    "\x83\x5a\x81\x5b\x83\x75" "2" "\x82\xf0\x8f\xc1\x8b\x8e\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48",
    "\x83\x5a\x81\x5b\x83\x75" "3" "\x82\xf0\x8f\xc1\x8b\x8e\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48",
};
constexpr const char* load_questions[3] = { // データNを読み込みますか？, slots 1 to 3
    "\x83\x66\x81\x5b\x83\x5e" "1" "\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xdc\x82\xb7\x82\xa9\x81\x48",
    "\x83\x66\x81\x5b\x83\x5e" "2" "\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xdc\x82\xb7\x82\xa9\x81\x48",
    "\x83\x66\x81\x5b\x83\x5e" "3" "\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xdc\x82\xb7\x82\xa9\x81\x48",
};
constexpr const char* load_delete_questions[3] = { // データNを消去しますか？, slots 1 to 3
    "\x83\x66\x81\x5b\x83\x5e" "1" "\x82\xf0\x8f\xc1\x8b\x8e\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48",
    "\x83\x66\x81\x5b\x83\x5e" "2" "\x82\xf0\x8f\xc1\x8b\x8e\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48",
    "\x83\x66\x81\x5b\x83\x5e" "3" "\x82\xf0\x8f\xc1\x8b\x8e\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48",
};

// ---- save and load screens, history view ---------------------------------
void show_save_screen();                   // menu/save_screen.cpp
void show_load_screen();                   // menu/load_screen.cpp: sets load_request to 1..3 on a confirmed load
void show_history();                       // menu/history.cpp
void show_history_from_wait();             // the wheel at a wait: the history at the newest earlier page

// ---- save files (menu/save_files.cpp) -------------------------------------
// Each slot is a save file, a page list and a thumbnail in the working folder.
struct slot_file_names {
    const char* save;                      // the dated state of the story
    const char* page_list;                 // the page starts, one per line
    const char* thumbnail;                 // the screen when the system menu opened, 800 x 600 BMP
};
constexpr slot_file_names slot_files[3] = {
    {"save_01.txt", "save_list_01.txt", "save01.bmp"},
    {"save_02.txt", "save_list_02.txt", "save02.bmp"},
    {"save_03.txt", "save_list_03.txt", "save03.bmp"},
};
constexpr char no_data_text[] = "NO DATA";

// What the save and load screens learn of a slot from its first two lines.
struct slot_header {
    int missing;                           // 1: the save file or the page list file is absent (nothing else has its name)
    int used;                              // 1: a saved game that can be loaded (not "NO DATA", not damaged)
    char date[256];                        // line 1, as read with the screen's limit
    char script[256];                      // line 2
};
// Reads slot 1..3's header with a line limit of 30 (save screen) or 256 (load
// screen); first puts a save that reached its commit in place and clears the
// leftovers of one that did not (unless another player's save holds the
// folder's lock past a short wait). A slot with a name held by anything but a
// readable file of its own (a link, a folder, a pipe) is not used.
void read_slot_header(int slot, int limit, slot_header* header);
// Writes the thumbnail, save file and page list of slot 1..3 from the current
// state, holding the folder's save lock: 0, or -1 when a file could not be
// written or another player's save kept the lock too long (the old slot is
// left whole).
int write_saved_game(int slot);
// Writes the empty forms of slot 1..3's save file and page list: 0, or -1
// (the old slot left whole).
int write_empty_slot(int slot);

// A saved game as its files hold it, read back and checked before any of it
// reaches the engine state.
struct saved_game {
    char script_path[text_buffer_size];    // line 2
    char bgm_path[text_buffer_size];       // line 3
    char background_path[text_buffer_size]; // line 4: the background when the saved page began
    char reserved_text[3][text_buffer_size]; // lines 5 to 7
    int page_count;                        // line 8: pages begun before the saved page, 0..29,999
    int page_start_pos;                    // line 9: the cell where the saved page began
    int frame_visible;                     // line 10
    int dim_background;                    // line 11
    int page_starts[page_starts_capacity]; // entries 1..page_count from the page list
    int script_unopened;                   // 1: the save file is sound but its script cannot be opened
};
// Reads slot 1..3 into *game: 1 when it holds a whole, sound saved game whose
// script opens; 0 when it is empty, missing or damaged (a path not of the form
// the game writes, a number out of range, a page start outside the script, a
// missing line). Reads only; *game is undefined after 0, but for its
// script_unopened, which is always set.
int read_saved_game(int slot, saved_game* game);
// 1 when path lies under data/ as the game composes its paths ("data/" + a
// name, subfolders included, + "." + an extension): it starts with "data/" and
// has no ".." component, and so may be opened.
int is_game_path(const char* path);
// The number of the first cell past the script at path once it is loaded
// (what load_script sets script_end to), or -1 when it cannot be opened.
int script_end_of(const char* path);

// ---- what the save and load screens share (menu/save_screen.cpp) ---------
struct slot_place {
    int row[4];                            // click area (x1, y1)-(x2, y2), corners included
    int text_x, text_y;                    // the date or "NO DATA", and the "Delete" label's y
    int delete_box[4];                     // click area of "Delete"
    int thumbnail_x, thumbnail_y;          // 133 x 100
};
// Each "Delete" box reaches past the word's last letter (its ink ends at
// x 552 in the list font), so that no letter of it saves or loads instead.
constexpr slot_place slot_places[3] = {
    {{230, 70, 750, 190}, 265, 134, {514, 134, 556, 144}, 569, 84},
    {{230, 230, 750, 350}, 265, 291, {514, 291, 556, 301}, 569, 237},
    {{230, 370, 750, 490}, 265, 439, {514, 439, 556, 449}, 569, 380},
};
constexpr int delete_label_x = 514;
constexpr int back_button[4] = {565, 530, 713, 573};
constexpr int notice_x = 265, notice_y = 540;  // where a failed write is reported
constexpr char save_failed_text[] = "\x95\xdb\x91\xb6\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd"; // 保存できませんでした
constexpr char write_failed_text[] = "\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd"; // 書き込めませんでした

int in_rect(const int (&rect)[4]);         // mouse_in_rect on a rectangle of the tables
// Draws the reduced thumbnail of a slot onto the slot screen (the draw target
// afterwards).
void draw_slot_thumbnail(int slot, int slot_screen);
// Fades the slot screen in over the back buffer, with the backdrop under it
// on the first build only (shown 0).
void fade_in_slot_screen(int slot_screen, int backdrop, int shown);
// read_slot_header for a screen's build: a slot whose files are missing is
// written in its empty form once; 1 when the build must start again, with
// *write_failed set when that write failed (the slot then shows "NO DATA").
int read_slot_for_build(int slot, int limit, slot_header* header, int (&repaired)[3], int* write_failed);

// ---- the keyboard on the menu's screens (menu/focus.cpp) -------------------
enum focus_key {
    no_focus_key,
    focus_next,        // Down, Tab
    focus_previous,    // Up, Shift+Tab
    focus_side,        // Left, Right: a slot and its "Delete" place, yes and no
    focus_choose,      // Return, keypad Enter, Space
    focus_shown,       // the first key on a screen opened with the pointer: the mark appears
};
focus_key take_focus_key();                // one key press not yet taken (window active)
int step_focus(int focus, focus_key key, int count); // next or previous of count places, round
void draw_focus_mark(const int (&rect)[4]); // the mark around an item, on the back buffer
// The focus of a slot screen: rows 0..2 the slots, 3 the back button.
struct slot_focus {
    int row;
    int on_delete;                         // on the slot's "Delete" place (used slots only)
};
// Takes a key on a slot screen, moving and showing the mark; 1 when the
// reader chose the place the focus is on.
int slot_screen_keys(slot_focus* focus, const int (&slot_used)[3], int slot_screen);
void show_slot_focus(slot_focus focus, int slot_screen); // the slot screen with the mark, presented
