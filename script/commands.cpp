// Inline "[" commands. They are not carried out yet: the text flow steps over
// each command's 14 cells.
#include "script/script.h"

void run_command() {}
void compose_scene() {}
