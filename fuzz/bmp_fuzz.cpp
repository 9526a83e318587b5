// Fuzz harness for the BMP decoder.
#include "fuzz/picture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_picture_decoder(decode_bmp, data, size);
}
