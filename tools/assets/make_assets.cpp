// Makes the demo's data from code: the background pictures, the text frame,
// the wipe and curtain masks, the interface art of the menu screens, the two
// pieces of music and the sound effects. Everything is drawn and synthesised
// in this folder from fixed seeds, so every run writes the same bytes.
//
//     make_assets OUTPUT_DIR
//
// Pictures are written with libjpeg and libpng, labels are set with FreeType
// in the IPA Gothic font that fontconfig finds, music and effects are written
// as 16-bit PCM WAV or encoded to MP3 with LAME.
//
// This file makes the output folder, opens the font and has each family made
// in turn; assets.h lists what the files share.
#include "assets.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

std::string out_dir;

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "make_assets: %s\n", message.c_str());
    std::exit(1);
}

std::string path_of(const std::string& name) { return out_dir + "/" + name; }

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_assets OUTPUT_DIR\n");
        return 2;
    }
    out_dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(out_dir, error);
    if (error) fail("cannot make " + out_dir);
    open_font();

    make_backgrounds();
    make_interface_art();
    make_music();
    make_sound_effects();
    make_icon();

    close_font();
    return 0;
}
