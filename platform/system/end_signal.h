// The end signal (SIGTERM, SIGINT) as the rest of the platform sees it: once
// it has come the game is ending, and nothing long or visible should start
// before its next process_messages ends it. Safe to call at any time.
#pragma once

// The end signal comes: called by the end handlers (SIGTERM, SIGINT; on
// Windows Ctrl+C and the console's close, and the window's close at log-off).
// The game then ends through its own orderly path, a save under way first.
// Safe in a signal handler and from any thread.
void raise_end_signal();
// True once the end signal has come.
bool end_signal_came();
// Called by a backend's present after its pacing, just before the frame is
// shown: false once the end signal has come (the frame is then not shown).
bool frame_may_begin();
