// The load screen. Placeholder: returns at once, requesting nothing.
#include "menu/menu.h"

void show_load_screen() {}
