// The system menu and the saved games.
#pragma once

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

// ---- save files (menu/save_files.cpp) -------------------------------------
// What the save and load screens learn of a slot from its first two lines.
struct slot_header {
    int missing;                           // 1: the save file or the page list file cannot be opened
    int used;                              // 1: a saved game that can be loaded (not "NO DATA", not damaged)
    char date[256];                        // line 1, as read with the screen's limit
    char script[256];                      // line 2
};
// Reads slot 1..3's header with a line limit of 30 (save screen) or 256 (load screen).
void read_slot_header(int slot, int limit, slot_header* header);
// Writes the thumbnail, save file and page list of slot 1..3 from the current
// state: 0, or -1 when a file could not be written (the old slot is left whole).
int write_saved_game(int slot);
// Writes the empty forms of slot 1..3's save file and page list: 0 or -1.
int write_empty_slot(int slot);
