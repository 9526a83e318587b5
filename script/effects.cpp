// Screen effects. Placeholders until the effects are drawn: every name is
// recognised and does nothing.
#include "script/script.h"

int run_screen_effect(const char*) { return 0; }
void fade_to_colour(unsigned, int) {}
void fade_to_black() {}
