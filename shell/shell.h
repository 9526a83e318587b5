// The entry point and the one way the game ends itself.
#pragma once

// Start-up and the interpreter; returns -1 when the platform cannot start,
// otherwise never returns.
int fennrow_main();
// Shuts the platform down and ends the process with exit code 0.
[[noreturn]] void end_program();
