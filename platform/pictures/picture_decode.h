// Decoding pictures held in memory: PNG, JPEG and BMP into 0xAARRGGBB pixels.
// load_image reads the file and hands its bytes here; the fuzz harnesses call
// these directly. Not for the game: it sees platform.h only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// Largest picture accepted, per side. The window is 800 x 600 and the game's
// pictures fill it at most; 4096 leaves five screens' width for a picture
// that is scaled or shown in parts and bounds a picture at 64 MiB of pixels.
// Anything larger is rejected from its header, before any pixel is made.
constexpr unsigned most_picture_side = 4096;

// Largest picture file read: a 4096 x 4096 BMP at 32 bits holds 64 MiB of
// pixels; one more MiB leaves room for headers and what PNG and JPEG carry
// beside their pixels.
constexpr size_t most_picture_file_bytes = (64u << 20) + (1u << 20);

// How much of a larger file is read first to check its header.
constexpr size_t picture_header_bytes = 64 << 10;

struct decoded_picture {
    int width = 0, height = 0;
    bool has_alpha = false;
    std::unique_ptr<uint32_t[]> pixels;  // width x height, top row first
};

// false when a file's first bytes show it is no picture these decoders read,
// or one larger than most_picture_side; true when it may be one (a header
// beyond these bytes is left to the decoder).
bool picture_header_fits(const unsigned char* bytes, size_t size) noexcept;

// Each decodes a whole file's bytes; false (out untouched) for a file that is
// corrupt, truncated, too large or in a form it does not read.
bool decode_png(const unsigned char* bytes, size_t size, decoded_picture& out) noexcept;
bool decode_jpeg(const unsigned char* bytes, size_t size, decoded_picture& out) noexcept;
bool decode_bmp(const unsigned char* bytes, size_t size, decoded_picture& out) noexcept;
// Picks the decoder by the file's signature.
bool decode_picture(const unsigned char* bytes, size_t size, decoded_picture& out) noexcept;

// Reads the picture file at path (only a regular file, its header checked
// before the rest is read) and decodes it; false when it is missing, too
// large or no picture. Safe on any thread.
bool read_picture_file(const char* path, decoded_picture& out, bool follow_links = true);
