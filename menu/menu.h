// The system menu and the saved games.
#pragma once

// Runs the left-edge system menu until the reader leaves it.
void open_system_menu();
// Restores save slot 1..3 into the engine state and the screen.
void restore_slot(int slot);
