// What the families of the demo's data share: where the files go and how a
// failure ends the run, the numbers and noise every picture and sound draws
// on, the picture with its drawing, labelling and file writing (draw.cpp),
// the stereo take with its voices, reverb and file writing (synth.cpp), and
// the entry point of each family: the backgrounds, the interface art, the
// music and the sound effects, which make_assets.cpp runs in turn.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// ---- the output ------------------------------------------------------------

// The folder every file is written into.
extern std::string out_dir;

// Reports the message and ends the run with status 1.
[[noreturn]] void fail(const std::string& message);

// The path of a data file in out_dir.
std::string path_of(const std::string& name);

// ---- numbers and noise -----------------------------------------------------

constexpr double pi = 3.14159265358979323846;

inline double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
inline double smoothstep(double e0, double e1, double x)
{
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// A small deterministic generator (splitmix64).
struct random_source {
    uint64_t state;
    explicit random_source(uint64_t seed) : state(seed) {}
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double a, double b) { return a + (b - a) * uniform(); }
};

// A hash of a lattice point and a seed, in 0..1.
double lattice(int x, int y, int seed);

// Fractal noise in 0..1 from a few octaves of value noise.
double fbm(double x, double y, int octaves, int seed);

// ---- pictures ----------------------------------------------------------------

struct colour {
    double r, g, b;
};
inline colour operator*(colour c, double k) { return {c.r * k, c.g * k, c.b * k}; }
inline colour mix(colour a, colour b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

struct gradient_stop {
    double at;
    colour c;
};
// The colour at t along the stops, eased between neighbours.
colour gradient(const std::vector<gradient_stop>& stops, double t);

// Straight (not premultiplied) RGBA in 0..255 floats.
struct picture {
    int w = 0, h = 0;
    std::vector<float> px;
    picture(int width, int height, colour c, double alpha) : w(width), h(height), px(size_t(width) * height * 4)
    {
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i] = float(c.r);
            px[i + 1] = float(c.g);
            px[i + 2] = float(c.b);
            px[i + 3] = float(alpha * 255);
        }
    }
    float* at(int x, int y) { return &px[(size_t(y) * w + x) * 4]; }
    colour get(int x, int y)
    {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        float* p = at(x, y);
        return {p[0], p[1], p[2]};
    }
    // Lays colour c at strength a (0..1) over the pixel.
    void blend(int x, int y, colour c, double a)
    {
        if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
        a = std::min(a, 1.0);
        float* p = at(x, y);
        double below = p[3] / 255.0;
        double out = a + below * (1 - a);
        if (out <= 0) return;
        p[0] = float((c.r * a + p[0] * below * (1 - a)) / out);
        p[1] = float((c.g * a + p[1] * below * (1 - a)) / out);
        p[2] = float((c.b * a + p[2] * below * (1 - a)) / out);
        p[3] = float(out * 255);
    }
    void add(int x, int y, colour c)
    {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        float* p = at(x, y);
        p[0] += float(c.r);
        p[1] += float(c.g);
        p[2] += float(c.b);
    }
};

// A layer: for each pixel of the box, f gives a colour and a strength.
struct paint {
    colour c;
    double a;
};
void layer(picture& p, int x0, int y0, int x1, int y1, const std::function<paint(double, double)>& f);
void layer(picture& p, const std::function<paint(double, double)>& f);

// Signed distance to a rounded box (negative inside).
double box_distance(double x, double y, double x0, double y0, double x1, double y1, double r);
// How much of a pixel at signed distance d from an edge lies inside it.
inline double coverage(double d) { return clamp01(0.5 - d); }

void glow(picture& p, double cx, double cy, double radius, colour c, double strength);
void disc(picture& p, double cx, double cy, double radius, colour c, double a);
void rect(picture& p, double x0, double y0, double x1, double y1, colour c, double a, double r = 0);
void outline(picture& p, double x0, double y0, double x1, double y1, colour c, double a, double r = 0);
void polygon(picture& p, const std::vector<std::pair<double, double>>& pts, colour c, double a);
void silhouette(picture& p, const std::function<double(double)>& top, double bottom, colour c, double a);
void water(picture& p, int horizon, colour tint, double tint_amount, double darken, int seed);
void glitter(picture& p, double cx, int horizon, double spread, colour c, double strength, int seed);
void stars(picture& p, int count, int bottom, int seed);
void vignette(picture& p, double strength);
void grain(picture& p, double amount, int seed);
std::vector<double> skyline(int width, double base, double x0, double x1, double low, double high, int seed);
double column_top(const std::vector<double>& top, double x);

// ---- labels -------------------------------------------------------------------

// Opens the IPA Gothic font for the labels, and closes it at the end of the run.
void open_font();
void close_font();

struct ink_box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
};

ink_box text_run(picture* p, const std::string& utf8, int size, int x, int baseline, colour c, double a);
// A line of text with its shadow.
void text(picture& p, const std::string& utf8, int size, int x, int baseline, colour c, double a = 1);

struct click_rect {
    int x1, y1, x2, y2; // both corners included
};

void button(picture& p, click_rect r, const std::string& caption, int size, colour fill, double fill_alpha,
            colour edge, colour ink, bool bold = false);

// ---- picture files ------------------------------------------------------------

void write_jpeg(const std::string& name, picture& p);
void write_png(const std::string& name, picture& p);

// ---- the screen and the sound ---------------------------------------------------

constexpr int screen_w = 800, screen_h = 600;
constexpr int sample_rate = 44100;
// The loudest sample of the music and of any sound effect: the game plays
// both channels at full volume at once, and their sum must stay below full
// scale (with room for the MP3 encoder's small overshoot).
constexpr double music_peak = 0.5, effect_peak = 0.4;

// A stereo take; a looping one wraps every note's tail round to its start, so
// that its end runs into its beginning without a seam.
struct take {
    std::vector<float> left, right;
    bool loop = false;
    explicit take(double seconds, bool looping = false)
        : left(size_t(seconds * sample_rate)), right(size_t(seconds * sample_rate)), loop(looping)
    {
    }
    size_t size() const { return left.size(); }
    void add(long i, double l, double r)
    {
        long n = long(size());
        if (loop) i = ((i % n) + n) % n;
        if (i < 0 || i >= n) return;
        left[size_t(i)] += float(l);
        right[size_t(i)] += float(r);
    }
};

enum class voice { flute, music_box, harp, pad, bass };

void play(take& t, voice v, double start, double length, double midi, double loud, double pan);
void reverb(take& t, double wet);
// Scales the take so that its loudest sample reaches peak.
void normalise(take& t, double peak);
void fade_ends(take& t, double in_s, double out_s);
void write_wav(const std::string& name, const take& t, int channels);
void write_mp3(const std::string& name, const take& t, int channels, int kbps);

// ---- the families ----------------------------------------------------------------

void make_backgrounds();   // backgrounds.cpp
void make_interface_art(); // interface.cpp
void make_music();         // music.cpp
void make_sound_effects(); // sound_effects.cpp
void make_icon();          // icon.cpp: icons/fennrow-SIZE.png
