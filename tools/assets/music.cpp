// The demo's two looping pieces of music: "Morning mist" for the river and
// the cape, a flute over harp and pad written as MP3, and "Lamplight" for the
// night, a music box over pad and bass written as WAV. Each is a score of
// notes played on the voices of synth.cpp, then given room and loudness.
#include "assets.h"

namespace {

struct note {
    double beat, beats, midi;
};

// "Morning mist": D major, 76 beats a minute, eight bars of four, a flute over
// a harp and a soft pad; loops.
void morning_theme()
{
    const double beat = 60.0 / 76;
    take t(32 * beat, true);
    const note melody[] = {
        {0, 2, 78},    {2, 1, 76},    {3, 1, 74},                                 // D
        {4, 1.5, 71},  {5.5, 0.5, 74}, {6, 2, 78},                                // Bm
        {8, 1, 76},    {9, 1, 78},    {10, 2, 81},                                // G
        {12, 3, 76},                                                              // A
        {16, 1, 78},   {17, 1, 81},   {18, 1, 83},  {19, 1, 81},                  // D
        {20, 2, 78},   {22, 1, 76},   {23, 1, 73},                                // F#m
        {24, 1, 74},   {25, 1, 76},   {26, 2, 71},                                // G
        {28, 1, 69},   {29, 1, 73},   {30, 2, 76},                                // A
    };
    for (const note& n : melody) play(t, voice::flute, n.beat * beat, n.beats * beat * 0.95, n.midi, 0.26, 0.1);
    const int chords[8][3] = {{62, 66, 69}, {59, 62, 66}, {55, 59, 62}, {57, 61, 64},
                              {62, 66, 69}, {54, 57, 61}, {55, 59, 62}, {57, 61, 64}};
    const int arpeggio[8] = {0, 1, 2, 1, 0, 2, 1, 2};
    for (int bar = 0; bar < 8; bar++) {
        const int* c = chords[bar];
        for (int k = 0; k < 3; k++) play(t, voice::pad, bar * 4 * beat, 4 * beat, c[k], 0.05, k - 1.0);
        play(t, voice::bass, bar * 4 * beat, 2 * beat, c[0] - 12, 0.22, 0);
        play(t, voice::bass, (bar * 4 + 2) * beat, 2 * beat, c[0] - 12 + (bar % 2 ? 7 : 0), 0.16, 0);
        for (int e = 0; e < 8; e++) {
            double midi = c[arpeggio[e]] + (e >= 4 ? 12 : 0);
            play(t, voice::harp, (bar * 4 + e * 0.5) * beat, 0.5 * beat, midi, 0.16, e % 2 ? 0.4 : -0.4);
        }
    }
    reverb(t, 0.35);
    normalise(t, music_peak);
    write_mp3("BGM_0001.mp3", t, 2, 160);
}

// "Lamplight": A minor, a music box in three-four at 62 beats a minute over a
// pad and a slow bass; loops.
void lamplight_theme()
{
    const double beat = 60.0 / 62;
    take t(24 * beat, true);
    const note melody[] = {
        {0, 1, 76},    {1, 1, 81},    {2, 0.5, 79}, {2.5, 0.5, 76},  // Am
        {3, 1, 69},    {4, 1, 72},    {5, 1, 77},                    // F
        {6, 1.5, 76},  {7.5, 0.5, 74}, {8, 1, 72},                   // C
        {9, 1, 74},    {10, 1, 71},   {11, 1, 67},                   // G
        {12, 0.5, 69}, {12.5, 0.5, 72}, {13, 1, 76}, {14, 1, 81},    // Am
        {15, 1, 79},   {16, 1, 77},   {17, 0.5, 76}, {17.5, 0.5, 72}, // F
        {18, 1.5, 74}, {19.5, 0.5, 76}, {20, 1, 74},                 // G
        {21, 2, 71},   {23, 1, 68},                                  // E
    };
    for (const note& n : melody) play(t, voice::music_box, n.beat * beat, n.beats * beat, n.midi + 12, 0.3, -0.15);
    const int chords[8][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62},
                              {57, 60, 64}, {53, 57, 60}, {55, 59, 62}, {52, 56, 59}};
    for (int bar = 0; bar < 8; bar++) {
        const int* c = chords[bar];
        for (int k = 0; k < 3; k++) play(t, voice::pad, bar * 3 * beat, 3 * beat, c[k], 0.06, k - 1.0);
        play(t, voice::bass, bar * 3 * beat, 3 * beat, c[0] - 12, 0.24, 0);
        for (int e = 1; e < 3; e++) play(t, voice::music_box, (bar * 3 + e) * beat, beat, c[e] + 12, 0.1, 0.4);
    }
    reverb(t, 0.45);
    normalise(t, music_peak);
    write_wav("BGM_0002.wav", t, 2);
}

} // namespace

void make_music()
{
    morning_theme();
    lamplight_theme();
}
