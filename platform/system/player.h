// What the real player's entry point asks of the platform before the game
// starts. The game itself never includes this: it reads no configuration.
#pragma once

// From now on SIGTERM and SIGINT make process_messages report -1, so that the
// game ends through its own orderly path (exit code 0) however early they come.
void catch_end_signals();
// Writes the trace (the replay tool's line format, stamped with real
// milliseconds since the player started) to path; 0, or -1 when path cannot
// be written.
int open_player_trace(const char* path);
// Reads and decodes these pictures (paths as the game will name them to
// load_image) on a worker thread while the window opens.
void start_picture_prefetch(const char* const* paths, int count);
// Sets the environment the window opens in for the whole run; first thing,
// before any thread starts.
void prepare_player_environment();
// From now on a path the game names under data/ (or data\) is read from
// folder (UTF-8) instead of ./data/: its scripts, pictures and sounds. Null
// or "" reads ./data/ again. Saved games stay in the working folder.
void set_data_folder(const char* folder);
// Where no launcher has chosen the folders (Windows): takes the program's
// own command line (argv replaced by it in UTF-8), answers --help and
// --version, reads the story in a story folder given (or dropped on the
// program) or else the demo beside the program, and enters the reader's own
// folder for saved games (one per story folder), making it if need be; a
// --trace file is made absolute first. Returns -1 to go on with the player's
// options left in argv, else the exit code to end with: 0 after an answer, 2
// after a refusal shown to the reader. On Linux it returns -1 and changes
// nothing: the launcher has done this work.
int enter_reader_folders(int* argc, char*** argv);
