// The save files of the three slots. Placeholders: every slot reads as missing
// and nothing is written.
#include "menu/menu.h"

void read_slot_header(int, int, slot_header* header)
{
    if (header) *header = slot_header{1, 0, {}, {}};
}
int write_saved_game(int) { return -1; }
int write_empty_slot(int) { return -1; }
