// Sounds through the headless twin: files of every common PCM format and MP3
// load and play for their length in virtual time; bad files give -1; the
// volume scale, its ramps and the loop seam are measured on the captured mix.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <lame.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/platform.h"
#include "platform/sound/sound_internal.h"
#include "tests/test_support.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// ---- fixtures ----------------------------------------------------------------
void put_le(std::string& out, unsigned value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

struct wav_format {
    const char* name;
    int tag;              // 1 integer PCM, 3 float
    int bits;
    int channels;
    int rate;
};

// A WAV file of the samples (-1..1, one per frame, copied to every channel).
std::string make_wav(const wav_format& f, const std::vector<double>& samples)
{
    std::string data;
    for (double s : samples)
        for (int c = 0; c < f.channels; ++c) {
            if (f.tag == 3) {
                float v = static_cast<float>(s);
                unsigned u;
                std::memcpy(&u, &v, 4);
                put_le(data, u, 4);
            } else if (f.bits == 8) {
                put_le(data, static_cast<unsigned>(std::lrint(128 + s * 127)), 1);
            } else {
                double scale = std::ldexp(1.0, f.bits - 1) - 1;
                put_le(data, static_cast<unsigned>(std::llrint(s * scale)), f.bits / 8);
            }
        }
    std::string out = "RIFF";
    put_le(out, static_cast<unsigned>(36 + data.size()), 4);
    out += "WAVEfmt ";
    put_le(out, 16, 4);
    put_le(out, f.tag, 2);
    put_le(out, f.channels, 2);
    put_le(out, f.rate, 4);
    put_le(out, f.rate * f.channels * f.bits / 8, 4);
    put_le(out, f.channels * f.bits / 8, 2);
    put_le(out, f.bits, 2);
    out += "data";
    put_le(out, static_cast<unsigned>(data.size()), 4);
    return out + data;
}

std::vector<double> sine(double hz, double amplitude, int rate, long frames)
{
    std::vector<double> s(static_cast<size_t>(frames));
    for (long i = 0; i < frames; ++i) s[static_cast<size_t>(i)] = amplitude * std::sin(2 * pi * hz * i / rate);
    return s;
}

constexpr wav_format pcm16_stereo = {"s16 stereo", 1, 16, 2, 44100};

// An MP3 of the samples at 44.1 kHz stereo, 128 kbit/s, with the LAME tag
// that tells a decoder the encoder's delay and padding.
std::string make_mp3(const std::vector<double>& samples)
{
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, 44100);
    lame_set_out_samplerate(lame, 44100);
    lame_set_num_channels(lame, 2);
    lame_set_brate(lame, 128);
    lame_set_quality(lame, 5);
    lame_set_bWriteVbrTag(lame, 1);
    lame_init_params(lame);
    std::vector<short> pcm;
    for (double s : samples) pcm.insert(pcm.end(), 2, static_cast<short>(std::lrint(s * 32767)));
    std::vector<unsigned char> out(samples.size() * 5 / 4 + 7200 + 16384);
    int n = lame_encode_buffer_interleaved(lame, pcm.data(), static_cast<int>(samples.size()), out.data(),
                                           static_cast<int>(out.size()));
    n += lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
    unsigned char tag[4096];
    size_t tag_size = lame_get_lametag_frame(lame, tag, sizeof tag);
    if (tag_size <= static_cast<size_t>(n)) std::memcpy(out.data(), tag, tag_size);
    lame_close(lame);
    return std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(n));
}

// ---- the headless platform with a captured mix --------------------------------
struct session {
    std::string dir = make_temp_dir("sound");
    std::string audio = dir + "/mix.wav";
    std::string trace = dir + "/trace.txt";

    session()
    {
        headless_options o;
        o.audio_path = audio;
        o.trace_path = trace;
        EXPECT_EQ(headless_select(o), 0);
        EXPECT_EQ(platform_init(), 0);
    }

    std::string file(const std::string& name, const std::string& bytes)
    {
        write_file(dir + "/" + name, bytes);
        return dir + "/" + name;
    }

    // Polls as a waiting game does until the virtual clock reaches ms.
    void wait_until(double ms)
    {
        while (headless_time_us() < ms * 1000) {
            process_messages();
            now_ms();
        }
    }

    // Ends the platform and reads the mix: one float per frame, the left channel.
    std::vector<double> mix()
    {
        platform_end();
        std::string wav = read_file(audio);
        std::vector<double> left;
        for (size_t p = 44; p + 4 <= wav.size(); p += 4) {
            short s;
            std::memcpy(&s, wav.data() + p, 2);
            left.push_back(s / 32767.0);
        }
        return left;
    }
};

double rms_db(const std::vector<double>& s, double from_ms, double to_ms)
{
    size_t a = static_cast<size_t>(from_ms * 44.1), b = static_cast<size_t>(to_ms * 44.1);
    double sum = 0;
    for (size_t i = a; i < b && i < s.size(); ++i) sum += s[i] * s[i];
    return 10 * std::log10(sum / static_cast<double>(b - a) + 1e-30);
}

double ms_now() { return headless_time_us() / 1000.0; }

// ---- tests -------------------------------------------------------------------
TEST(sound, volume_scale_in_decibels)
{
    const struct { int volume; double db; } cases[] = {
        {255, 0}, {300, 0}, {254, -0.08}, {128, -14.96}, {40, -40.22}, {3, -96.47},
    };
    for (const auto& c : cases) EXPECT_NEAR(20 * std::log10(volume_gain(c.volume)), c.db, 0.001) << c.volume;
    for (int silent : {2, 1, 0, -7}) EXPECT_EQ(volume_gain(silent), 0.0f) << silent;
}

// Every common PCM layout plays for its length at its level; the gain of
// volumes 255, 128 and 40 on the captured mix follows the scale within 0.1 dB.
TEST(sound, formats_play_for_their_length_at_the_scale_level)
{
    const wav_format formats[] = {
        {"u8 mono", 1, 8, 1, 44100},       {"s16 stereo", 1, 16, 2, 44100}, {"s24 mono", 1, 24, 1, 44100},
        {"s32 stereo", 1, 32, 2, 44100},   {"f32 stereo", 3, 32, 2, 44100}, {"s16 mono 22 kHz", 1, 16, 1, 22050},
        {"s16 stereo 48 kHz", 1, 16, 2, 48000},
    };
    for (const wav_format& f : formats) {
        session s;
        // A 0.5 s tone (exact periods) at half scale: -9.03 dB RMS.
        int h = load_sound(s.file("tone.wav", make_wav(f, sine(500, 0.5, f.rate, f.rate / 2))).c_str(), 3, -1);
        ASSERT_GT(h, 0) << f.name;
        double start[3], end[3];
        const int volumes[3] = {255, 128, 40};
        for (int k = 0; k < 3; ++k) {
            s.wait_until(1000.0 * k);
            set_sound_volume(volumes[k], h);
            start[k] = ms_now();
            ASSERT_EQ(play_sound(h, 0, 1), 0);
            end[k] = ms_now();
            EXPECT_NEAR(end[k] - start[k], 500, 1.0) << f.name;
        }
        std::vector<double> mix = s.mix();
        double full = rms_db(mix, start[0] + 20, end[0] - 20);
        EXPECT_NEAR(full, 20 * std::log10(0.5 / std::sqrt(2.0)), f.bits == 8 ? 0.1 : 0.02) << f.name;
        EXPECT_NEAR(rms_db(mix, start[1] + 20, end[1] - 20) - full, -14.96, 0.1) << f.name;
        EXPECT_NEAR(rms_db(mix, start[2] + 20, end[2] - 20) - full, -40.22, 0.1) << f.name;
        EXPECT_LT(rms_db(mix, end[0] + 20, start[1]), -90) << f.name;   // silence between the plays
    }
}

TEST(sound, play_modes_wait_return_loop_and_stop)
{
    session s;
    int h = load_sound(s.file("a.wav", make_wav(pcm16_stereo, sine(441, 0.3, 44100, 22050))).c_str(), 3, -1);
    ASSERT_GT(h, 0);
    double t = ms_now();
    EXPECT_EQ(play_sound(h, 1, 1), 0);              // background: returns at once
    EXPECT_LT(ms_now() - t, 0.01);
    EXPECT_EQ(headless_sound_playing(h), 1);
    s.wait_until(t + 510);
    EXPECT_EQ(headless_sound_playing(h), 0);        // played once, to its end
    EXPECT_EQ(play_sound(h, 3, 1), 0);              // loop
    s.wait_until(t + 2000);
    EXPECT_EQ(headless_sound_playing(h), 1);
    EXPECT_EQ(stop_sound(h), 0);
    EXPECT_EQ(headless_sound_playing(h), 0);
    EXPECT_EQ(headless_sound_volume(h), 255);       // the handle stays after a stop
    EXPECT_EQ(play_sound(h, 3, 1), 0);
    EXPECT_EQ(delete_handle(h, 0), 0);              // deleting stops it too
    EXPECT_EQ(headless_sound_playing(h), 0);
    for (int bad : {h, -1, 0})
        EXPECT_EQ(play_sound(bad, 1, 1) + set_sound_volume(9, bad) + stop_sound(bad), -3) << bad;
    double stopped = ms_now();
    std::vector<double> mix = s.mix();
    EXPECT_LT(rms_db(mix, stopped + 1, stopped + 100), -90);
    EXPECT_GT(rms_db(mix, stopped - 100, stopped - 1), -20);
}

TEST(sound, trace_lines_keep_their_format)
{
    session s;
    std::string path = s.file("a.wav", make_wav(pcm16_stereo, sine(441, 0.3, 44100, 441)));
    int h = load_sound(path.c_str(), 3, -1);
    set_sound_volume(300, h);
    play_sound(h, 1, 1);
    stop_sound(h);
    delete_handle(h, 0);
    load_sound(s.file("bad.wav", "RIFF junk").c_str(), 3, -1);
    platform_end();
    std::string trace = read_file(s.trace);
    for (std::string line : {"load_sound " + path + " " + std::to_string(h), "volume " + std::to_string(h) + " 255",
                             "play_sound " + std::to_string(h) + " 1", "stop_sound " + std::to_string(h),
                             "delete_sound " + std::to_string(h), "load_sound " + s.dir + "/bad.wav -1"})
        EXPECT_NE(trace.find(" " + line + "\n"), std::string::npos) << line;
}

TEST(sound, files_with_no_playable_audio_give_minus_one)
{
    session s;
    std::string wav = make_wav(pcm16_stereo, sine(441, 0.3, 44100, 4410));
    std::string mp3 = make_mp3(sine(441, 0.3, 44100, 44100));
    std::string unknown_tag = wav;
    unknown_tag[20] = 0x55;                          // an MP3 inside a WAV: not a PCM format
    std::string zero_channels = wav;
    zero_channels[22] = 0;
    std::string noise(20000, '\0');
    unsigned seed = 12345;
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    const struct { const char* name; std::string bytes; } bad[] = {
        {"empty", ""},
        {"text", "this is not a sound at all\r\n"},
        {"riff header only", wav.substr(0, 12)},
        {"wav cut before its first sample frame", wav.substr(0, 44 + 3)},
        {"wav with no data chunk", wav.substr(0, 36)},
        {"wav of an unknown format", unknown_tag},
        {"wav of no channels", zero_channels},
        {"mp3 cut inside its first audio frame", mp3.substr(0, 600)},   // after the 417-byte tag frame
        {"noise", noise},
        {"zeros", std::string(5000, '\0')},
    };
    EXPECT_EQ(load_sound((s.dir + "/missing.wav").c_str(), 3, -1), -1);
    EXPECT_EQ(load_sound(nullptr, 3, -1), -1);
    // Not regular files: a pipe (opening it must not wait for a writer), a device, a folder.
    ASSERT_EQ(mkfifo((s.dir + "/pipe.wav").c_str(), 0600), 0);
    for (std::string path : {s.dir + "/pipe.wav", std::string("/dev/zero"), s.dir})
        EXPECT_EQ(load_sound(path.c_str(), 3, -1), -1) << path;
    for (const auto& b : bad) EXPECT_EQ(load_sound(s.file("bad", b.bytes).c_str(), 3, -1), -1) << b.name;
    EXPECT_GT(load_sound(s.file("good.wav", wav).c_str(), 3, -1), 0);
    EXPECT_GT(load_sound(s.file("good.mp3", mp3).c_str(), 3, -1), 0);
    EXPECT_GT(load_sound(s.file("tagged.mp3", "ID3\x03" + std::string(5, '\0') + "\x05" + "12345" + mp3).c_str(), 3, -1), 0);
    EXPECT_GT(load_sound(s.file("trailing.mp3", mp3 + "TAG" + std::string(125, 'x')).c_str(), 3, -1), 0);
}

TEST(sound, mp3_plays_for_its_length_at_its_level)
{
    session s;
    int h = load_sound(s.file("m.mp3", make_mp3(sine(441, 0.5, 44100, 44100))).c_str(), 3, -1);
    ASSERT_GT(h, 0);
    double t = ms_now();
    play_sound(h, 0, 1);
    EXPECT_NEAR(ms_now() - t, 1000, 1.0);            // the encoder's delay and padding are cut off
    set_sound_volume(128, h);
    double t2 = ms_now();
    play_sound(h, 0, 1);
    std::vector<double> mix = s.mix();
    double full = rms_db(mix, t + 50, t + 950);
    EXPECT_GT(full, -10);                            // the encoder takes off about 0.45 dB of the -9.03 dB tone
    EXPECT_NEAR(rms_db(mix, t2 + 50, t2 + 950) - full, -14.96, 0.1);
}

// The largest step between neighbouring samples of the mix between from and to (ms).
double largest_step(const std::vector<double>& mix, double from_ms, double to_ms)
{
    double step = 0;
    for (size_t i = static_cast<size_t>(from_ms * 44.1) + 1; i < static_cast<size_t>(to_ms * 44.1) && i < mix.size(); ++i)
        step = std::max(step, std::fabs(mix[i] - mix[i - 1]));
    return step;
}

// A looping tone of whole periods runs on across its seams as one sine: no
// gap, no step larger than the sine's own.
TEST(sound, loops_have_no_gap_or_click_at_the_seam)
{
    for (bool mp3 : {false, true}) {
        session s;
        std::vector<double> tone = sine(441, 0.5, 44100, mp3 ? 44100 : 4400);   // whole periods of 100 frames
        std::string bytes = mp3 ? make_mp3(tone) : make_wav(pcm16_stereo, tone);
        int h = load_sound(s.file("loop", bytes).c_str(), 3, -1);
        ASSERT_GT(h, 0);
        double t = ms_now();
        play_sound(h, 3, 1);
        s.wait_until(t + 3500);
        std::vector<double> mix = s.mix();
        double sine_step = 0.5 * 2 * pi * 441 / 44100;   // the tone's steepest step
        double limit = mp3 ? sine_step * 1.15 : sine_step + 2.0 / 32767;
        EXPECT_LT(largest_step(mix, t + 1, t + 3400), limit) << (mp3 ? "mp3" : "wav");
        double level = rms_db(mix, t + 400, t + 600);
        for (double seam = 1000; seam < 3400; seam += 1000)    // as loud across each seam as inside a pass
            EXPECT_NEAR(rms_db(mix, t + seam - 5, t + seam + 5), level, 0.1);
    }
}

// A fade as the game runs it (a volume step every 10 ms) is a smooth glide: a
// constant signal's level never jumps by more than one ramp step, and each
// step has landed 10 ms after it was asked for (and the limiter's lookahead
// after that in the mix, which leaves that late).
TEST(sound, volume_changes_glide_over_ten_milliseconds)
{
    session s;
    int h = load_sound(s.file("dc.wav", make_wav(pcm16_stereo, std::vector<double>(44100 * 4, 0.8))).c_str(), 3, -1);
    ASSERT_GT(h, 0);
    play_sound(h, 1, 1);
    std::vector<std::pair<double, int>> steps;
    for (int v = 255; v >= 0; --v) {
        steps.push_back({ms_now(), v});
        set_sound_volume(v, h);
        s.wait_until(ms_now() + 10);
    }
    s.wait_until(ms_now() + 20);
    std::vector<double> mix = s.mix();
    double largest_jump = 0;   // compared with the change a 10 ms step asks for, spread over its ramp
    for (size_t k = 1; k < steps.size(); ++k) {
        double change = 0.8 * std::fabs(volume_gain(steps[k].second) - volume_gain(steps[k - 1].second));
        size_t a = static_cast<size_t>(steps[k].first * 44.1) + limiter_lookahead;
        for (size_t i = a + 1; i < a + ramp_frames; ++i)
            largest_jump = std::max(largest_jump, std::fabs(mix[i] - mix[i - 1]) - change / ramp_frames);
        size_t landed = static_cast<size_t>((steps[k].first + 10) * 44.1) + 1 + limiter_lookahead;
        ASSERT_LT(landed, mix.size());
        EXPECT_NEAR(mix[landed], 0.8 * volume_gain(steps[k].second), 2.5 / 32767) << steps[k].second;
    }
    EXPECT_LT(largest_jump, 1.5 / 32767);
}

// A file cut short plays what it holds and a play-and-wait lasts that long:
// the whole sample frames of a WAV, the whole frames of an MP3 (one MP3 frame
// is 1,152 samples, 26.1 ms).
TEST(sound, cut_short_files_play_what_they_hold)
{
    constexpr wav_format f32_stereo = {"f32 stereo", 3, 32, 2, 44100};
    constexpr wav_format s24_mono = {"s24 mono", 1, 24, 1, 44100};
    std::string wav16 = make_wav(pcm16_stereo, sine(500, 0.5, 44100, 22050));
    std::string wav32 = make_wav(f32_stereo, sine(500, 0.5, 44100, 22050));
    std::string wav24 = make_wav(s24_mono, sine(500, 0.5, 44100, 22050));
    std::string mp3 = make_mp3(sine(500, 0.5, 44100, 44100));
    const struct {
        const char* name;
        std::string bytes;
        double shortest_ms, longest_ms;   // how long it plays
    } cases[] = {
        {"s16 stereo wav cut after 11,025 frames and half of the next", wav16.substr(0, 44 + 4 * 11025 + 2), 250, 250},
        {"f32 stereo wav cut after 4,410 frames", wav32.substr(0, 44 + 8 * 4410 + 5), 100, 100},
        {"s24 mono wav cut after one frame", wav24.substr(0, 44 + 3 + 2), 1 / 44.1, 1 / 44.1},
        {"whole mp3", mp3, 1000, 1000},
        {"mp3 missing its last byte", mp3.substr(0, mp3.size() - 1), 1000 - 26.2, 1000 - 1},
        {"mp3 cut in the middle of a frame", mp3.substr(0, mp3.size() / 2 + 100), 500 - 2 * 26.2, 500 + 26.2},
    };
    for (const auto& c : cases) {
        session s;
        int h = load_sound(s.file("cut", c.bytes).c_str(), 3, -1);
        ASSERT_GT(h, 0) << c.name;
        double start = ms_now();
        ASSERT_EQ(play_sound(h, 0, 1), 0);
        double end = ms_now();
        EXPECT_GE(end - start, c.shortest_ms - 1.0) << c.name;
        EXPECT_LE(end - start, c.longest_ms + 1.0) << c.name;
        s.wait_until(end + 100);
        std::vector<double> mix = s.mix();
        if (c.longest_ms < 50) continue;
        EXPECT_GT(rms_db(mix, end - 20, end - 2), -12) << c.name;   // the tone up to the end (-9 dB)
        EXPECT_LT(rms_db(mix, end + 3, end + 100), -90) << c.name;
    }
}

// The left channel as the 16-bit steps the capture holds.
std::vector<long> steps_of(const std::vector<double>& mix)
{
    std::vector<long> out;
    for (double v : mix) out.push_back(std::lrint(v * 32767));
    return out;
}

// Two tones that start together, each 16-bit, summed as the mixer should.
struct two_tones {
    std::vector<double> a, b;
    std::vector<long> sum(size_t frames) const
    {
        std::vector<long> out(frames + limiter_lookahead, 0);   // the mix leaves this late
        for (size_t i = 0; i < frames; ++i) {
            long qa = i < a.size() ? std::lrint(a[i] * 32767) : 0, qb = i < b.size() ? std::lrint(b[i] * 32767) : 0;
            out[i + limiter_lookahead] = qa + qb;
        }
        return out;
    }
};

std::vector<long> play_together(const two_tones& t, double until_ms)
{
    session s;
    int a = load_sound(s.file("a.wav", make_wav(pcm16_stereo, t.a)).c_str(), 3, -1);
    int b = load_sound(s.file("b.wav", make_wav(pcm16_stereo, t.b)).c_str(), 3, -1);
    EXPECT_EQ(play_sound(a, 1, 1) + play_sound(b, 1, 1), 0);
    s.wait_until(until_ms);
    return steps_of(s.mix());
}

// Below full scale the limiter changes nothing: the mix is the exact sum.
// Over it, the mix is turned down by a gain that glides (no flat tops as a
// clamp makes them, the waveform keeps its shape), and once the loud part has
// passed, the mix is the exact sum again.
TEST(sound, limiter_acts_only_over_full_scale)
{
    {
        two_tones quiet = {sine(441, 0.5, 44100, 44100), sine(660, 0.45, 44100, 44100)};   // peaks up to 0.95
        std::vector<long> mix = play_together(quiet, 1100), want = quiet.sum(44100);
        ASSERT_GE(mix.size(), want.size());
        long largest_difference = 0;
        for (size_t i = 0; i < want.size(); ++i) largest_difference = std::max(largest_difference, std::labs(mix[i] - want[i]));
        EXPECT_LE(largest_difference, 1);   // the rounding of the 16-bit capture
    }
    {
        // Bells over music: 0.7 + 0.7 for the first second, then the music alone.
        two_tones loud = {sine(441, 0.7, 44100, 44100 * 2), sine(660, 0.7, 44100, 44100)};
        std::vector<long> mix = play_together(loud, 2100), want = loud.sum(44100 * 2);
        ASSERT_GE(mix.size(), want.size());
        int over = 0, at_full_scale = 0, longest_run = 0, run = 0;
        double largest_gain_step = 0;
        for (size_t i = 1; i < 44100; ++i) {
            over += std::labs(want[i]) > 32767;
            at_full_scale += std::labs(mix[i]) >= 32767;
            run = std::labs(mix[i]) >= 32767 ? run + 1 : 0;
            longest_run = std::max(longest_run, run);
            if (std::labs(want[i]) < 8000 || std::labs(want[i - 1]) < 8000) continue;   // read where the signal is large
            double gain = static_cast<double>(mix[i]) / static_cast<double>(want[i]);
            EXPECT_LE(gain, 1.0 + 1.0 / 8000) << i;
            largest_gain_step = std::max(largest_gain_step, std::fabs(gain - static_cast<double>(mix[i - 1]) / static_cast<double>(want[i - 1])));
        }
        EXPECT_GT(over, 8000);                           // a clamp would flatten all of these
        EXPECT_LT(at_full_scale, over / 20);             // only the crests touch full scale,
        EXPECT_LE(longest_run, 2);                       // one or two samples each: no flat tops
        EXPECT_LT(largest_gain_step, 0.005);             // a gain that glides, no clipped corners
        long late_difference = 0;                        // 600 ms after the loud part: the exact sum
        size_t worst = 0;
        for (size_t i = 44100 * 16 / 10; i < want.size(); ++i)
            if (std::labs(mix[i] - want[i]) > late_difference) late_difference = std::labs(mix[i] - want[i]), worst = i;
        EXPECT_LE(late_difference, 1) << worst << " " << mix[worst] << " " << want[worst];
    }
}

// stop_sound, and deleting the handle (as loading the channel's next sound
// does), end the sound with a 10 ms ramp down to silence, never a step; the
// game sees it stopped at once.
TEST(sound, stopped_sounds_fade_out_over_ten_milliseconds)
{
    for (bool delete_it : {false, true}) {
        session s;
        int h = load_sound(s.file("dc.wav", make_wav(pcm16_stereo, std::vector<double>(44100, 0.8))).c_str(), 3, -1);
        ASSERT_GT(h, 0);
        play_sound(h, 3, 1);
        s.wait_until(100);
        double stopped = ms_now();
        EXPECT_EQ(delete_it ? delete_handle(h, 0) : stop_sound(h), 0);
        EXPECT_EQ(headless_sound_playing(h), 0);
        s.wait_until(200);
        std::vector<double> mix = s.mix();
        size_t from = static_cast<size_t>(stopped * 44.1) + limiter_lookahead;
        ASSERT_LT(from + 2 * ramp_frames, mix.size());
        EXPECT_NEAR(mix[from - 1], 0.8, 1.0 / 32767);
        for (size_t k = 0; k < ramp_frames; ++k)
            EXPECT_NEAR(mix[from + k], 0.8 * (1.0 - (k + 1.0) / ramp_frames), 1.5 / 32767) << k;
        EXPECT_LT(largest_step(mix, stopped - 10, 200), 0.8 / ramp_frames + 1.5 / 32767);
        EXPECT_LT(rms_db(mix, stopped + 13, 200), -90);
    }
}

// Samples of a float WAV that are no number (or infinite) play as silence:
// the other sounds go on through them, at 44.1 kHz and through the resampler.
TEST(sound, non_finite_float_samples_are_silence)
{
    for (int rate : {44100, 48000}) {
        std::vector<double> samples(static_cast<size_t>(rate), 0.25);
        for (int i = rate / 2; i < rate / 2 + rate / 10; ++i)   // 100 ms of NaN, +inf and -inf
            samples[static_cast<size_t>(i)] = i % 3 == 0 ? NAN : i % 3 == 1 ? INFINITY : -INFINITY;
        session s;
        int bad = load_sound(s.file("bad.wav", make_wav({"f32 stereo", 3, 32, 2, rate}, samples)).c_str(), 3, -1);
        int music = load_sound(s.file("dc.wav", make_wav(pcm16_stereo, std::vector<double>(44100 * 2, 0.5))).c_str(), 3, -1);
        ASSERT_GT(bad, 0);
        play_sound(music, 1, 1);
        play_sound(bad, 1, 1);
        s.wait_until(1100);
        std::vector<double> mix = s.mix();
        for (double ms = 5; ms < 1000; ms += 1) {
            if (ms > 495 && ms < 505) continue;           // the resampler's edges
            if (ms > 595 && ms < 605) continue;
            double want = ms > 500 && ms < 600 ? 0.5 : 0.75;
            ASSERT_NEAR(mix[static_cast<size_t>(ms * 44.1)], want, 0.002) << rate << " Hz at " << ms << " ms";
        }
    }
}

// ---- the story through the replay tool ---------------------------------------
struct story_run {
    std::string dir = make_temp_dir("sound_story");
    replay_result result;
    std::vector<double> mix;   // the --audio capture, left channel

    // The time of the first trace line from `after` on that begins with kind
    // (and, when given, holds text after it); -1 when there is none.
    double time_of(const std::string& kind, const std::string& text = "", double after = 0) const
    {
        for (const std::string& line : result.trace_lines()) {
            std::istringstream in(line);
            double ms;
            std::string k;
            in >> ms >> k;
            if (ms >= after && k == kind && line.find(text) != std::string::npos) return ms;
        }
        return -1;
    }
};

story_run play_story(const std::string& story, const std::vector<std::pair<std::string, std::string>>& files)
{
    story_run run;
    write_file(run.dir + "/data/000_0001.txt", sjis(story, true));
    for (const auto& f : files) write_file(run.dir + "/data/" + f.first, f.second);
    run.result = run_replay(run.dir, "at 4000 terminate\n", "--audio '" + run.dir + "/mix.wav'");
    std::string wav = read_file(run.dir + "/mix.wav");
    for (size_t p = 44; p + 4 <= wav.size(); p += 4) {
        short v;
        std::memcpy(&v, wav.data() + p, 2);
        run.mix.push_back(v / 32767.0);
    }
    return run;
}

// An effect the story waits for ("wav", "mp3") that was cut short plays what
// it holds, and the story goes on when that has played: the WAV's 250 ms, the
// MP3's whole frames.
TEST(sound, story_waits_for_what_a_cut_short_effect_holds)
{
    std::string wav = make_wav(pcm16_stereo, sine(500, 0.5, 44100, 44100));
    std::string mp3 = make_mp3(sine(500, 0.5, 44100, 44100));
    story_run run = play_story("あ[se000001_wav]い[se000002_mp3]う■",
                               {{"se000001.wav", wav.substr(0, 44 + 4 * 11025 + 3)},
                                {"se000002.mp3", mp3.substr(0, mp3.size() - 1)}});
    ASSERT_EQ(run.result.exit_code, 0);
    double wav_start = run.time_of("play_sound"), wav_end = run.time_of("text", "い");
    double mp3_start = run.time_of("play_sound", "", wav_end), mp3_end = run.time_of("text", "う");
    ASSERT_GT(wav_start, 0);
    ASSERT_GT(mp3_start, 0);
    EXPECT_NEAR(wav_end - wav_start, 250, 1);
    EXPECT_GT(mp3_end - mp3_start, 1000 - 26.2 - 1);
    EXPECT_LT(mp3_end - mp3_start, 1000 + 1);
    EXPECT_GT(rms_db(run.mix, wav_start + 20, wav_end - 10), -10);   // both are heard to their end
    EXPECT_GT(rms_db(run.mix, mp3_start + 50, mp3_end - 10), -10);
}

// Bells over music: the mix stays within full scale by turning down, not by
// flattening the crests; "bgm_stop" then ends the music with a 10 ms ramp.
TEST(sound, story_limits_bells_over_music_and_fades_a_stopped_music)
{
    std::vector<double> music = sine(441, 0.7, 44100, 44100);      // whole periods: it loops without a seam
    story_run run = play_story("[BGM_0001_wav][se000001_wav][bgm_stop_com]■",
                               {{"BGM_0001.wav", make_wav(pcm16_stereo, music)},
                                {"se000001.wav", make_wav(pcm16_stereo, sine(660, 0.7, 44100, 22050))}});
    ASSERT_EQ(run.result.exit_code, 0);
    double bells = run.time_of("play_sound", " 0"), stopped = run.time_of("stop_sound");
    ASSERT_GT(bells, 0);
    ASSERT_GT(stopped, bells + 499);
    int longest_run = 0, run_length = 0;
    for (size_t i = static_cast<size_t>(bells * 44.1); i < static_cast<size_t>(stopped * 44.1); ++i) {
        run_length = std::fabs(run.mix[i]) >= 1.0 ? run_length + 1 : 0;
        longest_run = std::max(longest_run, run_length);
    }
    EXPECT_LE(longest_run, 2);
    EXPECT_GT(rms_db(run.mix, bells + 50, stopped - 50), -8);      // the bells and the music together
    // From the end of the bells (the mix leaves 2 ms late) the music alone fades out.
    double music_step = 0.7 * 2 * pi * 441 / 44100;                 // the tone's steepest step
    EXPECT_LT(largest_step(run.mix, stopped + 2.1, stopped + 40), music_step + 2.0 / 32767);
    EXPECT_GT(rms_db(run.mix, stopped + 2, stopped + 8), -20);      // still fading,
    EXPECT_LT(rms_db(run.mix, stopped + 13, stopped + 100), -90);   // then silent
}

// The --audio capture holds 16-bit samples played at full volume exactly as
// the file holds them, from the quietest to both ends of the scale.
TEST(sound, audio_capture_keeps_16_bit_samples_exact)
{
    const short levels[] = {1, -1, 16384, 24576, 30000, -24576, 32767, -32768};
    std::vector<double> samples;
    for (short v : levels) samples.insert(samples.end(), 4410, v / 32767.0);
    story_run run = play_story("[se000001_wav]■", {{"se000001.wav", make_wav(pcm16_stereo, samples)}});
    ASSERT_EQ(run.result.exit_code, 0);
    std::map<long, int> seen;
    for (double m : run.mix) seen[std::lrint(m * 32767.0)]++;
    for (short v : levels) EXPECT_GE(seen[v], 4000) << v;
}

}  // namespace
