// The end signal (SIGTERM, SIGINT) as the rest of the platform sees it: once
// it has come the game is ending, and nothing long or visible should start
// before its next process_messages ends it. Safe to call at any time.
#pragma once

// True once the end signal has come.
bool end_signal_came();
// The end signal from another source than a signal (on Windows, the end of
// the session): the game then ends exactly as on SIGTERM. Safe from any thread.
void raise_end_signal();
// Called by a backend's present after its pacing, just before the frame is
// shown: false once the end signal has come (the frame is then not shown).
bool frame_may_begin();
