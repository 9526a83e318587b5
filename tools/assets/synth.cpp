// The instruments and the studio behind the music and the sound effects: the
// voices a note is played on (flute, music box, harp, pad and bass), the small
// room reverb that lets a loop's tail sound over its start, loudness and fades,
// and the writing of a take as 16-bit PCM WAV or as MP3 encoded with LAME, its
// info frame in front so that a loop meets itself without a gap.
#include "assets.h"

#include <lame/lame.h>

#include <cmath>
#include <cstdio>
#include <cstring>

static double note_hz(double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12); }

// One cycle of the pad's soft, string-like wave (six harmonics), looked up by
// the phase in cycles.
static double pad_wave(double cycles)
{
    constexpr int size = 4096;
    static std::vector<double> table;
    if (table.empty()) {
        table.resize(size + 1);
        for (int i = 0; i <= size; i++)
            for (int k = 1; k <= 6; k++) table[size_t(i)] += std::sin(2 * pi * k * i / size) / (k * k * 0.8 + 0.2);
    }
    double f = (cycles - std::floor(cycles)) * size;
    int i = int(f);
    return table[size_t(i)] + (table[size_t(i) + 1] - table[size_t(i)]) * (f - i);
}

// A sine wave of w radians a sample from the given phase, made by the
// two-term recurrence rather than a sine call per sample (the music's long
// notes are most of the generator's work).
struct sine_wave {
    double k, last, before;
    sine_wave(double w, double phase) : k(2 * std::cos(w)), last(std::sin(phase - w)), before(std::sin(phase - 2 * w)) {}
    double next()
    {
        double y = k * last - before;
        before = last;
        last = y;
        return y;
    }
};

// A decay by the factor e^-rate a second, a sample at a time.
struct decay {
    double value = 1, factor;
    explicit decay(double rate) : factor(std::exp(-rate / sample_rate)) {}
    double next()
    {
        double y = value;
        value *= factor;
        return y;
    }
};

// One note of a voice: start and length in seconds, loudness and place
// (-1 left to 1 right).
void play(take& t, voice v, double start, double length, double midi, double loud, double pan)
{
    double hz = note_hz(midi);
    double tail = v == voice::pad ? 1.2 : v == voice::flute ? 0.25 : v == voice::bass ? 0.6 : 2.5;
    long first = long(start * sample_rate), count = long((length + tail) * sample_rate);
    double gl = loud * std::sqrt(0.5 * (1 - pan)), gr = loud * std::sqrt(0.5 * (1 + pan));
    double ks_state[512] = {};
    int ks_len = 0, ks_pos = 0;
    if (v == voice::harp) {
        ks_len = std::min(511, int(sample_rate / hz));
        random_source r(uint64_t(midi * 1000 + start * 10));
        for (int i = 0; i < ks_len; i++) ks_state[i] = r.range(-1, 1);
        for (int pass = 0; pass < 2; pass++)
            for (int i = 0; i < ks_len; i++) ks_state[i] = 0.5 * (ks_state[i] + ks_state[(i + 1) % ks_len]);
    }
    const double w = 2 * pi * hz / sample_rate;
    sine_wave first_partial(w, 0), second_partial(2 * w, 0), bell_partial(5.4 * w, 0);
    decay first_decay(v == voice::bass ? 0.9 : 2.2), second_decay(4), bell_decay(9), fade_out(5 / tail);
    const bool second_audible = hz * 2 < 18000, bell_audible = hz * 5.4 < 18000;
    for (long i = 0; i < count; i++) {
        double s = double(i) / sample_rate, y = 0;
        double release = s < length ? 1 : fade_out.next();
        switch (v) {
        case voice::flute: {
            double vib = 1 + 0.004 * std::sin(2 * pi * 5.2 * s) * smoothstep(0.15, 0.5, s);
            double ph = 2 * pi * hz * s * vib;
            double attack = smoothstep(0, 0.07, s);
            y = (std::sin(ph) + 0.18 * std::sin(2 * ph) + 0.06 * std::sin(3 * ph)) * attack * release;
            y += 0.02 * (lattice(int(i), int(midi), 7) - 0.5) * attack * release;
            break;
        }
        case voice::music_box: {
            y = first_partial.next() * first_decay.next();
            double second = second_partial.next() * second_decay.next(), bell = bell_partial.next() * bell_decay.next();
            if (second_audible) y += 0.35 * second;
            if (bell_audible) y += 0.12 * bell;
            y *= smoothstep(0, 0.003, s) * release;
            break;
        }
        case voice::harp: {
            double out = ks_state[ks_pos];
            int next = (ks_pos + 1) % ks_len;
            ks_state[ks_pos] = 0.4985 * (ks_state[ks_pos] + ks_state[next]);
            ks_pos = next;
            y = out * release * 0.8 * smoothstep(0, 0.004, s); // a soft pluck, not a click
            break;
        }
        case voice::pad: {
            double attack = smoothstep(0, 0.6, s);
            for (int d = -1; d <= 1; d++) y += pad_wave(hz * (1 + d * 0.003) * s + d * 0.17) * 0.33;
            y *= attack * release * 0.5;
            break;
        }
        case voice::bass: {
            y = (first_partial.next() + 0.25 * second_partial.next()) * first_decay.next() * smoothstep(0, 0.01, s) * release;
            break;
        }
        }
        t.add(first + i, y * gl, y * gr);
    }
}

// A small room reverb (four combs, two all-passes) run over the take twice for
// a loop, so that the tail of the end sounds over the beginning.
void reverb(take& t, double wet)
{
    const int comb_len[4] = {1557, 1617, 1491, 1422};
    const int pass_len[2] = {556, 441};
    for (int side = 0; side < 2; side++) {
        std::vector<float>& ch = side ? t.right : t.left;
        std::vector<std::vector<double>> combs, passes;
        for (int c : comb_len) combs.emplace_back(size_t(c + side * 23), 0.0);
        for (int a : pass_len) passes.emplace_back(size_t(a + side * 23), 0.0);
        size_t pos_c[4] = {}, pos_a[2] = {};
        std::vector<float> out(ch.size());
        int passes_over = t.loop ? 2 : 1;
        for (int pass = 0; pass < passes_over; pass++)
            for (size_t i = 0; i < ch.size(); i++) {
                double in = ch[i] * 0.25, sum = 0;
                for (int c = 0; c < 4; c++) {
                    double y = combs[size_t(c)][pos_c[c]];
                    combs[size_t(c)][pos_c[c]] = in + y * 0.82;
                    pos_c[c] = (pos_c[c] + 1) % combs[size_t(c)].size();
                    sum += y;
                }
                for (int a = 0; a < 2; a++) {
                    double b = passes[size_t(a)][pos_a[a]];
                    passes[size_t(a)][pos_a[a]] = sum + b * 0.5;
                    pos_a[a] = (pos_a[a] + 1) % passes[size_t(a)].size();
                    sum = b - sum * 0.5;
                }
                out[i] = float(sum);
            }
        for (size_t i = 0; i < ch.size(); i++) ch[i] += float(wet * out[i]);
    }
}

void normalise(take& t, double peak)
{
    double m = 1e-9;
    for (size_t i = 0; i < t.size(); i++) m = std::max({m, double(std::fabs(t.left[i])), double(std::fabs(t.right[i]))});
    for (size_t i = 0; i < t.size(); i++) {
        t.left[i] = float(t.left[i] * peak / m);
        t.right[i] = float(t.right[i] * peak / m);
    }
}

// Fades the first and last moments of a one-shot sound so it starts and ends in silence.
void fade_ends(take& t, double in_s, double out_s)
{
    size_t n = t.size(), a = size_t(in_s * sample_rate), b = size_t(out_s * sample_rate);
    for (size_t i = 0; i < n; i++) {
        double k = std::min(a ? clamp01(double(i) / a) : 1.0, b ? clamp01(double(n - 1 - i) / b) : 1.0);
        t.left[i] = float(t.left[i] * k);
        t.right[i] = float(t.right[i] * k);
    }
}

static int16_t pcm16(float v) { return int16_t(std::lround(std::clamp(double(v), -1.0, 1.0) * 32767)); }

void write_wav(const std::string& name, const take& t, int channels)
{
    std::string path = path_of(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot write " + path);
    uint32_t data = uint32_t(t.size() * size_t(channels) * 2);
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) std::fputc(int(v >> (8 * i) & 0xFF), f); };
    auto u16 = [&](uint32_t v) { for (int i = 0; i < 2; i++) std::fputc(int(v >> (8 * i) & 0xFF), f); };
    std::fputs("RIFF", f);
    u32(36 + data);
    std::fputs("WAVEfmt ", f);
    u32(16);
    u16(1);
    u16(uint32_t(channels));
    u32(sample_rate);
    u32(uint32_t(sample_rate * channels * 2));
    u16(uint32_t(channels * 2));
    u16(16);
    std::fputs("data", f);
    u32(data);
    std::vector<int16_t> samples;
    samples.reserve(t.size() * size_t(channels));
    for (size_t i = 0; i < t.size(); i++) {
        if (channels == 1) {
            samples.push_back(pcm16(0.5f * (t.left[i] + t.right[i])));
        } else {
            samples.push_back(pcm16(t.left[i]));
            samples.push_back(pcm16(t.right[i]));
        }
    }
    for (int16_t s : samples) u16(uint16_t(s));
    if (std::fclose(f) != 0) fail("cannot write " + path);
}

// Encodes with LAME and puts the final info frame (encoder delay and padding)
// in front, so that a decoder can trim the stream to its exact length and a
// loop meets itself without a gap.
void write_mp3(const std::string& name, const take& t, int channels, int kbps)
{
    lame_global_flags* gf = lame_init();
    lame_set_in_samplerate(gf, sample_rate);
    lame_set_out_samplerate(gf, sample_rate);
    lame_set_num_channels(gf, channels);
    lame_set_mode(gf, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(gf, kbps);
    lame_set_quality(gf, 5);
    lame_set_bWriteVbrTag(gf, 1);
    if (lame_init_params(gf) < 0) fail("LAME does not take the settings");
    std::vector<unsigned char> out;
    std::vector<unsigned char> chunk(size_t(1.25 * 8192 + 7200) * 2);
    std::vector<float> mono(t.size());
    if (channels == 1)
        for (size_t i = 0; i < t.size(); i++) mono[i] = 0.5f * (t.left[i] + t.right[i]);
    for (size_t i = 0; i < t.size(); i += 8192) {
        int n = int(std::min<size_t>(8192, t.size() - i));
        const float* l = channels == 1 ? &mono[i] : &t.left[i];
        const float* r = channels == 1 ? &mono[i] : &t.right[i];
        int got = lame_encode_buffer_ieee_float(gf, l, r, n, chunk.data(), int(chunk.size()));
        if (got < 0) fail("LAME cannot encode " + name);
        out.insert(out.end(), chunk.begin(), chunk.begin() + got);
    }
    int got = lame_encode_flush(gf, chunk.data(), int(chunk.size()));
    if (got < 0) fail("LAME cannot finish " + name);
    out.insert(out.end(), chunk.begin(), chunk.begin() + got);
    unsigned char tag[2880];
    size_t tag_size = lame_get_lametag_frame(gf, tag, sizeof tag);
    if (tag_size == 0 || tag_size > sizeof tag || tag_size > out.size()) fail("LAME gives no info frame");
    std::memcpy(out.data(), tag, tag_size);
    lame_close(gf);
    std::string path = path_of(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0)
        fail("cannot write " + path);
}
