// The entry point and the one way the game ends itself.
#pragma once

// Start-up and the interpreter; returns -1 when the platform cannot start,
// otherwise never returns.
int fennrow_main();
// Start-up up to the interpreter: -1 when the platform cannot start, 0 when
// the first script cannot be opened, 1 when the story is ready to run.
int start_game();
// Shuts the platform down and ends the process with exit code 0.
[[noreturn]] void end_program();
// The fixed pictures start-up loads, in its order: fade mask, curtain,
// frame, side panel. The player has them decoded while its window opens.
extern const char* const start_pictures[4];
