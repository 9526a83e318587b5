// The body shared by the picture decoders' fuzz harnesses: the input is a
// whole picture file in memory, checked from its header as load_image does
// and then decoded by one decoder.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/pictures/picture_decode.h"

inline int fuzz_picture_decoder(bool (*decode)(const unsigned char*, size_t, decoded_picture&) noexcept,
                                const uint8_t* data, size_t size)
{
    picture_header_fits(data, size);
    decoded_picture picture;
    if (decode(data, size, picture)) {
        // A decoded picture is never larger than the limit and has every row.
        if (picture.width <= 0 || picture.height <= 0 || unsigned(picture.width) > most_picture_side ||
            unsigned(picture.height) > most_picture_side || !picture.pixels)
            __builtin_trap();
        volatile uint32_t last = picture.pixels[size_t(picture.width) * size_t(picture.height) - 1];
        (void)last;
    }
    return 0;
}
