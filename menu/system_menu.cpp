// The left-edge system menu. It has no items yet: touching the left edge
// returns straight away, so that the waits and the glyph renderer can call it.
#include "menu/menu.h"

void open_system_menu() {}
