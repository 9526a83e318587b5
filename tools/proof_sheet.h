// The proof sheet: the story read through on the headless platform, a click
// at every wait for the reader, and each page (or each wait) as the reader
// saw it, shrunk onto one PNG. Used by fennrow-proof and fennrow-replay.
#pragma once
#include <string>

#include "platform/backend/headless/headless.h"

struct proof_options {
    std::string sheet_path;          // the PNG to write (absolute)
    std::string pages_dir;           // each cell at full size too; empty = not
    bool every_wait = false;         // a cell at every wait, not only at each page's last
    int scale = 4;                   // a cell is 1/scale of the screen: 1, 2 or 4
    std::string tool = "fennrow-replay";   // the name in messages
};

// Makes the headless run a proof reading: the hooks that capture the pages,
// and the bound that ends a story going round without a frame.
void start_proof_reading(const proof_options& options, headless_options& headless);
// Writes the sheet if it is not yet written; false when it cannot be.
bool write_proof_sheet();
