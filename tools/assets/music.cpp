// The demo's two looping pieces of music: "Morning mist" for the river and
// the cape, a flute over harp and pad written as MP3, and "Lamplight" for the
// lighthouse, a music box over pad, harp and bass written as a mono WAV. Each runs
// in four sections of eight bars, A A' B A'': the tune, the tune varied over
// a new accompaniment, a second tune on other chords, and the tune once more
// with ornaments and a fuller accompaniment whose last bar leads back to the
// first. Each is a score of notes played on the voices of synth.cpp into a
// looping take, so that the end runs into the beginning without a seam, then
// given room and loudness.
#include "assets.h"

#include <cmath>

namespace {

struct note {
    double beat, beats, midi;
};

// The notes of a section, each shifted by the section's first beat.
void play_line(take& t, voice v, const std::vector<note>& line, double first_beat, double beat, double hold,
               double loud, double pan)
{
    for (const note& n : line)
        play(t, v, (first_beat + n.beat) * beat, n.beats * beat * hold, n.midi, loud, pan);
}

// ---- "Morning mist": D major, 76 beats a minute, 32 bars of four ----------------

using chord = std::vector<int>;

const chord d_major = {62, 66, 69}, b_minor = {59, 62, 66}, g_major = {55, 59, 62}, a_major = {57, 61, 64},
            fs_minor = {54, 57, 61}, e_minor = {52, 55, 59}, a_sus = {57, 62, 64};

const std::vector<note> morning_tune = {
    {0, 2, 78},   {2, 1, 76},    {3, 1, 74},                                 // D
    {4, 1.5, 71}, {5.5, 0.5, 74}, {6, 2, 78},                                // Bm
    {8, 1, 76},   {9, 1, 78},    {10, 2, 81},                                // G
    {12, 3, 76},                                                             // A
    {16, 1, 78},  {17, 1, 81},   {18, 1, 83},  {19, 1, 81},                  // D
    {20, 2, 78},  {22, 1, 76},   {23, 1, 73},                                // F#m
    {24, 1, 74},  {25, 1, 76},   {26, 2, 71},                                // G
    {28, 1, 69},  {29, 1, 73},   {30, 2, 76},                                // A
};
const std::vector<note> morning_tune_varied = {
    {0, 1, 78},   {1, 0.5, 79},  {1.5, 0.5, 78}, {2, 1, 76},  {3, 1, 74},    // D
    {4, 1, 71},   {5, 1, 74},    {6, 1, 78},   {7, 1, 83},                   // Bm
    {8, 1.5, 83}, {9.5, 0.5, 81}, {10, 1, 79}, {11, 1, 78},                  // G
    {12, 2, 76},  {14, 1, 73},   {15, 1, 76},                                // A
    {16, 1, 78},  {17, 0.5, 81}, {17.5, 0.5, 83}, {18, 1, 86}, {19, 1, 85},  // D
    {20, 1.5, 81}, {21.5, 0.5, 78}, {22, 2, 73},                             // F#m
    {24, 1, 74},  {25, 1, 79},   {26, 1, 78},  {27, 1, 76},                  // G
    {28, 2, 73},  {30, 1, 76},   {31, 1, 69},                                // A
};
const std::vector<note> morning_second_tune = {
    {0, 3, 71},  {3, 1, 74},                  // Em
    {4, 2, 73},  {6, 2, 69},                  // A
    {8, 3, 74},  {11, 1, 76},                 // D
    {12, 4, 78},                              // Bm
    {16, 2, 79}, {18, 1, 78}, {19, 1, 76},    // G
    {20, 2, 74}, {22, 2, 71},                 // Em
    {24, 1, 73}, {25, 1, 74}, {26, 2, 76},    // A
    {28, 2, 76}, {30, 2, 73},                 // A
};
const std::vector<note> morning_tune_ornamented = {
    {0, 0.25, 76}, {0.25, 1.75, 78}, {2, 1, 76}, {3, 1, 74},                 // D
    {4, 1.5, 71}, {5.5, 0.5, 74}, {6, 2, 78},                                // Bm
    {8, 1, 76},   {9, 1, 78},    {10, 1, 81},  {11, 1, 83},                  // G
    {12, 3, 81},  {15, 1, 78},                                               // A
    {16, 1, 90},  {17, 1, 88},   {18, 1, 86},  {19, 1, 85},                  // D
    {20, 2, 85},  {22, 1, 81},   {23, 1, 78},                                // F#m
    {24, 1, 79},  {25, 1, 78},   {26, 2, 74},                                // G
    {28, 1, 73},  {29, 1, 74},   {30, 2, 76},                                // A
};

void morning_theme()
{
    const double beat = 60.0 / 76;
    const int bars_per_section = 8, beats_per_bar = 4;
    const double section_beats = bars_per_section * beats_per_bar;
    take t(4 * section_beats * beat, true);
    const std::vector<chord> a_chords = {d_major, b_minor, g_major, a_major, d_major, fs_minor, g_major, a_major};
    const std::vector<chord> b_chords = {e_minor, a_major, d_major, b_minor, g_major, e_minor, a_sus, a_major};
    // Which tune, chords and accompaniment each section has: 0 the harp's
    // rising eighths, 1 its rocking figure, 2 rolled chords twice a bar.
    struct section {
        const std::vector<note>* tune;
        const std::vector<chord>* chords;
        int harp;
        double pad, flute;
    };
    const section form[] = {
        {&morning_tune, &a_chords, 0, 0.05, 0.26},
        {&morning_tune_varied, &a_chords, 1, 0.06, 0.25},
        {&morning_second_tune, &b_chords, 2, 0.09, 0.24},
        {&morning_tune_ornamented, &a_chords, 0, 0.07, 0.26},
    };
    const int rising[8] = {0, 1, 2, 1, 0, 2, 1, 2};
    const int rocking[8] = {0, 2, 1, 2, 0, 2, 1, 2};
    for (int s = 0; s < 4; s++) {
        const section& sec = form[s];
        double first = s * section_beats;
        play_line(t, voice::flute, *sec.tune, first, beat, 0.95, sec.flute, 0.1);
        for (int bar = 0; bar < bars_per_section; bar++) {
            const chord& c = (*sec.chords)[size_t(bar)];
            double at = first + bar * beats_per_bar;
            for (int k = 0; k < 3; k++) play(t, voice::pad, at * beat, 4 * beat, c[size_t(k)], sec.pad, k - 1.0);
            if (sec.harp == 2) {
                // The second tune: a bass held through the bar and two rolled chords.
                play(t, voice::bass, at * beat, 4 * beat, c[0] - 12, 0.2, 0);
                for (int half = 0; half < 2; half++)
                    for (int k = 0; k < 4; k++)
                        play(t, voice::harp, (at + half * 2 + k * 0.12) * beat, 2 * beat, c[size_t(k % 3)] + (k == 3 ? 12 : 0),
                             0.14, -0.5 + k * 0.3);
                continue;
            }
            play(t, voice::bass, at * beat, 2 * beat, c[0] - 12, 0.22, 0);
            play(t, voice::bass, (at + 2) * beat, 2 * beat, c[0] - 12 + (bar % 2 ? 7 : 0), 0.16, 0);
            const int* figure = sec.harp == 0 ? rising : rocking;
            for (int e = 0; e < 8; e++) {
                double midi = c[size_t(figure[e])] + (e >= 4 || s == 3 ? 12 : 0);
                play(t, voice::harp, (at + e * 0.5) * beat, 0.5 * beat, midi, 0.16, e % 2 ? 0.4 : -0.4);
            }
        }
    }
    reverb(t, 0.35);
    normalise(t, music_peak);
    write_mp3("BGM_0001.mp3", t, 2, 160);
}

// ---- "Lamplight": A minor, 62 beats a minute, 32 bars of three ------------------

const chord a_minor = {57, 60, 64}, f_major = {53, 57, 60}, c_major = {48, 52, 55}, g_low = {55, 59, 62},
            e_major = {52, 56, 59}, em_low = {52, 55, 59}, d_minor = {50, 53, 57};

const std::vector<note> lamplight_tune = {
    {0, 1, 76},    {1, 1, 81},    {2, 0.5, 79}, {2.5, 0.5, 76},   // Am
    {3, 1, 69},    {4, 1, 72},    {5, 1, 77},                     // F
    {6, 1.5, 76},  {7.5, 0.5, 74}, {8, 1, 72},                    // C
    {9, 1, 74},    {10, 1, 71},   {11, 1, 67},                    // G
    {12, 0.5, 69}, {12.5, 0.5, 72}, {13, 1, 76}, {14, 1, 81},     // Am
    {15, 1, 79},   {16, 1, 77},   {17, 0.5, 76}, {17.5, 0.5, 72}, // F
    {18, 1.5, 74}, {19.5, 0.5, 76}, {20, 1, 74},                  // G
    {21, 2, 71},   {23, 1, 68},                                   // E
};
const std::vector<note> lamplight_tune_varied = {
    {0, 0.5, 76},  {0.5, 0.5, 77}, {1, 1, 76},  {2, 1, 72},       // Am
    {3, 1, 69},    {4, 0.5, 72},  {4.5, 0.5, 74}, {5, 1, 77},     // F
    {6, 2, 79},    {8, 1, 76},                                    // C
    {9, 1, 74},    {10, 1, 71},   {11, 1, 74},                    // G
    {12, 1, 81},   {13, 1, 84},   {14, 1, 83},                    // Am
    {15, 1, 81},   {16, 1, 77},   {17, 1, 81},                    // F
    {18, 1, 79},   {19, 0.5, 77}, {19.5, 0.5, 76}, {20, 1, 74},   // G
    {21, 3, 76},                                                  // E
};
const std::vector<note> lamplight_second_tune = {
    {0, 2, 79},  {2, 1, 76},                   // C
    {3, 2, 74},  {5, 1, 71},                   // G
    {6, 1, 72},  {7, 1, 76},  {8, 1, 81},      // Am
    {9, 3, 79},                                // Em
    {12, 2, 77}, {14, 1, 76},                  // F
    {15, 1, 76}, {16, 1, 74}, {17, 1, 72},     // C
    {18, 2, 74}, {20, 1, 77},                  // Dm
    {21, 2, 76}, {23, 1, 74},                  // E
};

// The note a third below in A minor (a major third below G sharp).
double third_below(double midi)
{
    const bool in_scale[12] = {true, false, true, false, true, true, false, true, false, true, false, true};
    int m = int(midi);
    if (!in_scale[m % 12]) return midi - 4;
    int steps = 0;
    while (steps < 2) {
        m--;
        if (in_scale[m % 12]) steps++;
    }
    return m;
}

void lamplight_theme()
{
    const double beat = 60.0 / 62;
    const int bars_per_section = 8, beats_per_bar = 3;
    const double section_beats = bars_per_section * beats_per_bar;
    take t(4 * section_beats * beat, true);
    const std::vector<chord> a_chords = {a_minor, f_major, c_major, g_low, a_minor, f_major, g_low, e_major};
    const std::vector<chord> b_chords = {c_major, g_low, a_minor, em_low, f_major, c_major, d_minor, e_major};
    std::vector<note> harmony;
    for (const note& n : lamplight_tune) harmony.push_back({n.beat, n.beats, third_below(n.midi)});
    // Which tune and accompaniment each section has: 0 the music box's two
    // chords after the bass, 1 its broken chords in eighths, 2 the harp's
    // rising arpeggio.
    struct section {
        const std::vector<note>* tune;
        const std::vector<chord>* chords;
        int figure;
        double pad;
    };
    const section form[] = {
        {&lamplight_tune, &a_chords, 0, 0.06},
        {&lamplight_tune_varied, &a_chords, 1, 0.06},
        {&lamplight_second_tune, &b_chords, 2, 0.09},
        {&lamplight_tune, &a_chords, 0, 0.07},
    };
    const int broken[6] = {0, 1, 2, 1, 2, 1};
    for (int s = 0; s < 4; s++) {
        const section& sec = form[s];
        double first = s * section_beats;
        play_line(t, voice::music_box, *sec.tune, first, beat, 1, 0.3, -0.15);
        if (s == 3) {
            // The last time through, a second voice sings a third below, an octave down.
            std::vector<note> low = harmony;
            for (note& n : low) n.midi -= 12;
            play_line(t, voice::music_box, low, first, beat, 1, 0.16, 0.35);
        }
        for (int bar = 0; bar < bars_per_section; bar++) {
            const chord& c = (*sec.chords)[size_t(bar)];
            double at = first + bar * beats_per_bar;
            for (int k = 0; k < 3; k++) play(t, voice::pad, at * beat, 3 * beat, c[size_t(k)], sec.pad, k - 1.0);
            play(t, voice::bass, at * beat, 3 * beat, c[0] - 12, 0.24, 0);
            if (sec.figure == 0) {
                for (int e = 1; e < 3; e++) play(t, voice::music_box, (at + e) * beat, beat, c[size_t(e)] + 12, 0.1, 0.4);
            } else if (sec.figure == 1) {
                for (int e = 0; e < 6; e++)
                    play(t, voice::music_box, (at + e * 0.5) * beat, 0.5 * beat, c[size_t(broken[e])] + 12, 0.07, 0.45);
            } else {
                for (int e = 0; e < 6; e++)
                    play(t, voice::harp, (at + e * 0.5) * beat, 0.5 * beat, c[size_t(e % 3)] + (e >= 3 ? 12 : 0), 0.15,
                         e % 2 ? 0.45 : -0.2);
            }
        }
    }
    reverb(t, 0.45);
    normalise(t, music_peak);
    // Mono, as a music box is: the player reads a WAV whole before it plays,
    // and half the bytes halve the pause of the music's start.
    write_wav("BGM_0002.wav", t, 1);
}

} // namespace

void make_music()
{
    morning_theme();
    lamplight_theme();
}
