// Music and sound effects of the script commands. Placeholders: nothing plays yet.
#include "script/script.h"

void run_sound_command(const char*, const char*, const char*) {}
int run_channel_command(const char*) { return 0; }
