// The mixer: the plays now sounding, each scaled by its sound's gain and
// summed into 32-bit float stereo, with a limiter that turns the sum down
// only where it would pass full scale. An SDL audio device pulls the mix from
// its own thread in 10 ms buffers; with no device, and in the headless twin,
// the mixer runs in step with the clock (virtual time for the twin) whenever
// a sound operation looks at it, so plays end and waits last exactly as long
// as with a device. The twin can write its mix to a WAV file.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/backend/headless/headless.h"
#include "platform/sound/sound_internal.h"

struct voice {
    long id = 0;
    int sound = -1;
    sound_stream* stream = nullptr;
    float gain = 1;               // applied to the next frame
    float target = 1;             // where a ramp ends
    float step = 0;
    int ramp_left = 0;
    bool stopping = false;        // stopped: fading out over one ramp, then ended
    bool ended = false;           // reached its end: left for the main thread to free
};

constexpr int no_sound = -1;      // the sound of a play being stopped: no longer its handle's

static std::mutex mix_lock;       // guards voices between the game and the device thread
static std::vector<voice> voices;
static long next_voice_id = 1;

static SDL_AudioDeviceID device = 0;
static bool audio_open = false;
static bool clock_headless = false;
static long long clock_base_us = 0;
static long long frames_mixed = 0;       // by the clock, since clock_base_us
static FILE* capture = nullptr;          // the headless mix as a 16-bit WAV
static long long capture_frames = 0;

float volume_gain(int volume)
{
    if (volume >= 255) return 1.0f;
    if (volume <= 0) return 0.0f;
    double hundredths = std::trunc(5000.0 * std::log10(volume / 255.0));
    if (hundredths <= -10000) return 0.0f;
    return static_cast<float>(std::pow(10.0, hundredths / 2000.0));
}

// ---- mixing ------------------------------------------------------------------
constexpr int scratch_frames = 1024;

static void mix_voice(voice& v, float* out, int frames)
{
    static float scratch[scratch_frames * mix_channels];
    int done = 0;
    while (done < frames && !v.ended) {
        int want = std::min(frames - done, scratch_frames);
        if (v.stopping) want = std::min(want, v.ramp_left);
        if (want <= 0) {                           // a stopped play has faded out
            v.ended = true;
            break;
        }
        int got = read_sound_stream(v.stream, scratch, want);
        float* o = out + done * mix_channels;
        for (int i = 0; i < got; ++i) {
            if (v.ramp_left > 0) {
                v.gain += v.step;
                if (--v.ramp_left == 0) v.gain = v.target;
            }
            o[2 * i] += scratch[2 * i] * v.gain;
            o[2 * i + 1] += scratch[2 * i + 1] * v.gain;
        }
        done += got;
        if (got < want) v.ended = true;
    }
}

// ---- the limiter ----------------------------------------------------------------
// Where the sum of the plays would pass full scale, the whole mix is turned
// down just enough: the gain glides down over the limiter_lookahead frames
// before the loud frame and back up over some 50 ms after it. To see the loud
// frame coming, the mix leaves limiter_lookahead frames (2 ms) late. A mix
// that stays within full scale, and has for that long, passes unchanged: the
// plays keep their exact gains.
static const float limiter_release = static_cast<float>(std::exp(-1.0 / (0.05 * mix_rate)));
constexpr float limiter_settled = 1.0f / 65536;     // a cut smaller than this is none
// How far the gain of the last frame sent out was below 1: kept as the cut,
// not the gain, so that the release stays exact as it nears 1.
static float limiter_cut = 0;
// The frames summed but not yet sent out, then the fresh ones; and the gain
// each of them needs to stay within full scale.
static float limiter_line[(limiter_lookahead + scratch_frames) * mix_channels];
static float limiter_need[limiter_lookahead + scratch_frames];

// The lowest gain frame i may have so that the gain, gliding down linearly
// over the lookahead, reaches what each frame ahead of it needs in time.
static float gain_ahead(int i)
{
    float gain = 1.0f;
    for (int k = 0; k <= limiter_lookahead; ++k) {
        float need = limiter_need[i + k];
        if (need < 1.0f) gain = std::min(gain, need + (1.0f - need) * k / limiter_lookahead);
    }
    return gain;
}

// Sends out the n oldest frames of the line (n fresh ones were just summed
// after the held ones) into out, and keeps the rest for the next call.
static void limit(int n, float* out)
{
    float* fresh = limiter_line + limiter_lookahead * mix_channels;
    bool over = false;
    for (int i = 0; i < n; ++i) {
        float peak = std::max(std::fabs(fresh[2 * i]), std::fabs(fresh[2 * i + 1]));
        float need = peak > 1.0f ? 1.0f / peak : 1.0f;   // no number at all: left to the guard
        limiter_need[limiter_lookahead + i] = need;
        over |= need < 1.0f;
    }
    for (int i = 0; i < limiter_lookahead && !over; ++i) over = limiter_need[i] < 1.0f;
    if (!over && limiter_cut == 0.0f) {
        std::copy(limiter_line, limiter_line + n * mix_channels, out);
    } else {
        float cut = limiter_cut;
        for (int i = 0; i < n; ++i) {
            cut *= limiter_release;
            if (cut < limiter_settled) cut = 0.0f;
            cut = std::max(cut, 1.0f - gain_ahead(i));
            out[2 * i] = limiter_line[2 * i] * (1.0f - cut);
            out[2 * i + 1] = limiter_line[2 * i + 1] * (1.0f - cut);
        }
        limiter_cut = cut;
    }
    std::copy(limiter_line + n * mix_channels, limiter_line + (n + limiter_lookahead) * mix_channels, limiter_line);
    std::copy(limiter_need + n, limiter_need + n + limiter_lookahead, limiter_need);
    // Rounding can leave a limited frame a hair over full scale; a sample that
    // is no number at all (two huge float samples summed) is silence.
    for (int i = 0; i < n * mix_channels; ++i) out[i] = out[i] == out[i] ? std::clamp(out[i], -1.0f, 1.0f) : 0.0f;
}

static void reset_limiter()
{
    std::fill(std::begin(limiter_line), std::end(limiter_line), 0.0f);
    std::fill(std::begin(limiter_need), std::end(limiter_need), 1.0f);
    limiter_cut = 0;
}

static void render_locked(float* out, int frames)
{
    float* fresh = limiter_line + limiter_lookahead * mix_channels;
    for (int done = 0; done < frames; done += scratch_frames) {
        int n = std::min(frames - done, scratch_frames);
        std::fill(fresh, fresh + n * mix_channels, 0.0f);
        for (voice& v : voices)
            if (!v.ended) mix_voice(v, fresh, n);
        limit(n, out + done * mix_channels);
    }
}

void mixer_render(float* out, int frames)
{
    std::lock_guard<std::mutex> hold(mix_lock);
    render_locked(out, frames);
}

static void device_callback(void*, Uint8* stream, int length)
{
    mixer_render(reinterpret_cast<float*>(stream), length / static_cast<int>(mix_channels * sizeof(float)));
}

// Frees the plays that ended (outside the lock: a decoder's teardown takes time).
static void free_voices(std::vector<voice>& gone)
{
    for (voice& v : gone) close_sound_stream(v.stream);
    gone.clear();
}

static void take_voices_locked(std::vector<voice>& gone, bool (*pred)(const voice&, int), int sound)
{
    auto split = std::stable_partition(voices.begin(), voices.end(), [&](const voice& v) { return !pred(v, sound); });
    gone.assign(split, voices.end());
    voices.erase(split, voices.end());
}

// ---- the clock ---------------------------------------------------------------
static long long clock_now_us()
{
    if (clock_headless) return headless_time_us();
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

static void put_le(unsigned char* p, unsigned value, int bytes)
{
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Rewrites the WAV header for the frames written so far, so that the file is
// whole even when the process ends without closing it.
static void write_capture_header()
{
    unsigned data_bytes = static_cast<unsigned>(capture_frames * mix_channels * 2);
    unsigned char h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0,
                           mix_channels, 0};
    put_le(h + 4, 36 + data_bytes, 4);
    put_le(h + 24, mix_rate, 4);
    put_le(h + 28, mix_rate * mix_channels * 2, 4);
    put_le(h + 32, mix_channels * 2, 2);
    put_le(h + 34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    put_le(h + 40, data_bytes, 4);
    long end = std::ftell(capture);
    std::fseek(capture, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, capture);
    std::fseek(capture, end < 44 ? 44 : end, SEEK_SET);
    std::fflush(capture);
}

static void write_capture(const float* mix, int frames)
{
    short samples[scratch_frames * mix_channels];
    // The inverse of the 16-bit samples' reading (s / 32768), so that a sample
    // played at full volume comes back as it was; full scale stays in range.
    for (int i = 0; i < frames * mix_channels; ++i)
        samples[i] = static_cast<short>(std::lrint(std::clamp(mix[i] * 32768.0f, -32768.0f, 32767.0f)));
    std::fwrite(samples, sizeof(short), static_cast<size_t>(frames * mix_channels), capture);
    capture_frames += frames;
}

void mixer_catch_up()
{
    if (!audio_open || device) return;
    long long due = (clock_now_us() - clock_base_us) * mix_rate / 1000000;
    if (due <= frames_mixed) return;
    std::vector<voice> gone;
    {
        std::lock_guard<std::mutex> hold(mix_lock);
        static float mix[scratch_frames * mix_channels];
        if (!capture && voices.empty()) frames_mixed = due;   // nothing sounds and nothing listens
        while (frames_mixed < due) {
            int n = static_cast<int>(std::min<long long>(due - frames_mixed, scratch_frames));
            render_locked(mix, n);
            if (capture) write_capture(mix, n);
            frames_mixed += n;
        }
        take_voices_locked(gone, [](const voice& v, int) { return v.ended; }, 0);
    }
    if (capture) write_capture_header();
    free_voices(gone);
}

static void finish_capture()
{
    if (!capture) return;
    mixer_catch_up();
    write_capture_header();
    std::fclose(capture);
    capture = nullptr;
}

// ---- opening and closing -----------------------------------------------------
void open_audio(bool headless, const std::string& capture_path)
{
    close_audio();
    audio_open = true;
    clock_headless = headless;
    frames_mixed = 0;
    reset_limiter();
    clock_base_us = clock_now_us();
    if (headless) {
        if (!capture_path.empty()) {
            capture = std::fopen(capture_path.c_str(), "wb");
            if (!capture) std::fprintf(stderr, "headless: cannot write %s\n", capture_path.c_str());
            capture_frames = 0;
            if (capture) write_capture_header();
            static bool registered = false;
            if (!registered) std::atexit(finish_capture);   // a game ended by exit() still leaves a whole file
            registered = true;
        }
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "fennrow: no sound (%s); the game runs silent\n", SDL_GetError());
        return;
    }
    SDL_AudioSpec want = {};
    want.freq = mix_rate;
    want.format = AUDIO_F32SYS;
    want.channels = mix_channels;
    want.samples = ramp_frames;                // 10 ms: a volume change is heard within one buffer
    want.callback = device_callback;
    SDL_AudioSpec have = {};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device) {
        std::fprintf(stderr, "fennrow: no sound (%s); the game runs silent\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    SDL_PauseAudioDevice(device, 0);
}

void close_audio(bool at_process_end)
{
    if (!audio_open) return;
    if (device && at_process_end) {
        // The device no longer asks the mixer for sound (taking its lock waits
        // only for a buffer being mixed, never for the device's period); its
        // thread goes with the process.
        SDL_PauseAudioDevice(device, 1);
        device = 0;
    } else if (device) {
        SDL_CloseAudioDevice(device);
        device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    finish_capture();
    std::vector<voice> gone;
    {
        std::lock_guard<std::mutex> hold(mix_lock);
        gone.swap(voices);
    }
    free_voices(gone);
    audio_open = false;
}

// ---- the game's requests ------------------------------------------------------
// The play's gain glides to gain over one ramp.
static void glide_locked(voice& v, float gain)
{
    v.target = gain;
    v.step = (gain - v.gain) / ramp_frames;
    v.ramp_left = ramp_frames;
}

// A stopped play fades out over one ramp instead of ending on a step (a
// click); from now on it belongs to no handle and counts as ended. With no
// device and no capture nobody would hear the ramp: it ends at once.
static void fade_out_locked(voice& v)
{
    glide_locked(v, 0.0f);
    v.sound = no_sound;
    v.stopping = true;
    if (!device && !capture) v.ended = true;
}

long mixer_play(int sound, const std::shared_ptr<const sound_data>& data, bool loop, float gain, int max_plays)
{
    if (!audio_open) return -1;
    // Opening the decoder happens before taking the lock: the device keeps playing meanwhile.
    sound_stream* stream = open_sound_stream(data, loop);
    if (!stream) return -1;
    std::vector<voice> gone;
    long id;
    {
        std::lock_guard<std::mutex> hold(mix_lock);
        take_voices_locked(gone, [](const voice& v, int) { return v.ended; }, 0);
        int sounding = 0;
        for (const voice& v : voices) sounding += v.sound == sound;
        if (sounding >= std::max(max_plays, 1))
            fade_out_locked(*std::find_if(voices.begin(), voices.end(), [&](const voice& v) { return v.sound == sound; }));
        voice v;
        v.id = id = next_voice_id++;
        v.sound = sound;
        v.stream = stream;
        v.gain = v.target = gain;
        voices.push_back(v);
    }
    free_voices(gone);
    return id;
}

void mixer_set_gain(int sound, float gain)
{
    std::lock_guard<std::mutex> hold(mix_lock);
    for (voice& v : voices)
        if (v.sound == sound && v.target != gain) glide_locked(v, gain);
}

void mixer_stop(int sound)
{
    std::vector<voice> gone;
    {
        std::lock_guard<std::mutex> hold(mix_lock);
        for (voice& v : voices)
            if (v.sound == sound) fade_out_locked(v);
        take_voices_locked(gone, [](const voice& v, int) { return v.ended; }, 0);
    }
    free_voices(gone);
}

bool mixer_play_sounding(long play)
{
    std::lock_guard<std::mutex> hold(mix_lock);
    for (const voice& v : voices)
        if (v.id == play) return !v.ended && !v.stopping;
    return false;
}

bool mixer_sound_sounding(int sound)
{
    std::lock_guard<std::mutex> hold(mix_lock);
    for (const voice& v : voices)
        if (v.sound == sound && !v.ended) return true;
    return false;
}
