// Restoring a saved game. No slot can be requested yet (the load screen does
// not exist), so a request leaves the story where it is.
#include "menu/menu.h"

void restore_slot(int) {}
