// The sound decoders on arbitrary bytes: a file that loads is played to its
// end (at most ten seconds of the mix) once straight, and for a second looping.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sound/sound_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::shared_ptr<const sound_data> sound = decode_sound(std::vector<unsigned char>(data, data + size));
    if (!sound) return 0;
    static float mix[4096 * mix_channels];
    for (bool loop : {false, true}) {
        sound_stream* play = open_sound_stream(sound, loop);
        long frames = 0;
        while (frames < (loop ? 1L : 10L) * mix_rate) {
            int got = read_sound_stream(play, mix, 4096);
            if (got <= 0) break;
            frames += got;
        }
        close_sound_stream(play);
    }
    return 0;
}
