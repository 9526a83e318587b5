// The player's start on Linux: the launcher (desktop/fennrow) has already
// chosen the story, entered the reader's folder for saved games and made the
// data link, so the player takes its own options as they come.
#include "platform/system/player.h"

int enter_reader_folders(int*, char***)
{
    return -1;
}
