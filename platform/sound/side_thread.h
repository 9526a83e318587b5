// What the sound files' reading thread asks of the system: to run below the
// game's own threads, and to be forgotten in a forked child.
#pragma once

void lower_this_thread();                        // the calling thread yields to frames and the mix
void forget_in_forked_child(void (*forget)());   // forget runs in the child of a fork (no fork: never)
