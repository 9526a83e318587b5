// Sound files as they are held in memory and decoded as they play: a WAV is
// kept as the PCM samples SDL reads out of it (every common PCM format, and
// the ADPCM and A-law/mu-law ones SDL knows), an MP3 as its compressed bytes,
// decoded by libmpg123 from memory a few milliseconds ahead of the mix. Each
// play converts to the mix format through its own SDL audio stream, which
// also resamples, and which a looping play keeps feeding across the seam.
#include <SDL.h>
#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/files/file_read.h"

#include "platform/sound/side_thread.h"
#include "platform/sound/sound_internal.h"
#include "platform/system/end_signal.h"

struct arriving_bytes;

struct sound_data {
    bool is_mp3 = false;
    std::shared_ptr<arriving_bytes> mp3;  // MP3: the file's bytes
    Uint8* pcm = nullptr;                 // WAV: the samples as SDL loaded them
    Uint32 pcm_bytes = 0;
    SDL_AudioFormat format = AUDIO_F32SYS;
    int channels = 2;
    int rate = mix_rate;

    ~sound_data();
};

// ---- an MP3's bytes as they arrive ------------------------------------------
// A long MP3 (three hours of music is some 86 MB) is not read before it plays:
// the load reads its first 256 KiB, checks that a frame decodes and returns;
// a reading thread reads the whole file into memory on the side, and a play
// that needs bytes past the first 256 KiB (6.5 s of music at the highest
// bitrate, a few hundred milliseconds of reading) waits for them. A sound
// deleted before its turn is not read.
struct arriving_bytes {
    std::string path;
    size_t file_size = 0;                 // as measured when the load began
    std::vector<unsigned char> head;      // the first bytes, read by the load
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<unsigned char> whole;     // the whole file, once read (guarded by lock until ready)
    bool ready = false;                   // whole is in place, never to change again
    bool settled = false;                 // nothing more will arrive: ready, or the read failed
    std::atomic<bool> unwanted{false};    // the sound's handle is gone: skip the reading
};

// How much of an MP3 the load reads itself, after any ID3v2 tag.
constexpr size_t mp3_head_bytes = 256u << 10;

// The reading thread and its queue: one thread reads for every sound, so that
// a story that changes its long music quickly reads one file at a time. The
// queue does not keep a sound alive: one deleted before its turn is never
// read, and its first bytes are freed at once. Made once and never freed:
// the thread outlives the program's static objects.
struct reading_queue {
    std::mutex lock;
    std::condition_variable work;
    std::deque<std::weak_ptr<arriving_bytes>> jobs;
    bool started = false;
};
static reading_queue* reading = new reading_queue;

static void settle(arriving_bytes& b, std::vector<unsigned char>* whole)
{
    std::lock_guard<std::mutex> hold(b.lock);
    if (whole) b.whole.swap(*whole);
    b.ready = whole != nullptr;
    b.settled = true;
    b.arrived.notify_all();
}

static void read_on_the_side(reading_queue* q)
{
    // Below the game's own threads: frames and the mix come first.
    lower_this_thread();
    for (;;) {
        std::shared_ptr<arriving_bytes> job;
        {
            std::unique_lock<std::mutex> hold(q->lock);
            q->work.wait(hold, [&] { return !q->jobs.empty(); });
            job = q->jobs.front().lock();
            q->jobs.pop_front();
        }
        if (!job) continue;
        std::vector<unsigned char> whole;
        bool read = !job->unwanted &&
                    read_regular_file(job->path.c_str(), largest_sound_file, whole) == file_read::ok &&
                    whole.size() >= job->head.size();
        settle(*job, read ? &whole : nullptr);
    }
}

// A child made by fork without exec has no reading thread: it starts its own.
static void forget_reading_in_child() { reading = new reading_queue; }

static void read_later(const std::shared_ptr<arriving_bytes>& b)
{
    static std::once_flag registered;
    std::call_once(registered, [] { forget_in_forked_child(forget_reading_in_child); });
    reading_queue* q = reading;
    std::lock_guard<std::mutex> hold(q->lock);
    if (!q->started) {
        std::thread(read_on_the_side, q).detach();
        q->started = true;
    }
    q->jobs.push_back(b);
    q->work.notify_one();
}

sound_data::~sound_data()
{
    if (pcm) SDL_FreeWAV(pcm);
}

// ---- libmpg123 reading from memory ------------------------------------------
struct memory_reader {
    arriving_bytes* bytes;
    size_t pos;
};

// The bytes from pos on as far as they have arrived, waiting for the whole
// file when the head does not hold count of them; the size of the file as
// far as it is known.
static const unsigned char* bytes_at(arriving_bytes& b, size_t pos, size_t count, size_t* size)
{
    if (!b.head.empty() && pos + count <= b.head.size()) {
        *size = b.file_size;
        return b.head.data();
    }
    std::unique_lock<std::mutex> hold(b.lock);
    b.arrived.wait(hold, [&] { return b.settled; });
    const std::vector<unsigned char>& v = b.ready ? b.whole : b.head;
    *size = v.size();
    return v.data();
}

static mpg123_ssize_t read_memory(void* handle, void* buffer, size_t count)
{
    auto* r = static_cast<memory_reader*>(handle);
    size_t size = 0;
    const unsigned char* data = bytes_at(*r->bytes, r->pos, count, &size);
    size_t n = r->pos < size ? std::min(count, size - r->pos) : 0;
    if (n > 0) std::memcpy(buffer, data + r->pos, n);
    r->pos += n;
    return static_cast<mpg123_ssize_t>(n);
}

static off_t seek_memory(void* handle, off_t offset, int whence)
{
    auto* r = static_cast<memory_reader*>(handle);
    long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<long long>(r->pos)
                                                                 : static_cast<long long>(r->bytes->file_size);
    long long to = base + offset;
    if (to < 0 || to > static_cast<long long>(r->bytes->file_size)) return -1;
    r->pos = static_cast<size_t>(to);
    return static_cast<off_t>(to);
}

static void start_mpg123()
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

// A decoder on the bytes giving 32-bit float stereo at the file's rate,
// gapless (the encoder's delay and padding cut off); null on failure. It never
// looks at the end of the file, which may not have arrived yet: an ID3v1 tag
// there ends the sound as any other bytes that are no frame do.
static mpg123_handle* open_mp3(memory_reader* reader, long* rate)
{
    start_mpg123();
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if (!mh) return nullptr;
    mpg123_param(mh, MPG123_ADD_FLAGS,
                 MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_STEREO | MPG123_NO_PEEK_END | MPG123_FORCE_SEEKABLE, 0);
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

static size_t le32(const unsigned char* p)
{
    return static_cast<size_t>(p[0]) | static_cast<size_t>(p[1]) << 8 | static_cast<size_t>(p[2]) << 16 |
           static_cast<size_t>(p[3]) << 24;
}

// Finds the samples of a WAV that may have been cut short: every chunk before
// them must lie inside the file, and a data chunk that claims more than the
// file holds is shortened to what is there (SDL would first allocate all it
// claims). False when the file has no data chunk.
static bool fit_wav_data_chunk(std::vector<unsigned char>& bytes)
{
    size_t p = 12;
    while (p + 8 <= bytes.size()) {
        size_t length = le32(&bytes[p + 4]);
        bool data = std::memcmp(&bytes[p], "data", 4) == 0;
        if (length > bytes.size() - p - 8) {
            if (!data) return false;
            length = bytes.size() - p - 8;
            for (int i = 0; i < 4; ++i) bytes[p + 4 + i] = static_cast<unsigned char>(length >> (8 * i));
        }
        if (data) return true;
        p += 8 + length + (length & 1);
    }
    return false;
}

// A float sample that is not a number (or infinite) is silence: it would
// poison the mix and everything a resampler spreads it over.
static void silence_non_finite(Uint8* pcm, Uint32 bytes, SDL_AudioFormat format)
{
    if (!SDL_AUDIO_ISFLOAT(format) || SDL_AUDIO_BITSIZE(format) != 32) return;
    int exponent_byte = SDL_AUDIO_ISBIGENDIAN(format) ? 0 : 3;
    int next_byte = SDL_AUDIO_ISBIGENDIAN(format) ? 1 : 2;
    for (Uint32 i = 0; i + 4 <= bytes; i += 4)
        if ((pcm[i + exponent_byte] & 0x7F) == 0x7F && (pcm[i + next_byte] & 0x80))
            std::memset(pcm + i, 0, 4);
}

// The samples present in the file, down to the last whole sample frame; null
// when there is none.
static std::shared_ptr<sound_data> decode_wav(std::vector<unsigned char>& bytes)
{
    if (!fit_wav_data_chunk(bytes)) return nullptr;
    SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "dropframe");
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
        length < static_cast<Uint32>(SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels) ||
        !stream_format_supported(spec.format, spec.channels, spec.freq))
        return nullptr;
    silence_non_finite(pcm, length, spec.format);
    return sound;
}

// An MP3 plays when its first frame decodes; its length is found by playing
// it (a file cut short plays its whole frames), so the load reads no further.
static std::shared_ptr<sound_data> decode_mp3(std::shared_ptr<arriving_bytes> bytes)
{
    memory_reader reader = {bytes.get(), 0};
    long rate = 0;
    mpg123_handle* mh = open_mp3(&reader, &rate);
    if (!mh) return nullptr;
    unsigned char* samples = nullptr;
    size_t count = 0;
    off_t frame = 0;
    int first = mpg123_decode_frame(mh, &frame, &samples, &count);
    mpg123_delete(mh);
    if (first != MPG123_OK && first != MPG123_NEW_FORMAT) return nullptr;
    if (!stream_format_supported(AUDIO_F32SYS, 2, static_cast<int>(rate))) return nullptr;
    auto sound = std::make_shared<sound_data>();
    sound->is_mp3 = true;
    sound->rate = static_cast<int>(rate);
    sound->mp3 = std::move(bytes);
    return sound;
}

std::shared_ptr<const sound_data> decode_sound(std::vector<unsigned char> bytes)
{
    if (bytes.size() < 4 || bytes.size() > 0x7FFFFFFF) return nullptr;
    if (std::memcmp(bytes.data(), "RIFF", 4) == 0) return decode_wav(bytes);
    auto mp3 = std::make_shared<arriving_bytes>();
    mp3->file_size = bytes.size();
    mp3->whole = std::move(bytes);
    mp3->ready = mp3->settled = true;
    return decode_mp3(std::move(mp3));
}

// The length of an ID3v2 tag at the start of the bytes, or 0.
static size_t id3v2_length(const std::vector<unsigned char>& b)
{
    if (b.size() < 10 || std::memcmp(b.data(), "ID3", 3) != 0) return 0;
    size_t length = 10 + ((b[6] & 0x7Fu) << 21 | (b[7] & 0x7Fu) << 14 | (b[8] & 0x7Fu) << 7 | (b[9] & 0x7Fu));
    return b[5] & 0x10 ? length + 10 : length;
}

std::shared_ptr<const sound_data> load_sound_data(const char* path)
{
    std::vector<unsigned char> head;
    long long size = 0;
    if (read_file_start(path, mp3_head_bytes, head, &size) != file_read::ok) return nullptr;
    if (size < 4 || static_cast<unsigned long long>(size) > largest_sound_file) return nullptr;
    if (std::memcmp(head.data(), "RIFF", 4) == 0) {
        std::vector<unsigned char> bytes;
        if (read_regular_file(path, largest_sound_file, bytes) != file_read::ok) return nullptr;
        // The end signal that came while a long file was read spares the decoding.
        if (end_signal_came()) return nullptr;
        return decode_sound(std::move(bytes));
    }
    // A tag before the frames (a cover picture can be large) is read past too.
    if (size_t tag = id3v2_length(head); tag > head.size() / 2 &&
        read_file_start(path, tag + mp3_head_bytes, head, &size) != file_read::ok)
        return nullptr;
    auto mp3 = std::make_shared<arriving_bytes>();
    mp3->path = path;
    mp3->file_size = static_cast<size_t>(size);
    if (head.size() >= mp3->file_size) {
        mp3->whole = std::move(head);
        mp3->ready = mp3->settled = true;
    } else {
        mp3->head = std::move(head);
        read_later(mp3);
    }
    return decode_mp3(std::move(mp3));
}

void abandon_sound_data(const sound_data& sound)
{
    if (sound.mp3) sound.mp3->unwanted = true;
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
        s->reader = {sound->mp3.get(), 0};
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
