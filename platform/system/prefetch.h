// Start-up work done beside the opening of the window: the decoding of the
// fixed pictures the game loads first, on a worker thread (player.h starts
// it). load_image takes such a picture from here.
#pragma once
#include "platform/pictures/picture_decode.h"

// The picture of path when the worker was asked for it: waits until the
// worker has it, puts the result (true: decoded into out) in decoded, and
// true. False when path was not asked for (or was taken already).
bool take_prefetched_picture(const char* path, decoded_picture& out, bool& decoded);
