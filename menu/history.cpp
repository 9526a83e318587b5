// The history view. Placeholder: returns at once.
#include "menu/menu.h"

void show_history() {}
