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
// From now on a path the game names under data/ or ./data/ (or with
// backslashes) is read from folder (UTF-8) instead of ./data/: its scripts,
// pictures and sounds. Null or "" reads ./data/ again. Saved games stay in
// the working folder.
void set_data_folder(const char* folder);
