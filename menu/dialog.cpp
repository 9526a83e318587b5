// The yes/no confirmation dialog. Placeholder: every question is answered no.
#include "menu/menu.h"

int confirm_dialog(const char*) { return 0; }
