// Sounds through the headless twin: files of every common PCM format and MP3
// load and play for their length in virtual time; bad files give -1; the
// volume scale, its ramps and the loop seam are measured on the captured mix.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <lame.h>

#include <cmath>
#include <cstring>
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

}  // namespace
