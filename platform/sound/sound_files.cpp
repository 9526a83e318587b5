// Sound files as they are held in memory and decoded as they play: a WAV is
// kept as the PCM samples SDL reads out of it (every common PCM format, and
// the ADPCM and A-law/mu-law ones SDL knows), an MP3 as its compressed bytes,
// decoded by libmpg123 from memory a few milliseconds ahead of the mix. Each
// play converts to the mix format through its own SDL audio stream, which
// also resamples, and which a looping play keeps feeding across the seam.
#include <SDL.h>
#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/sound/sound_internal.h"

struct sound_data {
    bool is_mp3 = false;
    std::vector<unsigned char> bytes;     // MP3: the whole file
    Uint8* pcm = nullptr;                 // WAV: the samples as SDL loaded them
    Uint32 pcm_bytes = 0;
    SDL_AudioFormat format = AUDIO_F32SYS;
    int channels = 2;
    int rate = mix_rate;

    ~sound_data()
    {
        if (pcm) SDL_FreeWAV(pcm);
    }
};

// ---- MPEG audio frames --------------------------------------------------------
// The bitrates in kbit/s by version family and layer, index 1..14.
constexpr int mpeg1_bitrates[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},   // layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},      // layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},       // layer III
};
constexpr int mpeg2_bitrates[3][15] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
constexpr int mpeg_sample_rates[3][3] = {
    {11025, 12000, 8000},    // MPEG 2.5
    {22050, 24000, 16000},   // MPEG 2
    {44100, 48000, 32000},   // MPEG 1
};
constexpr long free_format_frame = -1;

// Length in bytes of the frame whose 4-byte header starts at p; 0 when it is
// no frame header, free_format_frame when the header gives no length.
static long mpeg_frame_length(const unsigned char* p)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
    int version = (p[1] >> 3) & 3;                 // 0: 2.5, 1: reserved, 2: MPEG 2, 3: MPEG 1
    int layer = 4 - ((p[1] >> 1) & 3);             // 4 is the reserved code
    int bitrate_index = p[2] >> 4;
    int rate_index = (p[2] >> 2) & 3;
    int padding = (p[2] >> 1) & 1;
    if (version == 1 || layer == 4 || bitrate_index == 15 || rate_index == 3) return 0;
    if (bitrate_index == 0) return free_format_frame;
    bool mpeg1 = version == 3;
    long bitrate = 1000L * (mpeg1 ? mpeg1_bitrates : mpeg2_bitrates)[layer - 1][bitrate_index];
    long rate = mpeg_sample_rates[version == 0 ? 0 : version - 1][rate_index];
    if (layer == 1) return (12 * bitrate / rate + padding) * 4;
    if (layer == 3 && !mpeg1) return 72 * bitrate / rate + padding;
    return 144 * bitrate / rate + padding;
}

// Walks the MP3's frames: the first frame (after an ID3v2 tag, within the
// first 64 KiB) must be followed by another or by the end of the file, and
// the last one must end inside the file. Tags or junk after the frames are
// allowed; a cut-off last frame is a truncated file.
static bool mp3_frames_whole(const std::vector<unsigned char>& bytes)
{
    size_t size = bytes.size();
    size_t p = 0;
    if (size >= 10 && std::memcmp(bytes.data(), "ID3", 3) == 0) {
        size_t tag = 10 + ((bytes[6] & 0x7Fu) << 21 | (bytes[7] & 0x7Fu) << 14 | (bytes[8] & 0x7Fu) << 7 | (bytes[9] & 0x7Fu));
        if (bytes[5] & 0x10) tag += 10;
        p = tag;
    }
    size_t search_end = std::min(size, p + 65536);
    for (; p + 4 <= search_end; ++p) {
        long length = mpeg_frame_length(&bytes[p]);
        if (length == free_format_frame) return true;   // no lengths to check: the decoder alone judges
        if (length <= 0) continue;
        size_t next = p + static_cast<size_t>(length);
        if (next == size || (next + 4 <= size && mpeg_frame_length(&bytes[next]) != 0)) break;
    }
    if (p + 4 > search_end) return false;
    while (p + 4 <= size) {
        long length = mpeg_frame_length(&bytes[p]);
        if (length <= 0) return true;
        if (p + static_cast<size_t>(length) > size) return false;
        p += static_cast<size_t>(length);
    }
    return true;
}

// ---- libmpg123 reading from memory ------------------------------------------
struct memory_reader {
    const unsigned char* data;
    size_t size;
    size_t pos;
};

static mpg123_ssize_t read_memory(void* handle, void* buffer, size_t count)
{
    auto* r = static_cast<memory_reader*>(handle);
    size_t n = std::min(count, r->size - r->pos);
    std::memcpy(buffer, r->data + r->pos, n);
    r->pos += n;
    return static_cast<mpg123_ssize_t>(n);
}

static off_t seek_memory(void* handle, off_t offset, int whence)
{
    auto* r = static_cast<memory_reader*>(handle);
    long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<long long>(r->pos)
                                                                 : static_cast<long long>(r->size);
    long long to = base + offset;
    if (to < 0 || to > static_cast<long long>(r->size)) return -1;
    r->pos = static_cast<size_t>(to);
    return static_cast<off_t>(to);
}

static void start_mpg123()
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

// A decoder on the bytes giving 32-bit float stereo at the file's rate,
// gapless (the encoder's delay and padding cut off); null on failure.
static mpg123_handle* open_mp3(memory_reader* reader, long* rate)
{
    start_mpg123();
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if (!mh) return nullptr;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_STEREO, 0);
    mpg123_param(mh, MPG123_RESYNC_LIMIT, 65536, 0);
    mpg123_format_none(mh);
    int channels = 0, encoding = 0;
    if (mpg123_format2(mh, 0, MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK ||
        mpg123_replace_reader_handle(mh, read_memory, seek_memory, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh, reader) != MPG123_OK ||
        mpg123_getformat(mh, rate, &channels, &encoding) != MPG123_OK ||
        channels != 2 || encoding != MPG123_ENC_FLOAT_32 || *rate <= 0) {
        mpg123_delete(mh);
        return nullptr;
    }
    return mh;
}

// ---- loading -----------------------------------------------------------------
static bool stream_format_supported(SDL_AudioFormat format, int channels, int rate)
{
    SDL_AudioStream* s = SDL_NewAudioStream(format, static_cast<Uint8>(channels), rate, AUDIO_F32SYS, mix_channels, mix_rate);
    if (!s) return false;
    SDL_FreeAudioStream(s);
    return true;
}

// Rates outside these are a damaged header, not a sound anyone recorded.
constexpr int lowest_rate = 1000;
constexpr int highest_rate = 384000;

// Every chunk up to and including the samples must lie inside the file: a
// chunk that claims more is a truncated or damaged file (and SDL would first
// allocate what it claims).
static bool wav_chunks_whole(const std::vector<unsigned char>& bytes)
{
    size_t p = 12;
    while (p + 8 <= bytes.size()) {
        size_t length = static_cast<size_t>(bytes[p + 4]) | static_cast<size_t>(bytes[p + 5]) << 8 |
                        static_cast<size_t>(bytes[p + 6]) << 16 | static_cast<size_t>(bytes[p + 7]) << 24;
        if (length > bytes.size() - p - 8) return false;
        if (std::memcmp(&bytes[p], "data", 4) == 0) return true;
        p += 8 + length + (length & 1);
    }
    return false;
}

static std::shared_ptr<sound_data> decode_wav(std::vector<unsigned char>& bytes)
{
    if (!wav_chunks_whole(bytes)) return nullptr;
    // A data chunk that runs past the end of the file is a truncated file.
    SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return nullptr;
    SDL_AudioSpec spec;
    Uint8* pcm = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &pcm, &length)) return nullptr;
    auto sound = std::make_shared<sound_data>();
    sound->pcm = pcm;
    sound->pcm_bytes = length;
    sound->format = spec.format;
    sound->channels = spec.channels;
    sound->rate = spec.freq;
    if (spec.channels < 1 || spec.freq < lowest_rate || spec.freq > highest_rate ||
        !stream_format_supported(spec.format, spec.channels, spec.freq))
        return nullptr;
    return sound;
}

static std::shared_ptr<sound_data> decode_mp3(std::vector<unsigned char>& bytes)
{
    if (!mp3_frames_whole(bytes)) return nullptr;
    memory_reader reader = {bytes.data(), bytes.size(), 0};
    long rate = 0;
    mpg123_handle* mh = open_mp3(&reader, &rate);
    if (!mh) return nullptr;
    mpg123_delete(mh);
    if (!stream_format_supported(AUDIO_F32SYS, 2, static_cast<int>(rate))) return nullptr;
    auto sound = std::make_shared<sound_data>();
    sound->is_mp3 = true;
    sound->rate = static_cast<int>(rate);
    sound->bytes = std::move(bytes);
    return sound;
}

std::shared_ptr<const sound_data> decode_sound(std::vector<unsigned char> bytes)
{
    if (bytes.size() < 4 || bytes.size() > 0x7FFFFFFF) return nullptr;
    if (std::memcmp(bytes.data(), "RIFF", 4) == 0) return decode_wav(bytes);
    return decode_mp3(bytes);
}

// ---- plays -------------------------------------------------------------------
struct sound_stream {
    std::shared_ptr<const sound_data> sound;
    bool loop = false;
    SDL_AudioStream* convert = nullptr;   // file format → mix format
    memory_reader reader = {};
    mpg123_handle* mp3 = nullptr;
    size_t pcm_pos = 0;                   // WAV: next byte to feed
    int rate = mix_rate;                  // of the samples fed to convert
    int channels = 2;
    int frame_bytes = 8;
    long long frames_in = 0;              // fed into convert
    long long frames_out = 0;             // taken out of it
    bool flushed = false;                 // the whole sound is in convert
    long long frames_total = 0;           // once flushed: the sound's length in the mix
};

// Silence after the last samples, so the resampler lets them all out.
constexpr int tail_frames = 4096;

constexpr size_t feed_bytes = 16384;

// Feeds the next piece of the file into the converter; at the end a looping
// play starts over, a single play flushes. False when nothing is left.
static bool feed(sound_stream& s)
{
    if (s.flushed) return false;
    bool rewound = false;
    for (;;) {
        size_t put = 0;
        if (s.mp3) {
            // Not on the stack: SDL's audio thread has a small one. Plays are read
            // under the mixer's lock, one at a time.
            alignas(float) static unsigned char buffer[feed_bytes];
            size_t done = 0;
            int result = mpg123_read(s.mp3, buffer, sizeof buffer, &done);
            done -= done % static_cast<size_t>(s.frame_bytes);
            if (done > 0 && SDL_AudioStreamPut(s.convert, buffer, static_cast<int>(done)) == 0) put = done;
            // A change of format mid-file (a joined file) ends the sound there.
            if (result != MPG123_OK && result != MPG123_DONE && done == 0) put = 0;
        } else {
            const sound_data& d = *s.sound;
            size_t frame = static_cast<size_t>(SDL_AUDIO_BITSIZE(d.format) / 8 * d.channels);
            size_t left = d.pcm_bytes - s.pcm_pos;
            size_t n = std::min(left, feed_bytes / frame * frame);
            if (n >= frame && SDL_AudioStreamPut(s.convert, d.pcm + s.pcm_pos, static_cast<int>(n)) == 0) {
                s.pcm_pos += n;
                put = n;
            }
        }
        if (put > 0) {
            s.frames_in += static_cast<long long>(put) / s.frame_bytes;
            return true;
        }
        // The end of the file. An empty sound never loops.
        if (s.loop && !rewound) {
            rewound = true;
            if (s.mp3) {
                if (mpg123_seek(s.mp3, 0, SEEK_SET) < 0) rewound = false;
            } else {
                s.pcm_pos = 0;
            }
            if (rewound) continue;
        }
        if (s.rate != mix_rate) {
            std::vector<unsigned char> silence(static_cast<size_t>(tail_frames * s.frame_bytes), 0);
            if (SDL_AUDIO_ISUNSIGNED(s.sound->format) && !s.mp3) std::fill(silence.begin(), silence.end(), 0x80);
            SDL_AudioStreamPut(s.convert, silence.data(), static_cast<int>(silence.size()));
        }
        SDL_AudioStreamFlush(s.convert);
        s.flushed = true;
        s.frames_total = (s.frames_in * mix_rate + s.rate / 2) / s.rate;
        return true;
    }
}

sound_stream* open_sound_stream(const std::shared_ptr<const sound_data>& sound, bool loop)
{
    if (!sound) return nullptr;
    auto* s = new sound_stream;
    s->sound = sound;
    s->loop = loop;
    if (sound->is_mp3) {
        s->reader = {sound->bytes.data(), sound->bytes.size(), 0};
        long rate = 0;
        s->mp3 = open_mp3(&s->reader, &rate);
        if (!s->mp3) {
            delete s;
            return nullptr;
        }
        s->rate = static_cast<int>(rate);
        s->frame_bytes = 2 * static_cast<int>(sizeof(float));
        s->convert = SDL_NewAudioStream(AUDIO_F32SYS, 2, s->rate, AUDIO_F32SYS, mix_channels, mix_rate);
    } else {
        s->rate = sound->rate;
        s->frame_bytes = SDL_AUDIO_BITSIZE(sound->format) / 8 * sound->channels;
        s->convert = SDL_NewAudioStream(sound->format, static_cast<Uint8>(sound->channels), sound->rate, AUDIO_F32SYS,
                                        mix_channels, mix_rate);
    }
    if (!s->convert) {
        close_sound_stream(s);
        return nullptr;
    }
    return s;
}

int read_sound_stream(sound_stream* s, float* out, int frames)
{
    if (!s) return 0;
    constexpr int frame_bytes = mix_channels * static_cast<int>(sizeof(float));
    int done = 0;
    while (done < frames) {
        int available = SDL_AudioStreamAvailable(s->convert) / frame_bytes;
        if (s->flushed) available = static_cast<int>(std::min<long long>(available, s->frames_total - s->frames_out));
        if (available <= 0) {
            if (!feed(*s)) break;
            continue;
        }
        int n = std::min(available, frames - done);
        int got = SDL_AudioStreamGet(s->convert, out + done * mix_channels, n * frame_bytes) / frame_bytes;
        if (got <= 0) break;
        done += got;
        s->frames_out += got;
    }
    return done;
}

void close_sound_stream(sound_stream* s)
{
    if (!s) return;
    if (s->convert) SDL_FreeAudioStream(s->convert);
    if (s->mp3) mpg123_delete(s->mp3);
    delete s;
}

std::vector<float> decode_whole_sound(std::vector<unsigned char> bytes)
{
    std::vector<float> out;
    std::shared_ptr<const sound_data> sound = decode_sound(std::move(bytes));
    sound_stream* stream = sound ? open_sound_stream(sound, false) : nullptr;
    if (!stream) return out;
    std::vector<float> chunk(4096 * mix_channels);
    for (int got = 4096; got == 4096;) {
        got = read_sound_stream(stream, chunk.data(), 4096);
        out.insert(out.end(), chunk.begin(), chunk.begin() + got * mix_channels);
    }
    close_sound_stream(stream);
    return out;
}
