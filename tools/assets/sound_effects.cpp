// The story's sound effects: the town bell, an oar stroke in the water, the
// river lapping at the jetty, footsteps on the planks, the wind over the cape,
// the match struck in the lamp room and the chime of the lamp being lit. Most
// are filtered noise shaped in time; the bell is a sum of decaying partials,
// the chime a run of music box notes.
//
// Each effect peaks at effect_peak at most, so that with the music's peak
// (music.cpp) the two channels at full volume stay below full scale.
#include "assets.h"

#include <cmath>

namespace {

// A biquad filter (band-pass or low-pass), as the sound effects need.
struct biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void set(bool band, double hz, double q)
    {
        double w = 2 * pi * hz / sample_rate, alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
        if (band) {
            b0 = alpha / a0;
            b1 = 0;
            b2 = -alpha / a0;
        } else {
            b0 = (1 - c) / 2 / a0;
            b1 = (1 - c) / a0;
            b2 = b0;
        }
        a1 = -2 * c / a0;
        a2 = (1 - alpha) / a0;
    }
    double run(double x)
    {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

double white(random_source& r) { return r.range(-1, 1); }

// Five strokes of the town bell, ringing on in the background while the
// story goes on.
void town_bell()
{
    take t(6.0);
    const double partials[][3] = {{0.5, 0.5, 0.6}, {1.0, 0.8, 1.0}, {1.19, 0.5, 1.6}, {1.5, 0.35, 2.0},
                                  {2.0, 0.4, 2.4}, {2.52, 0.2, 3.5}, {3.01, 0.15, 4.5}, {4.16, 0.1, 6}};
    for (int stroke = 0; stroke < 5; stroke++) {
        double start = stroke * 0.95;
        long first = long(start * sample_rate);
        for (long i = 0; first + i < long(t.size()); i++) {
            double s = double(i) / sample_rate, y = 0;
            for (auto& p : partials)
                y += p[1] * std::sin(2 * pi * 330 * p[0] * s + p[0]) * std::exp(-s * p[2] * 0.9);
            y *= smoothstep(0, 0.004, s) * 0.3;
            t.add(first + i, y * (stroke % 2 ? 0.8 : 1), y * (stroke % 2 ? 1 : 0.8));
        }
    }
    reverb(t, 0.4);
    fade_ends(t, 0, 0.8);
    normalise(t, effect_peak);
    write_wav("se_bells.wav", t, 2);
}

// One stroke of an oar in the water, a splash and the drops that follow: a
// short pause the story waits for.
void oar_stroke()
{
    take t(1.4);
    random_source r(131);
    const double start = 0.05;
    biquad band, low;
    band.set(true, 900, 0.8);
    low.set(false, 400, 0.7);
    for (long i = 0; i < long(0.9 * sample_rate); i++) {
        double s = double(i) / sample_rate;
        double env = smoothstep(0, 0.05, s) * std::exp(-s * 5);
        double n = white(r);
        double y = band.run(n) * env * 0.9 + low.run(n) * std::exp(-s * 9) * 0.8 * smoothstep(0, 0.03, s);
        t.add(long(start * sample_rate) + i, y * 0.9, y);
    }
    for (int d = 0; d < 9; d++) {
        double at = start + 0.2 + r.range(0, 0.6), hz = r.range(900, 2200);
        for (long i = 0; i < long(0.06 * sample_rate); i++) {
            double s = double(i) / sample_rate;
            double y = std::sin(2 * pi * hz * (1 + s * 6) * s) * std::exp(-s * 70) * 0.25;
            t.add(long(at * sample_rate) + i, y * (d % 2 ? 1 : 0.6), y * (d % 2 ? 0.6 : 1));
        }
    }
    reverb(t, 0.25);
    fade_ends(t, 0.01, 0.3);
    normalise(t, effect_peak);
    write_mp3("se_waves.mp3", t, 2, 128);
}

// The river lapping at the jetty: soft swells of filtered noise.
void river_water()
{
    take t(10);
    random_source r(141);
    biquad low[2], band[2];
    for (int c = 0; c < 2; c++) {
        low[c].set(false, 500, 0.7);
        band[c].set(true, 1400, 1.2);
    }
    for (size_t i = 0; i < t.size(); i++) {
        double s = double(i) / sample_rate;
        double swell = 0.55 + 0.45 * std::sin(2 * pi * 0.31 * s) * std::sin(2 * pi * 0.13 * s + 1);
        double lap = std::pow(std::max(0.0, std::sin(2 * pi * 0.7 * s + std::sin(s))), 6);
        double y[2];
        for (int c = 0; c < 2; c++) y[c] = low[c].run(white(r)) * swell * 1.2 + band[c].run(white(r)) * lap * 0.5;
        t.add(long(i), y[0], y[1]);
    }
    fade_ends(t, 0.5, 1.0);
    normalise(t, effect_peak * 0.75);
    write_mp3("se_river.mp3", t, 2, 112);
}

// Footsteps on wooden planks.
void footsteps()
{
    take t(2.8);
    random_source r(151);
    for (int step = 0; step < 6; step++) {
        double start = 0.05 + step * 0.42 + r.range(-0.02, 0.02);
        biquad band;
        band.set(true, 1800 + r.range(-300, 300), 1.5);
        double hz = 95 + r.range(-10, 10);
        for (long i = 0; i < long(0.25 * sample_rate); i++) {
            double s = double(i) / sample_rate;
            double thump = std::sin(2 * pi * hz * s) * std::exp(-s * 28) * smoothstep(0, 0.004, s);
            double scuff = band.run(white(r)) * std::exp(-s * 40) * 0.8;
            double y = (thump + scuff) * (step % 2 ? 0.85 : 1);
            t.add(long(start * sample_rate) + i, y * (step % 2 ? 0.8 : 1), y * (step % 2 ? 1 : 0.8));
        }
    }
    reverb(t, 0.2);
    fade_ends(t, 0, 0.2);
    normalise(t, effect_peak);
    write_wav("se_steps.wav", t, 1);
}

// Wind over the cape: noise through a slowly sweeping band filter, long
// enough to blow while the reader reads a page.
void cape_wind()
{
    take t(24);
    random_source r(161);
    biquad band[2], low[2];
    for (int c = 0; c < 2; c++) low[c].set(false, 300, 0.7);
    for (size_t i = 0; i < t.size(); i++) {
        double s = double(i) / sample_rate;
        double gust = 0.5 + 0.5 * std::sin(2 * pi * 0.17 * s) * std::sin(2 * pi * 0.06 * s + 2);
        if (i % 64 == 0)
            for (int c = 0; c < 2; c++) band[c].set(true, 380 + 420 * gust + c * 60, 3);
        double y[2];
        for (int c = 0; c < 2; c++) y[c] = band[c].run(white(r)) * (0.4 + gust) + low[c].run(white(r)) * 0.5;
        t.add(long(i), y[0], y[1]);
    }
    fade_ends(t, 1.0, 3.0);
    normalise(t, effect_peak * 0.75);
    write_wav("se_wind1.wav", t, 2);
}

// A match struck: the scrape of its head and the flare, short enough that
// the music silenced under it comes back at once.
void match_strike()
{
    take t(0.16);
    random_source r(171);
    biquad band[2], low;
    band[0].set(true, 2600, 1.1);
    band[1].set(true, 2750, 1.1);
    low.set(false, 700, 0.7);
    for (size_t i = 0; i < t.size(); i++) {
        double s = double(i) / sample_rate;
        double scrape = smoothstep(0, 0.006, s) * (1 - smoothstep(0.03, 0.05, s)) * (0.7 + 0.3 * std::sin(2 * pi * 90 * s));
        double flare = smoothstep(0.035, 0.05, s) * std::exp(-(s - 0.035) * 22);
        double rumble = low.run(white(r));
        double y[2];
        for (int c = 0; c < 2; c++) y[c] = band[c].run(white(r)) * scrape * 1.4 + rumble * flare * 1.2;
        t.add(long(i), y[0], y[1]);
    }
    fade_ends(t, 0.002, 0.05);
    normalise(t, effect_peak);
    write_wav("se_match.wav", t, 2);
}

// The lamp lit: a rising chime and a shimmer, a pause of under two seconds.
void lamp_chime()
{
    take t(1.8);
    const double notes[] = {81, 85, 88, 93, 97};
    for (int k = 0; k < 5; k++) play(t, voice::music_box, 0.03 + k * 0.11, 0.9, notes[k], 0.3, -0.6 + k * 0.3);
    for (int k = 0; k < 4; k++) play(t, voice::music_box, 0.62 + k * 0.05, 0.8, notes[k] + 12, 0.08, 0.5 - k * 0.3);
    reverb(t, 0.5);
    fade_ends(t, 0, 0.6);
    normalise(t, effect_peak);
    write_wav("se_chime.wav", t, 2);
}

} // namespace

void make_sound_effects()
{
    town_bell();
    oar_stroke();
    river_water();
    footsteps();
    cape_wind();
    match_strike();
    lamp_chime();
}
