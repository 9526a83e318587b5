// The save screen. Placeholder: returns at once.
#include "menu/menu.h"

void show_save_screen() {}
