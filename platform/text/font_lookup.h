// Where the text renderer finds its font files: the system's font list
// (fontconfig on Linux), or the font shipped beside the program where there is
// none (Windows). text.cpp opens and keeps the faces; this only names files.
#pragma once
#include <memory>
#include <string>
#include <vector>

struct font_location {
    std::string path;   // the font file, as FreeType opens it (or only its name, with bytes)
    int index = 0;      // the face inside a collection
    // The file's bytes when the lookup read them itself (a path FreeType's
    // narrow fopen could not open); null: FreeType opens path.
    std::shared_ptr<const std::vector<unsigned char>> bytes;
};

extern const char* const missing_font_message;   // the line on stderr when no Japanese font is found

bool font_lookup_start();                                          // false when the font list cannot be read
void font_lookup_end();                                            // lets the font list go; start may follow again
bool find_family_font(const char* family, font_location& out);    // a font of that family with Japanese coverage
bool find_gothic_font(font_location& out);                        // IPAGothic, else a fixed-pitch Japanese font, else any Japanese font
