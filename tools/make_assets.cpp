// Makes the demo's data from code: the background pictures, the text frame,
// the wipe and curtain masks, the interface art of the menu screens, the two
// pieces of music and the sound effects. Everything is drawn and synthesised
// here from fixed seeds, so every run writes the same bytes.
//
//     make_assets OUTPUT_DIR
//
// Pictures are written with libjpeg and libpng, labels are set with FreeType
// in the IPA Gothic font that fontconfig finds, music and effects are written
// as 16-bit PCM WAV or encoded to MP3 with LAME.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>
#include <jpeglib.h>
#include <lame/lame.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// main sets this once, before open_font and the makers run; path_of puts it in front of every file
// name.
std::string out_dir;

// Ends the program with status 1 at once, so callers need no error path of their own after a
// failed check. Files already written stay in the output directory.
[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "make_assets: %s\n", message.c_str());
    std::exit(1);
}

// ---- numbers and noise -----------------------------------------------------

constexpr double pi = 3.14159265358979323846;

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
double smoothstep(double e0, double e1, double x)
{
    // The edges may be given in falling order: smoothstep(2, -2, d) is 1 at d = -2 and 0 at d = 2,
    // which the text frame uses for its soft rim. Equal edges would divide by zero. A quarter of
    // the way, t = 0.25 gives 0.0625 * 2.5 = 0.156, so the curve starts and ends flat.
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// A small deterministic generator (splitmix64).
struct random_source {
    // The whole state of the sequence. Two sources built from the same seed give the same numbers,
    // so each maker keeps its own source with a fixed seed.
    uint64_t state;
    explicit random_source(uint64_t seed) : state(seed) {}
    uint64_t next()
    {
        // The state itself only moves on by a fixed odd step; the shifts and multiplications below
        // scramble a copy. That is why small neighbouring seeds such as 81 and 88 still give
        // unrelated sequences.
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales by 1 / 2^53. The result
    // can be 0 but not 1, so int(uniform() * 3) gives 0, 1 or 2.
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uses up exactly one draw. Adding, dropping or reordering a call shifts every later value of
    // the same source and so changes the rest of that picture or sound.
    double range(double a, double b) { return a + (b - a) * uniform(); }
};

// Hashes a grid point and a seed to a repeatable value from 0 up to, but not including, 1. It has
// no state, unlike random_source, so pixels may ask for values in any order. Negative coordinates
// wrap through uint32_t and are valid.
double lattice(int x, int y, int seed)
{
    uint64_t h = uint64_t(uint32_t(x)) * 0x8DA6B343u ^ uint64_t(uint32_t(y)) * 0xD8163841u ^
                 uint64_t(uint32_t(seed)) * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Dull;
    h ^= h >> 12;
    h *= 0x297A2D39ull;
    h ^= h >> 15;
    // The low 24 bits over 2^24: the largest result is 0xFFFFFF / 0x1000000, just under 1.
    return double(h & 0xFFFFFF) / double(0x1000000);
}

double value_noise(double x, double y, int seed)
{
    // floor and not a plain cast, so that cells left of zero stay whole: x = -0.3 gives cell -1
    // and fx = 0.7, where int(x) would give cell 0 and a negative fraction.
    int xi = int(std::floor(x)), yi = int(std::floor(y));
    double fx = x - xi, fy = y - yi;
    // The eased weights have zero slope at the cell borders; plain linear weights would leave
    // visible creases along the grid lines.
    double u = fx * fx * (3 - 2 * fx), v = fy * fy * (3 - 2 * fy);
    double a = lattice(xi, yi, seed), b = lattice(xi + 1, yi, seed);
    double c = lattice(xi, yi + 1, seed), d = lattice(xi + 1, yi + 1, seed);
    return (a + (b - a) * u) * (1 - v) + (c + (d - c) * u) * v;
}

// Fractal noise in 0..1 from a few octaves of value noise.
double fbm(double x, double y, int octaves, int seed)
{
    // total collects the weights so that the division brings the sum back to 0..1: three octaves
    // weigh 0.5, 0.25 and 0.125, together 0.875. At least one octave is needed, or the result is 0
    // / 0.
    double sum = 0, amplitude = 0.5, total = 0;
    for (int i = 0; i < octaves; i++) {
        // Each octave reads a lattice of its own, 101 seeds further on, so that the layers do not
        // repeat one pattern at different sizes.
        sum += amplitude * value_noise(x, y, seed + i * 101);
        total += amplitude;
        // A little over 2, so that the grid lines of the octaves do not fall on top of each other
        // near the origin.
        x *= 2.03;
        y *= 2.03;
        amplitude *= 0.5;
    }
    return sum / total;
}

// ---- pictures ---------------------------------------------------------------

struct colour {
    // On the 0..255 scale but not limited to it: glows push values above 255 and grain can take
    // them below 0. bytes_of clamps them when the picture is written.
    double r, g, b;
};
colour operator*(colour c, double k) { return {c.r * k, c.g * k, c.b * k}; }
// t is not clamped; a value outside 0..1 runs on past a or b.
colour mix(colour a, colour b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// A colour at a position along a gradient. A list of stops must not be empty and must be sorted by
// position.
struct gradient_stop {
    double at;
    colour c;
};
colour gradient(const std::vector<gradient_stop>& stops, double t)
{
    // Outside the stops the end colours hold. The sky layers rely on this: below the horizon y /
    // horizon passes 1 and gives the last stop.
    if (t <= stops.front().at) return stops.front().c;
    // The first stop at or beyond t closes the segment, and the mix is eased within it. In the
    // dawn sky t = 0.19 lies halfway between the stops at 0 and 0.38, so {34, 42, 92} and {96, 86,
    // 150} give {65, 64, 121}.
    for (size_t i = 1; i < stops.size(); i++)
        if (t <= stops[i].at)
            return mix(stops[i - 1].c, stops[i].c, smoothstep(stops[i - 1].at, stops[i].at, t));
    return stops.back().c;
}

// Straight (not premultiplied) RGBA in 0..255 floats.
struct picture {
    int w = 0, h = 0;
    std::vector<float> px;
    // alpha comes in as 0..1 and is stored as 0..255 like the colours. Width is widened to size_t
    // first so that the product is not computed in int.
    picture(int width, int height, colour c, double alpha) : w(width), h(height), px(size_t(width) * height * 4)
    {
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i] = float(c.r);
            px[i + 1] = float(c.g);
            px[i + 2] = float(c.b);
            px[i + 3] = float(alpha * 255);
        }
    }
    // Has no bounds check; callers outside this struct loop over the picture's own width and
    // height.
    float* at(int x, int y) { return &px[(size_t(y) * w + x) * 4]; }
    // Coordinates outside the picture are pulled to the nearest edge pixel, so the rippled
    // reflection in water may sample past the border.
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
        // This test lets shapes hang over the border, and lets a layer function return strength 0
        // to leave a pixel untouched.
        if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
        a = std::min(a, 1.0);
        float* p = at(x, y);
        double below = p[3] / 255.0;
        // The usual "over" rule for straight alpha. Over a clear pixel a strength of 0.5 gives out
        // = 0.5 and the colour c unchanged; over an opaque one out is 1 and the colours simply
        // mix.
        double out = a + below * (1 - a);
        // Guards the divisions below, since a clear result has no colour of its own.
        if (out <= 0) return;
        p[0] = float((c.r * a + p[0] * below * (1 - a)) / out);
        p[1] = float((c.g * a + p[1] * below * (1 - a)) / out);
        p[2] = float((c.b * a + p[2] * below * (1 - a)) / out);
        p[3] = float(out * 255);
    }
    // Adds light without touching alpha. Over a clear pixel it therefore stays invisible, because
    // bytes_of writes clear pixels as transparent black, unless something is later blended there.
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
    // Strength 0..1; picture::blend caps larger values and skips anything at or below 0.
    colour c;
    double a;
};
// The box is half open, x1 and y1 excluded, and is cut to the picture, so callers may pass boxes
// that reach outside it.
void layer(picture& p, int x0, int y0, int x1, int y1, const std::function<paint(double, double)>& f)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, p.w);
    y1 = std::min(y1, p.h);
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            // f gets the pixel's centre: column 10 is asked for at x = 10.5. The distance
            // functions and coverage count on this half-pixel offset.
            paint q = f(x + 0.5, y + 0.5);
            p.blend(x, y, q.c, q.a);
        }
}
void layer(picture& p, const std::function<paint(double, double)>& f) { layer(p, 0, 0, p.w, p.h, f); }

// Signed distance to a rounded box (negative inside).
double box_distance(double x, double y, double x0, double y0, double x1, double y1, double r)
{
    // Works from the box shrunk by r and takes r off the distance at the end, which rounds the
    // corners. For the box 0..10 with r = 0, the point (12, 5) has qx = 2 and qy = -5 and gives 2;
    // the centre gives -5. r should not be more than half the shorter side.
    double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    double qx = std::fabs(x - cx) - ((x1 - x0) / 2 - r), qy = std::fabs(y - cy) - ((y1 - y0) / 2 - r);
    double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}
// Turns a distance into an edge one pixel wide: fully covered from d = -0.5 inwards, half at d =
// 0, nothing from d = 0.5 outwards.
double coverage(double d) { return clamp01(0.5 - d); }

// A glow that adds light: colour c times strength falling off as a Gaussian.
void glow(picture& p, double cx, double cy, double radius, colour c, double strength)
{
    // radius is the Gaussian's standard deviation, not its outer limit. At 3.5 radii only
    // exp(-6.1), about 0.2 percent, of the strength is left, so the cut at the square's border
    // does not show.
    int r = int(radius * 3.5);
    for (int y = int(cy) - r; y <= int(cy) + r; y++)
        for (int x = int(cx) - r; x <= int(cx) + r; x++) {
            double d2 = (x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy);
            // Pixels off the picture are dropped by add, so a glow may sit at the border.
            p.add(x, y, c * (strength * std::exp(-d2 / (2 * radius * radius))));
        }
}

void disc(picture& p, double cx, double cy, double radius, colour c, double a)
{
    // The box has a margin of a pixel or more around the circle, so that its soft edge is not cut
    // off.
    layer(p, int(cx - radius - 2), int(cy - radius - 2), int(cx + radius + 3), int(cy + radius + 3),
          [&](double x, double y) {
              double d = std::hypot(x - cx, y - cy) - radius;
              return paint{c, a * coverage(d)};
          });
}

void rect(picture& p, double x0, double y0, double x1, double y1, colour c, double a, double r = 0)
{
    // Edges are positions between pixels, not pixel numbers: a box from 10 to 12 fills columns 10
    // and 11 wholly (d = -0.5 at their centres) and leaves 12 alone. Callers with inclusive
    // corners add 1 to the right and bottom.
    layer(p, int(x0) - 1, int(y0) - 1, int(x1) + 2, int(y1) + 2,
          [&](double x, double y) { return paint{c, a * coverage(box_distance(x, y, x0, y0, x1, y1, r))}; });
}

// The outline of a rounded box, one pixel wide, inside its edge.
void outline(picture& p, double x0, double y0, double x1, double y1, colour c, double a, double r = 0)
{
    layer(p, int(x0) - 1, int(y0) - 1, int(x1) + 2, int(y1) + 2, [&](double x, double y) {
        double d = box_distance(x, y, x0, y0, x1, y1, r);
        // The first factor ends the line at the outer edge, the second ends it one pixel further
        // in: at d = -0.5 both are 1, at d = -1.5 the second is 0.
        return paint{c, a * coverage(d) * coverage(-d - 1)};
    });
}

// A filled polygon, by sampling each pixel 4 x 4 times.
void polygon(picture& p, const std::vector<std::pair<double, double>>& pts, colour c, double a)
{
    // Starts from an inverted box that the first point replaces. The list must not be empty, as
    // inside begins from its last point.
    double minx = 1e9, maxx = -1e9, miny = 1e9, maxy = -1e9;
    for (auto [x, y] : pts) {
        minx = std::min(minx, x);
        maxx = std::max(maxx, x);
        miny = std::min(miny, y);
        maxy = std::max(maxy, y);
    }
    // Even-odd test: a ray to the right flips the answer at each edge it crosses, so the direction
    // in which the points are listed does not matter.
    auto inside = [&](double x, double y) {
        bool in = false;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            auto [xi, yi] = pts[i];
            auto [xj, yj] = pts[j];
            // Comparing both ends with the same strict test counts a shared corner only once, and
            // skips level edges, so yj - yi is never zero in the division.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    };
    layer(p, int(minx) - 1, int(miny) - 1, int(maxx) + 2, int(maxy) + 2, [&](double x, double y) {
        int n = 0;
        // The samples stand at -0.375, -0.125, 0.125 and 0.375 from the centre both ways. A pixel
        // with 8 of its 16 samples inside gets half the strength.
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 4; i++) n += inside(x - 0.5 + (i + 0.5) / 4, y - 0.5 + (j + 0.5) / 4);
        return paint{c, a * n / 16.0};
    });
}

// Everything below the curve top(x) down to bottom, in one colour.
void silhouette(picture& p, const std::function<double(double)>& top, double bottom, colour c, double a)
{
    // The half-pixel ramps soften both the curve and the lower edge. top is evaluated again for
    // every pixel, so a costly curve slows the whole layer; a top of 1e9 leaves a column empty.
    layer(p, 0, 0, p.w, int(bottom) + 1, [&](double x, double y) {
        double t = top(x);
        return paint{c, a * clamp01(y - t + 0.5) * clamp01(bottom - y + 0.5)};
    });
}

// The water below the horizon mirrors what is drawn above it, broken by ripples.
void water(picture& p, int horizon, colour tint, double tint_amount, double darken, int seed)
{
    // A copy is needed because ripples near the horizon can sample rows below it, which this loop
    // is already overwriting.
    picture above = p;
    for (int y = horizon; y < p.h; y++) {
        // 0 at the horizon and just under 1 on the last row; ripples, tint and streaks all grow
        // with it to suggest nearness.
        double depth = double(y - horizon) / (p.h - horizon);
        for (int x = 0; x < p.w; x++) {
            // Noise stretched sideways: 140 pixels across against 2 rows at the horizon and almost
            // 8 at the bottom, so waves look flatter the further away they are.
            double ripple = fbm(x / 140.0, (y - horizon) / (2.0 + 6 * depth), 3, seed) - 0.5;
            // The factor 0.9 squeezes the mirror image: without ripple, the row 100 below the
            // horizon shows the one 91 above it. The ripple term shifts it by more rows nearer the
            // viewer.
            double sy = horizon - (y - horizon) * 0.9 - 1 + ripple * (6 + 30 * depth);
            double sx = x + ripple * 10;
            // Averaging two diagonal neighbours softens the reflection.
            colour c = mix(above.get(int(sx), int(sy)), above.get(int(sx) + 1, int(sy) - 1), 0.5);
            c = mix(c * darken, tint, tint_amount + depth * 0.15);
            double streak = fbm(x / 220.0, (y - horizon) / (1.2 + 3 * depth), 2, seed + 7);
            // Only the peaks of the second noise become streaks; brightness runs from 0.9 up to
            // 1.15.
            c = c * (0.9 + 0.25 * smoothstep(0.55, 0.8, streak));
            float* q = p.at(x, y);
            q[0] = float(c.r);
            q[1] = float(c.g);
            q[2] = float(c.b);
        }
    }
}

// Light glittering on the water in a column below a light at x.
void glitter(picture& p, double cx, int horizon, double spread, colour c, double strength, int seed)
{
    // Call it after water, which overwrites every pixel from the horizon down and would wipe the
    // sparkle out.
    for (int y = horizon; y < p.h; y++) {
        double depth = double(y - horizon) / (p.h - horizon);
        double width = 6 + spread * depth;
        // width is the column's standard deviation; three of them on each side take in nearly all
        // of its light.
        for (int x = int(cx - width * 3); x < int(cx + width * 3); x++) {
            double across = std::exp(-(x - cx) * (x - cx) / (2 * width * width));
            // The threshold keeps only the noise peaks, which breaks the column into separate
            // glints; the row divisor grows with depth so the glints get taller.
            double sparkle = smoothstep(0.55, 0.85, fbm(x / 5.0, y / (1.0 + 2 * depth), 2, seed));
            p.add(x, y, c * (strength * across * sparkle * (1 - 0.5 * depth)));
        }
    }
}

void stars(picture& p, int count, int bottom, int seed)
{
    random_source r{uint64_t(seed)};
    for (int i = 0; i < count; i++) {
        double x = r.range(0, p.w), y = r.range(0, bottom);
        // Stars fade out towards the bottom limit, as they do in the haze near a horizon.
        double fade = 1 - y / bottom;
        double b = r.uniform();
        // About 7 stars in 100 get a small bluish glow; the others light a single pixel, with a
        // brightness between 0.25 and about 0.81 before the fade.
        if (b > 0.93)
            glow(p, x, y, 0.9, colour{200, 215, 255}, 0.7 * fade);
        else
            p.add(int(x), int(y), colour{180, 190, 230} * (0.25 + 0.6 * b) * fade);
    }
}

void vignette(picture& p, double strength)
{
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) {
            // Offsets are scaled to -1..1 each way, so the squared distance is 1 at the middle of
            // a side and 2 in the corners.
            double dx = (x - p.w / 2.0) / (p.w / 2.0), dy = (y - p.h / 2.0) / (p.h / 2.0);
            // The corners lie beyond 1.6 and get the full effect: strength 0.35 leaves 65 percent
            // of the light there. Near the centre, below 0.5, nothing changes.
            double k = 1 - strength * smoothstep(0.5, 1.6, dx * dx + dy * dy);
            float* q = p.at(x, y);
            q[0] *= float(k);
            q[1] *= float(k);
            q[2] *= float(k);
        }
}

// Film grain, and the dither that keeps gradients free of bands.
void grain(picture& p, double amount, int seed)
{
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) {
            // One offset for all three channels, so the grain varies brightness and not hue. An
            // amount of 5 moves values by up to 2.5 levels either way.
            double n = (lattice(x, y, seed) - 0.5) * amount;
            float* q = p.at(x, y);
            for (int i = 0; i < 3; i++) q[i] += float(n);
        }
}

// A skyline of houses and towers along a base line: the top y of each column.
std::vector<double> skyline(int width, double base, double x0, double x1, double low, double high, int seed)
{
    // 1e9 marks a column with no building; silhouette then draws nothing in it.
    std::vector<double> top(size_t(width), 1e9);
    random_source r{uint64_t(seed)};
    for (double x = x0; x < x1;) {
        double w = r.range(10, 26), h = r.range(low, high);
        // One of three kinds with equal chances; only kind 1 gets a pitched roof.
        int kind = int(r.uniform() * 3);
        for (int c = int(x); c < int(x + w) && c < width; c++) {
            double roof = 0;
            // Rises from the eaves to the middle at a slope of 0.6: a house 20 wide has a ridge
            // about 6 pixels above its wall.
            if (kind == 1) roof = (w / 2 - std::fabs(c + 0.5 - x - w / 2)) * 0.6;
            // Neighbours can share a column after rounding; the smaller y, which is the taller
            // building, wins. Columns left of the picture are skipped.
            if (c >= 0) top[size_t(c)] = std::min(top[size_t(c)], base - h - roof);
        }
        // After about one house in five a gap of 2 to 8 pixels is left. The extra draw is taken
        // only then, so the sequence that follows depends on this outcome.
        x += w + (r.uniform() < 0.2 ? r.range(2, 8) : 0);
    }
    return top;
}

double column_top(const std::vector<double>& top, double x)
{
    // Positions outside the line use its first or last column; the vector must not be empty.
    int c = std::clamp(int(x), 0, int(top.size()) - 1);
    return top[size_t(c)];
}

// ---- labels -------------------------------------------------------------------

FT_Library ft_library;
// open_font fills both handles, text_run uses the face and main releases them at the end. The
// face's pixel size is shared state, which is why text_run sets it on every call.
FT_Face ft_face;

// Must run before anything draws text. fontconfig answers with its nearest match even when the
// wanted font is absent, so the family name of the result is checked before it is loaded.
void open_font()
{
    if (!FcInit()) fail("fontconfig does not start");
    FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic"));
    // Both substitutions have to come before the match; they complete the pattern from the
    // configuration and the defaults.
    FcConfigSubstitute(nullptr, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result;
    FcPattern* found = FcFontMatch(nullptr, want, &result);
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    // file and family point into the found pattern and are not copies. The pattern may be
    // destroyed only after FreeType has opened the file and the error message has had its chance
    // to use the name.
    if (!found || FcPatternGetString(found, FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetString(found, FC_FAMILY, 0, &family) != FcResultMatch ||
        std::string(reinterpret_cast<char*>(family)).find("IPA") == std::string::npos)
        fail("the IPA Gothic font is missing: install fonts-ipafont-gothic");
    // FreeType returns 0 for success. The short-circuit opens the face only when the library has
    // started; index 0 picks the first face in the file.
    if (FT_Init_FreeType(&ft_library) || FT_New_Face(ft_library, reinterpret_cast<char*>(file), 0, &ft_face))
        fail(std::string("cannot open the font ") + reinterpret_cast<char*>(file));
    FcPatternDestroy(found);
    FcPatternDestroy(want);
}

std::vector<uint32_t> code_points(const std::string& utf8)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char b = utf8[i];
        // The lead byte tells the length of the sequence. The text must be well-formed UTF-8, as
        // the literals in this program are; the continuation bytes are not checked.
        int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        uint32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        // Each further byte adds six bits. For E3 83 AD the lead byte leaves 3, then 3 * 64 + 3 =
        // 0xC3, then 0xC3 * 64 + 0x2D = 0x30ED, the katakana ro.
        for (int k = 1; k < n; k++) cp = cp << 6 | (utf8[i + size_t(k)] & 0x3F);
        out.push_back(cp);
        i += size_t(n);
    }
    return out;
}

// Corners are inclusive pixel positions. The inverted start lets the first inked pixel set all
// four sides; text without ink leaves the box inverted.
struct ink_box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
};

// Draws (or, with draw unset, only measures) a line of text whose pen starts at
// (x, baseline); returns the box of the pixels it inks.
ink_box text_run(picture* p, const std::string& utf8, int size, int x, int baseline, colour c, double a)
{
    // A width of 0 tells FreeType to use the height for both.
    FT_Set_Pixel_Sizes(ft_face, 0, FT_UInt(size));
    ink_box box;
    for (uint32_t cp : code_points(utf8)) {
        // Glyph 0 is the font's "missing" box; stopping here keeps such a box from slipping into a
        // picture unnoticed.
        if (FT_Get_Char_Index(ft_face, cp) == 0) fail("the font has no glyph for U+" + std::to_string(cp));
        if (FT_Load_Char(ft_face, cp, FT_LOAD_RENDER)) fail("cannot render a glyph");
        FT_GlyphSlot g = ft_face->glyph;
        // bitmap_top counts upwards from the baseline while picture rows count downwards, hence
        // the subtraction.
        int gx = x + g->bitmap_left, gy = baseline - g->bitmap_top;
        for (int row = 0; row < int(g->bitmap.rows); row++)
            for (int col = 0; col < int(g->bitmap.width); col++) {
                // A bitmap row takes pitch bytes, which can be more than its width, so rows are
                // stepped by pitch. Each byte is taken as coverage from 0 to 255.
                int v = g->bitmap.buffer[row * g->bitmap.pitch + col];
                // Blank pixels are left out of the box too, so that labels are centred by their
                // visible ink and not by the glyph's cell.
                if (v == 0) continue;
                box.x0 = std::min(box.x0, gx + col);
                box.y0 = std::min(box.y0, gy + row);
                box.x1 = std::max(box.x1, gx + col);
                box.y1 = std::max(box.y1, gy + row);
                if (p) p->blend(gx + col, gy + row, c, a * v / 255.0);
            }
        // The advance is in 64ths of a pixel; the shift drops the fraction and keeps the pen on
        // whole pixels.
        x += int(g->advance.x >> 6);
    }
    return box;
}

void text(picture& p, const std::string& utf8, int size, int x, int baseline, colour c, double a = 1)
{
    // The shadow goes first, one pixel right and down, so that the ink covers it where they
    // overlap. label allows for this extra pixel in its fit test.
    text_run(&p, utf8, size, x + 1, baseline + 1, colour{0, 0, 0}, a * 0.55);
    text_run(&p, utf8, size, x, baseline, c, a);
}

// Since the corners are included, the width is x2 - x1 + 1; drawing code adds 1 to x2 and y2 to
// get the outer edges.
struct click_rect {
    int x1, y1, x2, y2; // both corners included
};

// A label centred in a click rectangle; fails the build when its ink (shadow
// included) would not stand wholly inside the rectangle.
// A bold label is set twice, one pixel apart.
void label(picture& p, const std::string& utf8, int size, click_rect r, colour c, bool bold = false)
{
    // A dry run at the origin gives the ink box relative to the pen, including the negative y
    // values above the baseline.
    ink_box box = text_run(nullptr, utf8, size, 0, 0, c, 1);
    if (bold) box.x1++;
    // Lines up the middle of the ink with the middle of the rectangle. For columns 23 to 93 and
    // ink from 0 to 47, x = 58 - 24 = 34, so the ink covers 34 to 81 with 11 and 12 columns free.
    int x = (r.x1 + r.x2 + 1) / 2 - (box.x0 + box.x1 + 1) / 2;
    int y = (r.y1 + r.y2 + 1) / 2 - (box.y0 + box.y1 + 1) / 2;
    // Asks for at least one free pixel inside each edge; the + 1 on the right and bottom is the
    // shadow's offset.
    if (x + box.x0 < r.x1 + 1 || x + box.x1 + 1 > r.x2 - 1 || y + box.y0 < r.y1 + 1 || y + box.y1 + 1 > r.y2 - 1)
        fail("the label \"" + utf8 + "\" does not fit its rectangle");
    text(p, utf8, size, x, y, c);
    // The second pass skips text so that no second shadow darkens the letters already drawn.
    if (bold) text_run(&p, utf8, size, x + 1, y, c, 1);
}

// A button: a rounded plate exactly over the click rectangle, its label inside.
void button(picture& p, click_rect r, const std::string& caption, int size, colour fill, double fill_alpha,
            colour edge, colour ink, bool bold = false)
{
    // From inclusive pixels to outer edges, so that the plate covers exactly the columns x1 to x2
    // and the rows y1 to y2.
    double x0 = r.x1, y0 = r.y1, x1 = r.x2 + 1, y1 = r.y2 + 1;
    // Plates 15 or more pixels tall get the full radius of 5; lower ones get a third of their
    // height.
    double radius = std::min(5.0, (y1 - y0) / 3);
    layer(p, r.x1 - 1, r.y1 - 1, r.x2 + 2, r.y2 + 2, [&](double x, double y) {
        // The plate is a quarter brighter along its top and falls to the plain fill colour at the
        // bottom.
        double t = (y - y0) / (y1 - y0);
        return paint{mix(fill * 1.25, fill, t), fill_alpha * coverage(box_distance(x, y, x0, y0, x1, y1, radius))};
    });
    outline(p, x0, y0, x1, y1, edge, 0.8, radius);
    label(p, caption, size, r, ink, bold);
}

// ---- picture files ------------------------------------------------------------

std::vector<unsigned char> bytes_of(picture& p, bool alpha)
{
    // Without alpha the fourth channel is simply dropped, which suits the pictures that start out
    // opaque.
    int n = alpha ? 4 : 3;
    std::vector<unsigned char> out(size_t(p.w) * p.h * size_t(n));
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) {
            float* q = p.at(x, y);
            if (alpha && q[3] < 0.5f) continue; // clear pixels stay transparent black
            // Shifts the three colours by up to half a level before rounding, the same way at each
            // run. A value of 100.3 becomes 101 at about three pixels in ten and 100 at the rest,
            // so slow gradients show no steps. Alpha is rounded without it.
            double dither = lattice(x, y, 977) - 0.5;
            for (int i = 0; i < n; i++) {
                double v = q[i] + (i < 3 ? dither : 0);
                // The one place where colours outside 0..255 are brought back into range; without
                // the clamp a bright glow would wrap round to dark.
                out[(size_t(y) * p.w + x) * size_t(n) + size_t(i)] = (unsigned char)(std::clamp(std::lround(v), 0l, 255l));
            }
        }
    return out;
}

std::string path_of(const std::string& name) { return out_dir + "/" + name; }

void write_jpeg(const std::string& name, picture& p)
{
    std::vector<unsigned char> rgb = bytes_of(p, false);
    std::string path = path_of(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot write " + path);
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager has to be in place before the compressor is created, because creation
    // already reports through it. The standard manager prints a message and exits on an error.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = JDIMENSION(p.w);
    info.image_height = JDIMENSION(p.h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so it must be set first; quality and coding
    // options then override them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    // Computes Huffman tables for this very picture, which costs an extra pass and makes the file
    // smaller.
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    // The library moves next_scanline forward itself as it takes each row.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &rgb[size_t(info.next_scanline) * p.w * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Writes out what is still buffered, so it must come before the file is closed.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The last buffered bytes reach the disk only on closing, so a full disk may first show up
    // here.
    if (std::fclose(f) != 0) fail("cannot write " + path);
}

void write_png(const std::string& name, picture& p)
{
    std::vector<unsigned char> rgba = bytes_of(p, true);
    std::string path = path_of(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot write " + path);
    // No handlers are given, so libpng uses its own: errors print a message and jump to the setjmp
    // point below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Any later libpng error in this function lands here. fail ends the process, so nothing needs
    // to be freed on that path.
    if (setjmp(png_jmpbuf(png))) fail("cannot write " + path);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(p.w), png_uint_32(p.h), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 4);
    // Lets libpng choose a filter row by row, which helps with smooth gradients.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    for (int y = 0; y < p.h; y++) png_write_row(png, &rgba[size_t(y) * p.w * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) fail("cannot write " + path);
}

// ---- backgrounds --------------------------------------------------------------

constexpr int screen_w = 800, screen_h = 600;

// A river at dawn: mist over the water, the town and the cape's lighthouse on
// the far shore, the sun just up, a moored boat and the landing in front.
void river_at_dawn()
{
    // The picture is built from back to front. The water mirrors what exists when it is called, so
    // everything to be reflected is drawn before it and the mist, boat and landing after it.
    picture p(screen_w, screen_h, colour{0, 0, 0}, 1);
    const int horizon = 334;
    std::vector<gradient_stop> sky = {{0.0, {34, 42, 92}},   {0.38, {96, 86, 150}},  {0.66, {214, 140, 150}},
                                      {0.86, {250, 184, 150}}, {1.0, {255, 214, 160}}};
    layer(p, [&](double, double y) { return paint{gradient(sky, y / horizon), 1}; });
    // The glows and the sun come before the clouds, so that the clouds can veil them.
    glow(p, 540, 316, 140, colour{255, 170, 120}, 0.35);
    glow(p, 540, 316, 48, colour{255, 220, 170}, 0.6);
    disc(p, 540, 316, 24, colour{255, 246, 222}, 1);
    // Long clouds lit from below.
    layer(p, 0, 30, screen_w, 270, [&](double x, double y) {
        // Stretching the noise to 300 across and 22 down turns its blobs into long flat streaks.
        double n = fbm(x / 300.0, y / 22.0, 5, 11);
        // Fades the clouds in from y 30 to 90 and out from 200 to 270, inside the box so that its
        // borders do not show.
        double band = smoothstep(30, 90, y) * (1 - smoothstep(200, 270, y));
        colour lit = mix(colour{120, 90, 150}, colour{255, 196, 170}, clamp01((y - 40) / 200));
        return paint{lit, 0.75 * band * smoothstep(0.52, 0.72, n)};
    });
    // The far hills, then the cape with its lighthouse and the town, in haze.
    silhouette(p, [](double x) { return 300 - 22 * fbm(x / 180.0, 0.5, 3, 21) - 10 * std::sin(x / 130); }, horizon,
               colour{150, 112, 150}, 0.7);
    // Two parabolas that meet at the cape's top, y 258 at x 96, where the tower stands. The right
    // one falls by 0.0019 * 200 * 200 = 76 and so reaches the horizon at x 296.
    silhouette(p, [](double x) { return x < 96 ? 258 + 0.0008 * (96 - x) * (96 - x) : 258 + 0.0019 * (x - 96) * (x - 96); }, horizon,
               colour{104, 82, 124}, 1);
    polygon(p, {{104, 258}, {117, 258}, {114.5, 196}, {106.5, 196}}, colour{196, 170, 190}, 1);
    rect(p, 104, 188, 117, 197, colour{70, 56, 90}, 1);
    polygon(p, {{103, 189}, {118, 189}, {110.5, 178}}, colour{70, 56, 90}, 1);
    std::vector<double> town = skyline(screen_w, horizon, 360, 800, 8, 30, 5);
    // Raises a spire over twelve columns of the skyline: 64 above the horizon plus a roof from 1.5
    // at its sides to 16.5 in the middle.
    for (int c = 600; c < 612; c++) town[size_t(c)] = std::min(town[size_t(c)], horizon - 64.0 - (6 - std::fabs(c - 605.5)) * 3);
    silhouette(p, [&](double x) { return column_top(town, x); }, horizon, colour{86, 68, 108}, 1);
    random_source windows(9);
    for (int i = 0; i < 22; i++) {
        double x = windows.range(380, 790), y = windows.range(horizon - 20, horizon - 6);
        // A window is kept only when it lies at least 3 pixels under the roof line, so none hangs
        // in the sky. Both draws are taken before the test, which keeps the sequence independent
        // of it.
        if (y > column_top(town, x) + 3) rect(p, x, y, x + 2, y + 2, colour{255, 200, 130}, 0.8);
    }
    water(p, horizon, colour{70, 70, 120}, 0.18, 0.82, 31);
    glitter(p, 540, horizon, 50, colour{255, 220, 170}, 0.75, 41);
    // Mist lying on the river.
    layer(p, 0, 240, screen_w, 460, [&](double x, double y) {
        double n = fbm(x / 160.0, y / 18.0, 4, 51);
        // Densest at y 338, just under the horizon at 334, so that it hides the hard line between
        // shore and water.
        double band = std::exp(-(y - 338) * (y - 338) / (2 * 34.0 * 34.0));
        return paint{colour{255, 226, 222}, 0.55 * band * smoothstep(0.35, 0.8, n)};
    });
    // A moored boat with the dawn on its rim, and the landing's planks.
    polygon(p, {{330, 492}, {520, 492}, {500, 516}, {470, 526}, {370, 526}, {346, 514}}, colour{46, 34, 52}, 1);
    polygon(p, {{330, 492}, {520, 492}, {518, 495}, {332, 495}}, colour{255, 190, 150}, 0.7);
    // The posts go in first, each 34 further right and 4 lower; the deck drawn next covers their
    // upper ends.
    for (int i = 0; i < 5; i++)
        rect(p, 640 + i * 34, 440 + i * 4, 648 + i * 34, 600, colour{40, 28, 40}, 1);
    polygon(p, {{600, 470}, {800, 446}, {800, 494}, {560, 512}}, colour{74, 52, 60}, 1);
    for (int i = 1; i < 9; i++) {
        // The same t runs along the deck's far and near edges, so the seams fan out with its
        // perspective.
        double t = i / 9.0;
        polygon(p, {{600 + t * 200, 470 - t * 24}, {602 + t * 200, 470 - t * 24},
                    {562 + t * 238, 512 - t * 18}, {560 + t * 238, 512 - t * 18}},
                colour{40, 28, 36}, 0.8);
    }
    polygon(p, {{600, 470}, {800, 446}, {800, 449}, {600, 473}}, colour{255, 196, 160}, 0.5);
    // The finishing pair used by all the backgrounds: darken the corners, then add grain, which
    // stays equally strong everywhere because the vignette does not scale it.
    vignette(p, 0.35);
    grain(p, 5, 61);
    write_jpeg("bg_river.jpg", p);
}

void lighthouse(picture& p, double x, double base, double height, colour body, colour band, colour lamp,
                double lamp_alpha)
{
    // All widths follow from the height, so one shape serves both pictures: a height of 190 gives
    // half widths of 20.9 at the foot and 14.25 at the top.
    double top = base - height, half_base = height * 0.11, half_top = height * 0.075;
    polygon(p, {{x - half_base, base}, {x + half_base, base}, {x + half_top, top}, {x - half_top, top}}, body, 1);
    for (int i = 0; i < 2; i++) {
        // The two bands begin at 25 and 55 percent of the way down and are 12 percent of the
        // height tall.
        double y0 = top + height * (0.25 + 0.3 * i), y1 = y0 + height * 0.12;
        // The tower's half width at the band's upper and lower edge, so that the bands follow its
        // taper.
        double w0 = half_top + (half_base - half_top) * (y0 - top) / height;
        double w1 = half_top + (half_base - half_top) * (y1 - top) / height;
        polygon(p, {{x - w0, y0}, {x + w0, y0}, {x + w1, y1}, {x - w1, y1}}, band, 1);
    }
    rect(p, x - half_top * 1.5, top - 3, x + half_top * 1.5, top + 1, colour{40, 40, 48}, 1);
    // The lamp room stands between 3 pixels and 12 percent of the height above the tower's top;
    // the night scene places its beam and glows to match.
    rect(p, x - half_top * 0.8, top - height * 0.12, x + half_top * 0.8, top - 3, lamp, lamp_alpha);
    polygon(p, {{x - half_top * 1.1, top - height * 0.12}, {x + half_top * 1.1, top - height * 0.12},
                {x, top - height * 0.2}},
            colour{44, 40, 50}, 1);
}

// The lighthouse on the cape on a fair afternoon, the sea beyond.
void cape_in_afternoon()
{
    picture p(screen_w, screen_h, colour{0, 0, 0}, 1);
    const int horizon = 300;
    std::vector<gradient_stop> sky = {{0.0, {58, 112, 190}}, {0.6, {120, 172, 222}}, {1.0, {206, 226, 240}}};
    layer(p, [&](double, double y) { return paint{gradient(sky, y / horizon), 1}; });
    layer(p, 0, 0, screen_w, horizon, [&](double x, double y) {
        double n = fbm(x / 170.0, y / 70.0, 5, 71);
        double shade = fbm(x / 90.0, y / 40.0 + 3, 3, 72);
        // shade greys the clouds only where n is high, in their thick parts, so thin edges stay
        // white. Their strength drops by up to 70 percent towards the horizon.
        return paint{mix(colour{255, 255, 255}, colour{190, 200, 222}, shade * smoothstep(0.5, 0.9, n)),
                     smoothstep(0.5, 0.68, n) * (1 - smoothstep(150, 300, y) * 0.7)};
    });
    layer(p, 0, horizon, screen_w, screen_h, [&](double x, double y) {
        double d = (y - horizon) / (screen_h - horizon);
        colour sea = mix(colour{70, 120, 170}, colour{30, 70, 120}, d);
        // The row divisor grows from 2 at the horizon to 12 at the bottom, which makes distant
        // waves thin and near ones broad.
        double n = fbm(x / 60.0, (y - horizon) / (2 + 10 * d), 3, 73);
        return paint{sea * (0.9 + 0.25 * smoothstep(0.6, 0.85, n)), 1};
    });
    glitter(p, 180, horizon, 90, colour{255, 250, 230}, 0.35, 74);
    // The cape: a grassy slope rising to the right with a path.
    auto ground = [](double x) { return 560 - 0.42 * x + 18 * std::sin(x / 70) + 12 * fbm(x / 50.0, 1, 3, 75); };
    // ground is shared by the grass, the path, the flowers and the foot of the buildings; change
    // the slope there and they all move together.
    layer(p, [&](double x, double y) {
        double t = ground(x);
        // Leaves the sky untouched and spares the noise calls above the slope.
        if (y < t - 1) return paint{{0, 0, 0}, 0};
        double n = fbm(x / 14.0, y / 9.0, 4, 76);
        double depth = clamp01((y - t) / 200);
        colour grass = mix(colour{120, 170, 80}, colour{60, 110, 50}, depth);
        return paint{grass * (0.8 + 0.35 * n), clamp01(y - t + 0.5)};
    });
    layer(p, [&](double x, double y) {
        double centre = 340 + 0.6 * (600 - y) + 30 * std::sin(y / 40);
        // The half width grows from 6 at y 300 to 42 at the bottom, and the centre swings with a
        // sine, so the path seems to wind away.
        double width = 6 + (y - 300) * 0.12;
        double d = std::fabs(x - centre) - width;
        // Keeps the path 4 pixels below the edge of the grass, so it cannot stick out into the
        // sky.
        if (y < ground(x) + 4) return paint{{0, 0, 0}, 0};
        return paint{colour{222, 204, 160} * (0.85 + 0.2 * fbm(x / 6.0, y / 6.0, 2, 77)), coverage(d)};
    });
    random_source flowers(78);
    for (int i = 0; i < 260; i++) {
        double x = flowers.range(0, screen_w), y = flowers.range(300, screen_h);
        // Positions above the slope are passed over, and the colour draw is made only for flowers
        // that stay. Fewer than 260 are therefore drawn.
        if (y < ground(x) + 6) continue;
        colour c = flowers.uniform() < 0.5 ? colour{255, 255, 240} : colour{255, 220, 90};
        // Flowers grow from 1.2 to 2.4 pixels in radius towards the viewer.
        disc(p, x, y, 1.2 + 1.2 * (y - 300) / 300, c, 0.9);
    }
    double base = ground(600);
    // The foot is sunk 6 pixels into the slope, so that no gap opens under the tower where the
    // ground falls away.
    lighthouse(p, 600, base + 6, 190, colour{246, 244, 236}, colour{200, 60, 50}, colour{255, 236, 170}, 0.9);
    rect(p, 622, base - 26, 668, base + 8, colour{236, 230, 220}, 1);
    polygon(p, {{618, base - 26}, {672, base - 26}, {645, base - 44}}, colour{170, 70, 60}, 1);
    rect(p, 640, base - 14, 650, base + 8, colour{90, 70, 60}, 1);
    // Shade on the tower's right side.
    polygon(p, {{600, base + 6}, {600 + 190 * 0.11, base + 6}, {600 + 190 * 0.075, base + 6 - 190}, {600, base - 184}},
            colour{120, 120, 140}, 0.25);
    vignette(p, 0.25);
    grain(p, 4, 79);
    write_jpeg("bg_cape_.jpg", p);
}

// The lighthouse lit again at night: the beam sweeps over a starry sky.
void lighthouse_at_night()
{
    picture p(screen_w, screen_h, colour{0, 0, 0}, 1);
    const int horizon = 380;
    std::vector<gradient_stop> sky = {{0.0, {6, 10, 30}}, {0.6, {20, 30, 70}}, {1.0, {60, 60, 110}}};
    layer(p, [&](double, double y) { return paint{gradient(sky, y / horizon), 1}; });
    // Stars come before the clouds and the beams, which then lie over them.
    stars(p, 700, horizon, 81);
    layer(p, 0, 0, screen_w, horizon, [&](double x, double y) {
        double n = fbm(x / 240.0 + 4, y / 50.0, 5, 82);
        return paint{colour{50, 60, 100}, 0.5 * smoothstep(0.55, 0.8, n)};
    });
    // The beams: two soft cones from the lamp.
    const double lx = 250, ly = 84; // the lamp room at the top of the tower
    // Angles are in radians with y pointing down: 0.09 aims right and slightly downwards, 3.05
    // left and slightly downwards. The second beam is shorter and fainter.
    for (auto [angle, length, strength] : {std::tuple{0.09, 700.0, 0.34}, std::tuple{3.05, 260.0, 0.16}}) {
        for (int y = 0; y < screen_h; y++)
            for (int x = 0; x < screen_w; x++) {
                double dx = x - lx, dy = y - ly;
                // along and across are the pixel's coordinates in axes turned to the beam; pixels
                // behind the lamp have a negative along and are skipped.
                double along = dx * std::cos(angle) + dy * std::sin(angle);
                if (along <= 0) continue;
                double across = -dx * std::sin(angle) + dy * std::cos(angle);
                // The beam's half width grows by 0.16 for each pixel of distance: 6 at the lamp,
                // 22 at 100 pixels.
                double spread = 6 + along * 0.16;
                double k = std::exp(-across * across / (2 * spread * spread)) * std::exp(-along / length);
                p.add(x, y, colour{255, 236, 180} * (strength * k));
            }
    }
    // Comes after the beams, so the water also mirrors their light, and before the cliff, which
    // covers part of it.
    water(p, horizon, colour{10, 16, 40}, 0.3, 0.6, 83);
    glitter(p, 560, horizon, 120, colour{255, 230, 170}, 0.3, 84);
    auto cliff = [](double x) {
        // 1e9 stands for no land here, far below the picture.
        if (x >= 520) return 1e9;
        if (x >= 420) return 380 + (x - 420) * 2.4; // the cliff's foot in the water
        // The comparison counts as 0 or 1, so the cliff top is level up to x 230 and bends down
        // only to the right of it.
        return 240 + 0.004 * (x - 230) * (x - 230) * (x > 230) + 8 * fbm(x / 40.0, 2, 3, 85);
    };
    layer(p, [&](double x, double y) {
        double t = cliff(x);
        if (y < t - 1) return paint{{0, 0, 0}, 0};
        double n = fbm(x / 30.0, y / 12.0, 4, 87);
        colour c = mix(colour{26, 28, 48}, colour{10, 12, 24}, clamp01((y - t) / 40)) * (0.8 + 0.4 * n);
        return paint{c, clamp01(y - t + 0.5)};
    });
    random_source lights(88);
    for (int i = 0; i < 26; i++) {
        // The lamps sit 1 to 4 pixels above the waterline, along the far shore right of the cliff.
        double x = lights.range(470, 790), y = horizon - lights.range(1, 4);
        glow(p, x, y, 1.2, colour{255, 200, 130}, 0.8);
    }
    // These numbers belong to lx and ly: 244 - 150 puts the tower's top at y 94 and the lamp room
    // between 76 and 91, with ly = 84 in its middle. Move them together.
    lighthouse(p, lx, 244, 150, colour{28, 30, 46}, colour{36, 30, 46}, colour{255, 244, 200}, 1);
    // The glows follow the tower, so that the lamp's light spills over its dark body.
    glow(p, lx, ly, 26, colour{255, 220, 150}, 1.1);
    glow(p, lx, ly, 8, colour{255, 250, 230}, 1.6);
    vignette(p, 0.3);
    grain(p, 4, 86);
    write_jpeg("bg_light.jpg", p);
}

// The ferry landing at dusk: the sun going down over the river, the jetty,
// its lantern, the boat tied up for the night.
void ferry_landing_at_dusk()
{
    picture p(screen_w, screen_h, colour{0, 0, 0}, 1);
    const int horizon = 318;
    std::vector<gradient_stop> sky = {{0.0, {40, 34, 90}},    {0.35, {120, 60, 120}}, {0.65, {222, 100, 90}},
                                      {0.85, {250, 160, 80}}, {1.0, {255, 210, 120}}};
    layer(p, [&](double, double y) { return paint{gradient(sky, y / horizon), 1}; });
    layer(p, 0, 20, screen_w, 280, [&](double x, double y) {
        double n = fbm(x / 260.0, y / 30.0, 5, 91);
        colour lit = mix(colour{90, 50, 100}, colour{255, 150, 110}, clamp01((y - 40) / 220));
        return paint{lit, 0.8 * smoothstep(0.5, 0.7, n) * smoothstep(20, 80, y)};
    });
    glow(p, 300, 290, 160, colour{255, 140, 70}, 0.45);
    glow(p, 300, 290, 50, colour{255, 200, 120}, 0.7);
    disc(p, 300, 290, 24, colour{255, 236, 190}, 1);
    // The smoothstep term lifts the far bank by 10 pixels between x 520 and 640.
    silhouette(p, [](double x) { return 304 - 16 * fbm(x / 120.0, 3, 3, 92) - 10 * smoothstep(520, 640, x); }, horizon,
               colour{60, 30, 66}, 1);
    water(p, horizon, colour{60, 30, 70}, 0.2, 0.8, 93);
    glitter(p, 300, horizon, 60, colour{255, 190, 110}, 0.8, 94);
    // The jetty, seen from the bank, running out to the left.
    colour wood{38, 22, 34};
    polygon(p, {{0, 430}, {430, 404}, {430, 414}, {0, 462}}, wood, 1);
    for (int i = 0; i < 7; i++) {
        // Each post starts 3.7 pixels higher than the last, following the slope of the deck; their
        // feet also rise, by 30 each, as the jetty runs away from the viewer.
        double x = 20 + i * 66, y = 430 - i * 3.7;
        rect(p, x, y - 24, x + 9, 600 - i * 30, wood, 1);
        rect(p, x, y - 24, x + 9, y - 21, colour{255, 170, 110}, 0.5);
    }
    polygon(p, {{0, 430}, {430, 404}, {430, 406}, {0, 433}}, colour{255, 170, 110}, 0.55);
    // The lantern on its post.
    rect(p, 404, 300, 410, 410, wood, 1);
    rect(p, 398, 292, 416, 304, colour{255, 210, 130}, 1, 2);
    glow(p, 407, 298, 22, colour{255, 190, 100}, 1.0);
    glow(p, 407, 298, 6, colour{255, 240, 200}, 1.4);
    // The boat tied up by the jetty.
    polygon(p, {{470, 450}, {680, 444}, {660, 470}, {630, 480}, {510, 482}, {484, 468}}, colour{30, 16, 28}, 1);
    polygon(p, {{470, 450}, {680, 444}, {679, 447}, {472, 453}}, colour{255, 160, 100}, 0.6);
    layer(p, 420, 404, 480, 456, [&](double x, double y) {
        // The mooring line is a parabola from (420, 410) down to (480, 450), ending at the bow.
        // Its thickness is measured straight up and down, about 1.2 pixels.
        double t = (x - 420) / 60, cy = 410 + 40 * t * t;
        return paint{colour{90, 70, 60}, coverage(std::fabs(y - cy) - 0.6)};
    });
    // Reeds in the front.
    random_source reeds(95);
    for (int i = 0; i < 60; i++) {
        // Three draws for each reed, in this order: place, height and the sideways lean of its
        // tip.
        double x = 560 + reeds.range(0, 240), h = reeds.range(60, 170), lean = reeds.range(-14, 14);
        polygon(p, {{x, 600}, {x + 3, 600}, {x + lean + 1.5, 600 - h}}, colour{20, 12, 22}, 1);
    }
    vignette(p, 0.35);
    grain(p, 5, 96);
    write_jpeg("bg_ferry.jpg", p);
}

// A night street of the town: houses on both sides running towards the
// harbour, lamps and lit windows, the wet stones reflecting them.
void night_street()
{
    picture p(screen_w, screen_h, colour{0, 0, 0}, 1);
    // The vanishing point: the house fronts, the road and the lamps all run towards it.
    const double vx = 430, vy = 300;
    std::vector<gradient_stop> sky = {{0.0, {4, 8, 24}}, {1.0, {30, 36, 70}}};
    layer(p, [&](double, double y) { return paint{gradient(sky, y / 320), 1}; });
    stars(p, 260, 240, 101);
    disc(p, 640, 70, 16, colour{240, 236, 210}, 1);
    // A second disc in a dark sky colour, shifted up and to the right, cuts the full moon to a
    // crescent.
    disc(p, 646, 65, 15, colour{12, 16, 38}, 1);
    glow(p, 636, 72, 30, colour{120, 130, 170}, 0.25);
    // The road: wet cobbles under the lamps.
    layer(p, 0, int(vy), screen_w, screen_h, [&](double x, double y) {
        double depth = (y - vy) / (screen_h - vy);
        // Distance as the inverse of depth on the screen, so stone rows crowd together towards the
        // horizon. The lower limit of 0.02 caps z at 50.
        double z = 1 / std::max(depth, 0.02);
        // Dividing by the rows below the vanishing point makes the stones' columns converge on it.
        double lateral = (x - vx) / std::max(y - vy, 1.0);
        double stones = fbm(lateral * 9, z * 4, 2, 102);
        double seam = smoothstep(0.08, 0.0, std::fabs(std::fmod(z * 4, 1.0) - 0.5) - 0.42);
        colour c = mix(colour{22, 22, 34}, colour{44, 42, 56}, stones) * (1 - 0.4 * seam);
        return paint{c, 1};
    });
    // House fronts on both sides, in perspective: u runs along the street, v up the wall.
    auto facade = [&](bool left) {
        double edge_x = left ? 0 : screen_w;
        double near_top = 20, near_bottom = 600;
        layer(p, [&](double x, double y) {
            // Each front stops 28 pixels short of the vanishing point, leaving an opening at the
            // end of the street.
            if (left ? x > vx - 28 : x < vx + 28) return paint{{0, 0, 0}, 0};
            double t = (x - edge_x) / (vx - edge_x);            // 0 at the near edge, 1 at the far end
            // The wall's upper edge runs from y 20 at the picture's side to 270 at the vanishing
            // point, its foot from 600 to 308.
            double top = near_top + (vy - 30 - near_top) * t;
            double bottom = near_bottom + (vy + 8 - near_bottom) * t;
            if (y < top - 1 || y > bottom) return paint{{0, 0, 0}, 0};
            // Equal steps in z are equal lengths of street, so far houses come out narrower. The
            // factor 0.93 keeps the divisor above zero: z runs from 1 to at most 14.3.
            double z = 1 / (1 - t * 0.93);                      // distance along the street
            double v = (bottom - y) / (bottom - top);          // height up the wall
            // The whole part numbers the house and the fraction in_house is the place along its
            // front from 0 to 1. The number and the side key the lattice, so all the pixels of one
            // house agree on its height and colour.
            int house = int(std::floor(z * 1.6));
            double in_house = z * 1.6 - house;
            // Houses reach between 82 and 100 percent of the wall height; the pixels above the
            // chosen height stay clear and show the sky.
            double house_height = 0.82 + 0.18 * lattice(house, left, 103);
            if (v > house_height) return paint{{0, 0, 0}, 0};
            colour wall = mix(colour{40, 34, 44}, colour{58, 46, 48}, lattice(house, left, 104));
            double shade = 0.75 + 0.25 * fbm(in_house * 6, v * 10, 2, 105);
            colour c = wall * shade;
            // Windows: two storeys of two, lit or dark.
            for (int floor = 0; floor < 2; floor++)
                for (int col = 0; col < 2; col++) {
                    // Windows span 0.2 to 0.38 and 0.6 to 0.78 along the front, and 0.32 to 0.48
                    // and 0.64 to 0.8 up the wall. These are fractions of the house, so they
                    // shrink with distance by themselves.
                    double u0 = 0.2 + col * 0.4, v0 = 0.32 + floor * 0.32;
                    if (std::fabs(in_house - u0 - 0.09) < 0.09 && std::fabs(v - v0 - 0.08) < 0.08) {
                        // house * 4 + floor * 2 + col gives each window its own number, so it is
                        // lit or dark as a whole; about 55 percent are lit.
                        bool lit = lattice(house * 4 + floor * 2 + col, left, 106) < 0.55;
                        c = lit ? colour{255, 196, 110} * (0.8 + 0.2 * v) : colour{20, 22, 36};
                    }
                }
            if (in_house < 0.03) c = c * 0.5;
            // The gap to the roof is measured in wall fractions and turned back into pixels here,
            // so the roof edge is one pixel soft at any distance.
            double roof_edge = clamp01((house_height - v) * (bottom - top) + 0.5);
            return paint{c * (1 - 0.55 * t), clamp01(y - top + 1) * roof_edge};
        });
    };
    facade(true);
    facade(false);
    // Street lamps on both sides, with their light on the stones.
    for (int i = 0; i < 4; i++)
        for (int side = 0; side < 2; side++) {
            double t = 0.22 + i * 0.2, edge_x = side ? screen_w : 0;
            // Starts at the picture's side, moves towards the vanishing point with t, and is set
            // into the street by 30 pixels that shrink in the same way.
            double x = edge_x + (vx - edge_x) * t + (side ? -30 : 30) * (1 - t);
            double foot = 590 + (vy + 10 - 590) * t, height = 250 * (1 - t * 0.9);
            double width = std::max(1.5, 5 * (1 - t));
            rect(p, x - width / 2, foot - height, x + width / 2, foot, colour{16, 16, 24}, 1);
            glow(p, x, foot - height, 40 * (1 - t * 0.8), colour{255, 190, 110}, 0.7);
            glow(p, x, foot - height, 6 * (1 - t * 0.7), colour{255, 240, 210}, 1.6);
            // The reflection on wet stones: a vertical streak from the lamp's foot to the bottom,
            // strongest at the foot and roughly halved 20 rows further down.
            for (int y = int(foot); y < screen_h; y++) {
                double reach = (y - foot) + 1;
                for (int dx = -16; dx <= 16; dx++)
                    p.add(int(x) + dx, y, colour{255, 170, 90} * (0.5 * std::exp(-dx * dx / 40.0) / (1 + reach * 0.05)));
            }
        }
    glow(p, vx, vy, 60, colour{255, 170, 100}, 0.25);
    vignette(p, 0.4);
    grain(p, 5, 107);
    write_jpeg("bg_night.jpg", p);
}

// ---- the text frame and the transition masks -----------------------------------

// A translucent plate behind the text area (columns x 80 to 767, rows y 30 to
// 590), clear all around it.
void text_frame()
{
    picture p(screen_w, screen_h, colour{0, 0, 0}, 0);
    const double x0 = 66, y0 = 16, x1 = 782, y1 = 598;
    // The plate leaves a margin of about 14 pixels round the text on the left and top, and about
    // as much on the right.
    layer(p, [&](double x, double y) {
        double d = box_distance(x, y, x0, y0, x1, y1, 16);
        double t = (y - y0) / (y1 - y0);
        // The falling edges give a rim 4 pixels soft, and the plate's strength grows from 0.46 at
        // the top to 0.54 at the bottom.
        return paint{mix(colour{14, 20, 44}, colour{8, 10, 26}, t), (0.46 + 0.08 * t) * smoothstep(2, -2, d)};
    });
    outline(p, x0 + 6, y0 + 6, x1 - 6, y1 - 6, colour{210, 220, 255}, 0.3, 11);
    // A small diamond on each corner of the outline, which is drawn 6 pixels inside the plate.
    for (auto [cx, cy] : {std::pair{x0 + 6.0, y0 + 6.0}, {x1 - 6, y0 + 6}, {x0 + 6, y1 - 6}, {x1 - 6, y1 - 6}})
        polygon(p, {{cx, cy - 5}, {cx + 5, cy}, {cx, cy + 5}, {cx - 5, cy}}, colour{230, 210, 160}, 0.7);
    write_png("frame_nomal.png", p);
}

// The wipe's band image: black, its alpha falling from columns 100 and up
// (opaque) to columns 50 and below (clear) along a slanted soft edge, so that
// as the wipe slides the band from column 100 down to 1 each strip opens from
// the left.
void wipe_mask()
{
    picture p(150, screen_h, colour{0, 0, 0}, 0);
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) {
            // The edge moves from column 63 in the top row to 87 in the bottom one. With 12
            // columns of softness on each side the ramp stays between 51 and 99.
            double edge = 75 + 12 * (y / double(p.h - 1) - 0.5) * 2;
            // Only alpha is written; the colour stays the black given to the constructor.
            p.at(x, y)[3] = float(255 * smoothstep(edge - 12, edge + 12, x + 0.5));
        }
    write_png("fademask.png", p);
}

// The black curtain: opaque from column 150 on, with a soft, gently waving
// leading edge in columns 0 to 149 (the bands the strip fill lays down).
void black_curtain()
{
    // 960 wide, so that 810 opaque columns follow the soft part, more than one screen width.
    picture p(960, screen_h, colour{0, 0, 0}, 0);
    for (int y = 0; y < p.h; y++) {
        // The two sines keep the edge between 0 and 40. The ramp is 100 wide, so every row is
        // opaque by column 140, inside the 150 columns of the soft part.
        double edge = 20 + 14 * std::sin(y * 0.021) + 6 * std::sin(y * 0.057 + 1);
        for (int x = 0; x < p.w; x++) p.at(x, y)[3] = float(255 * smoothstep(edge, edge + 100, x + 0.5));
    }
    write_png("fill_black.png", p);
}

// ---- interface art ----------------------------------------------------------------

const colour ink_white{236, 240, 255};
const colour ink_gold{236, 214, 160};

// A little lighthouse under a crescent moon, for the empty parts of the panels.
void emblem(picture& p, double x, double y, double scale, double alpha)
{
    // (x, y) is the middle of the tower's foot, and every size scales with scale. The panel or
    // sheet behind must already be drawn, as a glow over clear pixels would be lost.
    glow(p, x, y - 60 * scale, 14 * scale, colour{255, 220, 150}, 0.5 * alpha);
    polygon(p, {{x - 8 * scale, y}, {x + 8 * scale, y}, {x + 5 * scale, y - 52 * scale}, {x - 5 * scale, y - 52 * scale}},
            colour{220, 224, 240}, alpha);
    rect(p, x - 4 * scale, y - 62 * scale, x + 4 * scale, y - 53 * scale, colour{255, 226, 160}, alpha);
    polygon(p, {{x - 6 * scale, y - 62 * scale}, {x + 6 * scale, y - 62 * scale}, {x, y - 70 * scale}},
            colour{220, 224, 240}, alpha);
    // The ground line: one pixel thick, full for 20 units to either side and gone at 60.
    layer(p, int(x - 60 * scale), int(y - 4 * scale), int(x + 60 * scale), int(y + 2 * scale),
          [&](double px, double py) {
              return paint{colour{200, 210, 240}, alpha * coverage(std::fabs(py - y) - 0.5) *
                                                      (1 - smoothstep(20 * scale, 60 * scale, std::fabs(px - x)))};
          });
    layer(p, int(x + 20 * scale), int(y - 100 * scale), int(x + 50 * scale), int(y - 74 * scale),
          [&](double px, double py) {
              // The crescent is one disc less another that is shifted 4 right and 3 up and is a
              // little smaller.
              double in_moon = coverage(std::hypot(px - x - 34 * scale, py - y + 86 * scale) - 9 * scale);
              double bite = coverage(std::hypot(px - x - 38 * scale, py - y + 89 * scale) - 8 * scale);
              return paint{colour{240, 232, 200}, alpha * in_moon * (1 - bite)};
          });
}

// The system menu's side panel: its items' labels stand in the click rectangles
// of the menu; a click right of x 229 closes the menu.
void system_panel()
{
    picture p(300, screen_h, colour{0, 0, 0}, 0);
    layer(p, [&](double x, double y) {
        double t = y / screen_h;
        colour c = mix(colour{16, 22, 50}, colour{8, 10, 28}, t);
        // The panel turns clear between x 206 and 222, so the rest of the picture's 300 columns
        // stays transparent.
        return paint{c, 0.86 * (1 - smoothstep(206, 222, x))};
    });
    layer(p, 212, 20, 214, 580, [&](double, double y) {
        return paint{colour{200, 210, 255}, 0.45 * smoothstep(20, 80, y) * (1 - smoothstep(520, 580, y))};
    });
    text(p, "メニュー", 20, 23, 62, ink_gold);
    layer(p, 23, 74, 190, 75, [](double x, double) { return paint{colour{236, 214, 160}, 0.6 * (1 - x / 200)}; });
    colour fill{60, 76, 130}, edge{170, 186, 240};
    // These rectangles repeat the areas the menu reacts to, so a button moved here no longer
    // matches its click area. label stops the run if a caption outgrows its button.
    button(p, {23, 96, 93, 126}, "ロード", 16, fill, 0.55, edge, ink_white);
    button(p, {23, 140, 93, 161}, "セーブ", 16, fill, 0.55, edge, ink_white);
    button(p, {23, 175, 144, 196}, "履歴を読む", 16, fill, 0.55, edge, ink_white);
    button(p, {23, 209, 155, 240}, "絵だけを見る", 16, fill, 0.55, edge, ink_white);
    emblem(p, 90, 370, 1.0, 0.55);
    layer(p, 23, 400, 190, 401, [](double x, double) { return paint{colour{236, 214, 160}, 0.4 * (1 - x / 200)}; });
    button(p, {23, 415, 85, 442}, "タイトル", 14, fill, 0.55, edge, ink_white);
    button(p, {23, 455, 70, 485}, "終了", 16, fill, 0.55, edge, ink_white);
    text(p, "右側をクリックで", 12, 23, 548, colour{170, 180, 220});
    text(p, "もとの画面に戻ります", 12, 23, 566, colour{170, 180, 220});
    write_png("system_left.png", p);
}

// The yes/no dialog; the question is written at (100, 30) by the game.
void yes_no_dialog()
{
    picture p(530, 150, colour{0, 0, 0}, 0);
    layer(p, [&](double x, double y) {
        // The box is the whole picture, so only the rounded corners are left clear.
        double d = box_distance(x, y, 0, 0, 530, 150, 16);
        return paint{mix(colour{24, 30, 66}, colour{10, 12, 32}, y / 150), 0.9 * coverage(d)};
    });
    outline(p, 4, 4, 526, 146, colour{200, 210, 255}, 0.45, 13);
    // A small lantern beside the question. It is drawn after the plate, since added light needs
    // something opaque under it.
    glow(p, 52, 44, 16, colour{255, 210, 140}, 0.6);
    disc(p, 52, 44, 6, colour{255, 236, 190}, 1);
    layer(p, 74, 74, 456, 75, [](double x, double) {
        return paint{colour{236, 214, 160}, 0.5 * smoothstep(74, 120, x) * (1 - smoothstep(410, 456, x))};
    });
    colour edge{170, 186, 240};
    button(p, {74, 90, 234, 125}, "はい", 20, colour{70, 96, 160}, 0.7, edge, ink_white);
    button(p, {274, 90, 434, 125}, "いいえ", 20, colour{70, 70, 110}, 0.7, edge, ink_white);
    write_png("yes_no_dialog.png", p);
}

// The save or load screen: three slot frames at the click rows, the date's
// place, the thumbnail's place and the back button. The game writes the dates,
// "NO DATA" and "Delete" over it.
void slot_screen(bool save)
{
    picture p(screen_w, screen_h, colour{0, 0, 0}, 1);
    // save changes only colours, words and the file name. Rows, dates and thumbnails use the same
    // numbers, so both screens share one layout.
    colour top = save ? colour{22, 34, 70} : colour{64, 24, 46};
    colour bottom = save ? colour{6, 10, 26} : colour{24, 8, 18};
    colour accent = save ? colour{170, 190, 255} : colour{255, 180, 190};
    layer(p, [&](double x, double y) {
        double n = fbm(x / 120.0, y / 120.0, 4, save ? 111 : 112);
        return paint{mix(top, bottom, y / screen_h) * (0.85 + 0.3 * n), 1};
    });
    emblem(p, 115, 330, 1.4, 0.45);
    text(p, save ? "セーブ" : "ロード", 34, 40, 84, ink_gold);
    text(p, save ? "データを保存します" : "データを読み込みます", 15, 42, 112, colour{210, 214, 235});
    const click_rect rows[3] = {{230, 70, 750, 190}, {230, 230, 750, 350}, {230, 370, 750, 490}};
    // Listed row by row and not computed, because the rows are not evenly placed: they start at
    // 70, 230 and 370, and the dates lie 64, 61 and 69 below.
    const int date_y[3] = {134, 291, 439};
    const int thumb_y[3] = {84, 237, 380};
    for (int i = 0; i < 3; i++) {
        const click_rect& r = rows[i];
        rect(p, r.x1, r.y1, r.x2 + 1, r.y2 + 1, mix(top, colour{255, 255, 255}, 0.12), 0.55, 8);
        outline(p, r.x1, r.y1, r.x2 + 1, r.y2 + 1, accent, 0.55, 8);
        // Adds the digits 1 to 3 to the caption; this works for single digits only.
        std::string name = std::string("データ") + char('1' + i);
        text(p, name, 18, 265, date_y[i] - 14, ink_gold);
        layer(p, 265, date_y[i] - 8, 500, date_y[i] - 7,
              [&](double x, double) { return paint{accent, 0.45 * (1 - smoothstep(300, 500, x))}; });
        // The thumbnail's place, 133 x 100, with a frame around it.
        rect(p, 569, thumb_y[i], 702, thumb_y[i] + 100, colour{4, 6, 14}, 0.75);
        // Three pixels outside the thumbnail's area on every side, so a picture of 133 x 100 put
        // there leaves the frame visible.
        outline(p, 566, thumb_y[i] - 3, 705, thumb_y[i] + 103, accent, 0.7, 2);
        text(p, "NO IMAGE", 11, 610, thumb_y[i] + 55, colour{120, 126, 150});
    }
    text(p, save ? "枠をクリックすると、その枠に保存します。" : "枠をクリックすると、その枠から読み込みます。", 13, 232,
         522, colour{200, 206, 230});
    text(p, "「Delete」で、その枠のデータを消去します。", 13, 232, 542, colour{200, 206, 230});
    button(p, {565, 530, 713, 573}, "戻る", 20, save ? colour{60, 80, 140} : colour{130, 60, 84}, 0.8, accent,
           ink_white);
    write_png(save ? "save_menu.png" : "load_menu.png", p);
}

// The history view's background: a manuscript sheet of sixteen columns and the
// five page buttons along the bottom.
void history_sheet()
{
    picture p(screen_w, screen_h, colour{0, 0, 0}, 1);
    layer(p, [&](double x, double y) {
        double n = fbm(x / 90.0, y / 90.0, 5, 121);
        return paint{mix(colour{20, 24, 44}, colour{10, 12, 26}, y / screen_h) * (0.85 + 0.3 * n), 1};
    });
    rect(p, 70, 4, 784, 576, colour{30, 36, 64}, 0.35, 10);
    outline(p, 70, 4, 784, 576, colour{150, 160, 210}, 0.35, 10);
    // Faint rules between the columns (text columns stand at x 80 + 44k to 107 + 44k).
    for (int k = 0; k < 15; k++) {
        // Halfway between two columns: the first ends at 107 and the second starts at 124, and the
        // rule falls at 115.5, so pixel column 115 is painted.
        double x = 80 + 44 * k + 35.5;
        layer(p, int(x), 12, int(x) + 1, 570, [](double, double) { return paint{colour{150, 160, 210}, 0.16}; });
    }
    // The heading is set upright, one character at a time with 32 pixels between baselines, and
    // without the shadow that text would add.
    text_run(&p, "履", 26, 22, 60, ink_gold, 1);
    text_run(&p, "歴", 26, 22, 92, ink_gold, 1);
    emblem(p, 36, 540, 0.55, 0.5);
    colour fill{60, 76, 130}, edge{170, 186, 240};
    // The two arrow buttons at the ends are only about 20 pixels wide; the bold setting makes
    // their small signs readable, and label counts its extra pixel.
    button(p, {236, 570, 254, 593}, "≪", 14, fill, 0.7, edge, ink_white, true);
    button(p, {270, 568, 365, 588}, "← 次へ", 14, fill, 0.7, edge, ink_white);
    button(p, {385, 568, 441, 591}, "前へ →", 13, fill, 0.7, edge, ink_white);
    button(p, {462, 572, 483, 595}, "≫", 14, fill, 0.7, edge, ink_white, true);
    button(p, {532, 568, 620, 595}, "閉じる", 16, colour{90, 70, 110}, 0.7, edge, ink_white);
    text(p, "5ページ", 10, 170, 586, colour{160, 170, 210});
    text(p, "5ページ", 10, 490, 588, colour{160, 170, 210});
    write_jpeg("history.jpg", p);
}

// ---- sound ----------------------------------------------------------------------

constexpr int sample_rate = 44100;

// A stereo take; a looping one wraps every note's tail round to its start, so
// that its end runs into its beginning without a seam.
struct take {
    // Both sides have the same length; size() reads only the left one.
    std::vector<float> left, right;
    bool loop = false;
    explicit take(double seconds, bool looping = false)
        : left(size_t(seconds * sample_rate)), right(size_t(seconds * sample_rate)), loop(looping)
    {
    }
    size_t size() const { return left.size(); }
    void add(long i, double l, double r)
    {
        // Signed arithmetic, so that a position before the start stays negative until it is
        // handled below.
        long n = long(size());
        // The second modulo brings negative positions into range as well: with n = 100, i = -1
        // gives 99 and i = 103 gives 3. A one-shot take drops such samples instead.
        if (loop) i = ((i % n) + n) % n;
        if (i < 0 || i >= n) return;
        // Notes are summed without a limit and may pass 1; normalise sets the level once
        // everything is mixed.
        left[size_t(i)] += float(l);
        right[size_t(i)] += float(r);
    }
};

// Equal temperament with note 69 at 440 Hz: 12 steps double it, so 81 is 880 Hz and 57 is 220 Hz.
double note_hz(double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12); }

enum class voice { flute, music_box, harp, pad, bass };

// One cycle of the pad's soft, string-like wave (six harmonics), looked up by
// the phase in cycles.
double pad_wave(double cycles)
{
    constexpr int size = 4096;
    static std::vector<double> table;
    // Built on the first call and kept. The extra last entry repeats the start of the cycle, so
    // that interpolation from entry 4095 has a neighbour to read.
    if (table.empty()) {
        table.resize(size + 1);
        for (int i = 0; i <= size; i++)
            for (int k = 1; k <= 6; k++) table[size_t(i)] += std::sin(2 * pi * k * i / size) / (k * k * 0.8 + 0.2);
    }
    // Keeps only the fraction of the phase, so callers can pass a count of cycles that grows
    // without end.
    double f = (cycles - std::floor(cycles)) * size;
    int i = int(f);
    return table[size_t(i)] + (table[size_t(i) + 1] - table[size_t(i)]) * (f - i);
}

// One note of a voice: start and length in seconds, loudness and place
// (-1 left to 1 right).
void play(take& t, voice v, double start, double length, double midi, double loud, double pan)
{
    double hz = note_hz(midi);
    // Seconds of sound after the note's written length. The plucked voices ring for 2.5 s, so
    // notes overlap freely.
    double tail = v == voice::pad ? 1.2 : v == voice::flute ? 0.25 : v == voice::bass ? 0.6 : 2.5;
    long first = long(start * sample_rate), count = long((length + tail) * sample_rate);
    // Equal-power panning: the squares of the two gains add up to loud * loud, so a note is as
    // strong in the middle (0.707 each) as at one side.
    double gl = loud * std::sqrt(0.5 * (1 - pan)), gr = loud * std::sqrt(0.5 * (1 + pan));
    double ks_state[512] = {};
    int ks_len = 0, ks_pos = 0;
    if (v == voice::harp) {
        // The length of the plucked string's loop is one period in samples: note 54 is 185 Hz and
        // takes 238. The limit keeps it inside ks_state.
        ks_len = std::min(511, int(sample_rate / hz));
        // The seed comes from pitch and start time, so each pluck has its own noise and still
        // repeats from run to run.
        random_source r(uint64_t(midi * 1000 + start * 10));
        for (int i = 0; i < ks_len; i++) ks_state[i] = r.range(-1, 1);
        // Two rounds of averaging neighbours take the harshest highs out of the noise before the
        // string starts to ring.
        for (int pass = 0; pass < 2; pass++)
            for (int i = 0; i < ks_len; i++) ks_state[i] = 0.5 * (ks_state[i] + ks_state[(i + 1) % ks_len]);
    }
    for (long i = 0; i < count; i++) {
        double s = double(i) / sample_rate, y = 0;
        // Full until the written length is over, then an exponential fall that reaches exp(-5),
        // under 1 percent, where the tail is cut. A harder cut would click.
        double release = s < length ? 1 : std::exp(-(s - length) / (tail / 5));
        switch (v) {
        case voice::flute: {
            double vib = 1 + 0.004 * std::sin(2 * pi * 5.2 * s) * smoothstep(0.15, 0.5, s);
            double ph = 2 * pi * hz * s * vib;
            // 70 ms of rise; starting at full strength would click.
            double attack = smoothstep(0, 0.07, s);
            y = (std::sin(ph) + 0.18 * std::sin(2 * ph) + 0.06 * std::sin(3 * ph)) * attack * release;
            // A little breath noise, keyed by the sample and the pitch so that it is repeatable.
            y += 0.02 * (lattice(int(i), int(midi), 7) - 0.5) * attack * release;
            break;
        }
        case voice::music_box: {
            double ph = 2 * pi * hz * s;
            y = std::sin(ph) * std::exp(-s * 2.2);
            // Partials above 18 kHz are left out; close to or past half the sample rate they would
            // fold back as false tones.
            if (hz * 2 < 18000) y += 0.35 * std::sin(2 * ph) * std::exp(-s * 4);
            // 5.4 is not a whole multiple of the base tone, which gives the metallic ring; it also
            // dies away fastest.
            if (hz * 5.4 < 18000) y += 0.12 * std::sin(5.4 * ph) * std::exp(-s * 9);
            y *= smoothstep(0, 0.003, s) * release;
            break;
        }
        case voice::harp: {
            double out = ks_state[ks_pos];
            int next = (ks_pos + 1) % ks_len;
            // A Karplus-Strong string: each sample is replaced by just under the mean of itself
            // and the next, so every round trip loses some highs and about 0.3 percent of its
            // level.
            ks_state[ks_pos] = 0.4985 * (ks_state[ks_pos] + ks_state[next]);
            ks_pos = next;
            y = out * release * 0.8;
            break;
        }
        case voice::pad: {
            double attack = smoothstep(0, 0.6, s);
            // Three copies, 0.3 percent apart in pitch and started at different phases, beat
            // slowly against each other and sound like several strings.
            for (int d = -1; d <= 1; d++) y += pad_wave(hz * (1 + d * 0.003) * s + d * 0.17) * 0.33;
            y *= attack * release * 0.5;
            break;
        }
        case voice::bass: {
            double ph = 2 * pi * hz * s;
            y = (std::sin(ph) + 0.25 * std::sin(2 * ph)) * std::exp(-s * 0.9) * smoothstep(0, 0.01, s) * release;
            break;
        }
        }
        // In a looping take the part past the end lands at the beginning.
        t.add(first + i, y * gl, y * gr);
    }
}

// A small room reverb (four combs, two all-passes) run over the take twice for
// a loop, so that the tail of the end sounds over the beginning.
void reverb(take& t, double wet)
{
    // Delay lengths in samples, all different, so that the echoes do not pile up on one beat.
    const int comb_len[4] = {1557, 1617, 1491, 1422};
    const int pass_len[2] = {556, 441};
    for (int side = 0; side < 2; side++) {
        std::vector<float>& ch = side ? t.right : t.left;
        std::vector<std::vector<double>> combs, passes;
        // The right side's delays are 23 samples longer, which makes the two sides differ and the
        // room sound wide.
        for (int c : comb_len) combs.emplace_back(size_t(c + side * 23), 0.0);
        for (int a : pass_len) passes.emplace_back(size_t(a + side * 23), 0.0);
        size_t pos_c[4] = {}, pos_a[2] = {};
        std::vector<float> out(ch.size());
        int passes_over = t.loop ? 2 : 1;
        // On the second pass the delay lines still hold the end of the take. It overwrites out, so
        // only that pass is heard.
        for (int pass = 0; pass < passes_over; pass++)
            for (size_t i = 0; i < ch.size(); i++) {
                double in = ch[i] * 0.25, sum = 0;
                for (int c = 0; c < 4; c++) {
                    double y = combs[size_t(c)][pos_c[c]];
                    // Feeds 82 percent of the delayed sound back in. The factor must stay below 1,
                    // or the echoes would grow.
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
        // The dry sound is changed only after all passes, so that the second pass does not
        // reverberate its own result.
        for (size_t i = 0; i < ch.size(); i++) ch[i] += float(wet * out[i]);
    }
}

void normalise(take& t, double peak)
{
    // The tiny start value keeps the division defined for a silent take.
    double m = 1e-9;
    for (size_t i = 0; i < t.size(); i++) m = std::max({m, double(std::fabs(t.left[i])), double(std::fabs(t.right[i]))});
    for (size_t i = 0; i < t.size(); i++) {
        // One factor for both sides keeps the stereo balance: with a largest sample of 1.6 and a
        // peak of 0.8, everything is halved.
        t.left[i] = float(t.left[i] * peak / m);
        t.right[i] = float(t.right[i] * peak / m);
    }
}

// Fades the first and last moments of a one-shot sound so it starts and ends in silence.
void fade_ends(take& t, double in_s, double out_s)
{
    // A length of 0 turns that fade off. Looping takes do not go through here, as a fade would
    // leave a dip at the seam. The effects call it before normalise, so that the peak is measured
    // on what remains.
    size_t n = t.size(), a = size_t(in_s * sample_rate), b = size_t(out_s * sample_rate);
    for (size_t i = 0; i < n; i++) {
        double k = std::min(a ? clamp01(double(i) / a) : 1.0, b ? clamp01(double(n - 1 - i) / b) : 1.0);
        t.left[i] = float(t.left[i] * k);
        t.right[i] = float(t.right[i] * k);
    }
}

// Scales by 32767 both ways, so -1 becomes -32767 and the range is symmetric.
int16_t pcm16(float v) { return int16_t(std::lround(std::clamp(double(v), -1.0, 1.0) * 32767)); }

void write_wav(const std::string& name, const take& t, int channels)
{
    std::string path = path_of(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot write " + path);
    uint32_t data = uint32_t(t.size() * size_t(channels) * 2);
    // Writes the low byte first, as WAV requires, whatever the byte order of the machine.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) std::fputc(int(v >> (8 * i) & 0xFF), f); };
    auto u16 = [&](uint32_t v) { for (int i = 0; i < 2; i++) std::fputc(int(v >> (8 * i) & 0xFF), f); };
    std::fputs("RIFF", f);
    // The size that follows this field: 4 bytes of "WAVE", 24 of the format chunk and 8 of the
    // data chunk's header make 36, and the samples come on top.
    u32(36 + data);
    std::fputs("WAVEfmt ", f);
    // A format chunk of 16 bytes, with format 1 for plain PCM.
    u32(16);
    u16(1);
    u16(uint32_t(channels));
    u32(sample_rate);
    // Bytes per second: 44100 * 2 * 2 = 176400 for stereo.
    u32(uint32_t(sample_rate * channels * 2));
    u16(uint32_t(channels * 2));
    u16(16);
    std::fputs("data", f);
    u32(data);
    std::vector<int16_t> samples;
    samples.reserve(t.size() * size_t(channels));
    for (size_t i = 0; i < t.size(); i++) {
        if (channels == 1) {
            // Mono is the mean of the two sides, so it cannot exceed the louder one.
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
    // The output rate equals the input rate, so that LAME does not resample and the take keeps its
    // length in samples.
    lame_set_out_samplerate(gf, sample_rate);
    lame_set_num_channels(gf, channels);
    lame_set_mode(gf, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(gf, kbps);
    lame_set_quality(gf, 5);
    // Makes LAME put a placeholder frame at the head of the stream, which is filled in below. Like
    // the other settings it must come before lame_init_params.
    lame_set_bWriteVbrTag(gf, 1);
    if (lame_init_params(gf) < 0) fail("LAME does not take the settings");
    std::vector<unsigned char> out;
    // LAME's worst case for a call is 1.25 bytes per sample plus 7200; for 8192 samples that is
    // 17440, and twice that is reserved.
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
    // Gets the frames LAME still holds back; without it the end of the take would be missing.
    int got = lame_encode_flush(gf, chunk.data(), int(chunk.size()));
    if (got < 0) fail("LAME cannot finish " + name);
    out.insert(out.end(), chunk.begin(), chunk.begin() + got);
    unsigned char tag[2880];
    // Only valid after the flush, when the total length and the padding are known. LAME returns
    // the needed size when the buffer is too small, so a larger number counts as failure.
    size_t tag_size = lame_get_lametag_frame(gf, tag, sizeof tag);
    if (tag_size == 0 || tag_size > sizeof tag || tag_size > out.size()) fail("LAME gives no info frame");
    // Overwrites the placeholder in place; nothing moves, and the audio frames behind it stay as
    // they are.
    std::memcpy(out.data(), tag, tag_size);
    lame_close(gf);
    std::string path = path_of(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0)
        fail("cannot write " + path);
}

struct note {
    // Start and length in beats, counted from the beginning of the piece, and the pitch as a MIDI
    // number.
    double beat, beats, midi;
};

// "Morning mist": D major, 76 beats a minute, eight bars of four, a flute over
// a harp and a soft pad; loops.
void morning_theme()
{
    const double beat = 60.0 / 76;
    // Exactly 8 bars of 4 beats, about 25.3 s. The length has to match the music, or the loop
    // would stumble at its seam.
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
    // Sounds only 95 percent of each length, which leaves a short breath between notes.
    for (const note& n : melody) play(t, voice::flute, n.beat * beat, n.beats * beat * 0.95, n.midi, 0.26, 0.1);
    const int chords[8][3] = {{62, 66, 69}, {59, 62, 66}, {55, 59, 62}, {57, 61, 64},
                              {62, 66, 69}, {54, 57, 61}, {55, 59, 62}, {57, 61, 64}};
    const int arpeggio[8] = {0, 1, 2, 1, 0, 2, 1, 2};
    for (int bar = 0; bar < 8; bar++) {
        const int* c = chords[bar];
        // The chord's three notes go left, centre and right.
        for (int k = 0; k < 3; k++) play(t, voice::pad, bar * 4 * beat, 4 * beat, c[k], 0.05, k - 1.0);
        play(t, voice::bass, bar * 4 * beat, 2 * beat, c[0] - 12, 0.22, 0);
        // The second half of odd-numbered bars moves up 7 semitones, a fifth; the others repeat
        // the root.
        play(t, voice::bass, (bar * 4 + 2) * beat, 2 * beat, c[0] - 12 + (bar % 2 ? 7 : 0), 0.16, 0);
        for (int e = 0; e < 8; e++) {
            // The second half of the bar lies an octave higher: in bar 0, e = 5 picks index 2, so
            // 69 + 12 = 81.
            double midi = c[arpeggio[e]] + (e >= 4 ? 12 : 0);
            play(t, voice::harp, (bar * 4 + e * 0.5) * beat, 0.5 * beat, midi, 0.16, e % 2 ? 0.4 : -0.4);
        }
    }
    // Reverb comes before normalise, since it raises the level. No fades are applied, because the
    // take loops.
    reverb(t, 0.35);
    normalise(t, 0.8);
    write_mp3("BGM_0001.mp3", t, 2, 160);
}

// "Lamplight": A minor, a music box in three-four at 62 beats a minute over a
// pad and a slow bass; loops.
void lamplight_theme()
{
    const double beat = 60.0 / 62;
    // 8 bars of 3 beats, about 23.2 s.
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
    // The melody is written an octave lower than it sounds.
    for (const note& n : melody) play(t, voice::music_box, n.beat * beat, n.beats * beat, n.midi + 12, 0.3, -0.15);
    const int chords[8][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62},
                              {57, 60, 64}, {53, 57, 60}, {55, 59, 62}, {52, 56, 59}};
    for (int bar = 0; bar < 8; bar++) {
        const int* c = chords[bar];
        for (int k = 0; k < 3; k++) play(t, voice::pad, bar * 3 * beat, 3 * beat, c[k], 0.06, k - 1.0);
        play(t, voice::bass, bar * 3 * beat, 3 * beat, c[0] - 12, 0.24, 0);
        // e is both the beat and the chord note: beats 2 and 3 of the bar answer the bass with the
        // chord's middle and upper notes, softly on the right.
        for (int e = 1; e < 3; e++) play(t, voice::music_box, (bar * 3 + e) * beat, beat, c[e] + 12, 0.1, 0.4);
    }
    reverb(t, 0.45);
    normalise(t, 0.8);
    write_wav("BGM_0002.wav", t, 2);
}

// A biquad filter (band-pass or low-pass), as the sound effects need.
struct biquad {
    // The coefficients start as a plain pass-through. The last two inputs and outputs survive a
    // call to set, so a filter can be retuned while it sounds.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void set(bool band, double hz, double q)
    {
        // q must be above 0, and hz below half the sample rate. A larger q gives a narrower band.
        // All coefficients are divided by a0, so run needs no division.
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
        // Reads the old history first; shifting it before this line would feed the wrong samples
        // back.
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

double white(random_source& r) { return r.range(-1, 1); }

// Three strokes of the town bell.
void town_bell()
{
    take t(3.9);
    // Each row holds a partial's ratio to 330 Hz, its loudness and its rate of decay. Higher
    // partials die sooner, so the stroke starts bright and ends as a hum.
    const double partials[][3] = {{0.5, 0.5, 0.6}, {1.0, 0.8, 1.0}, {1.19, 0.5, 1.6}, {1.5, 0.35, 2.0},
                                  {2.0, 0.4, 2.4}, {2.52, 0.2, 3.5}, {3.01, 0.15, 4.5}, {4.16, 0.1, 6}};
    for (int stroke = 0; stroke < 3; stroke++) {
        double start = stroke * 0.95;
        long first = long(start * sample_rate);
        // Each stroke rings on to the end of the take, under the strokes that follow.
        for (long i = 0; first + i < long(t.size()); i++) {
            double s = double(i) / sample_rate, y = 0;
            for (auto& p : partials)
                y += p[1] * std::sin(2 * pi * 330 * p[0] * s + p[0]) * std::exp(-s * p[2] * 0.9);
            y *= smoothstep(0, 0.004, s) * 0.3;
            // The middle stroke leans to the right, the other two to the left.
            t.add(first + i, y * (stroke == 1 ? 0.8 : 1), y * (stroke == 1 ? 1 : 0.8));
        }
    }
    reverb(t, 0.4);
    fade_ends(t, 0, 0.4);
    normalise(t, 0.85);
    write_wav("se_bells.wav", t, 2);
}

// Two strokes of an oar in the water: a splash and the drops that follow.
void oar_strokes()
{
    take t(2.6);
    // One source serves both strokes, so the second splash differs from the first.
    random_source r(131);
    for (int stroke = 0; stroke < 2; stroke++) {
        double start = 0.1 + stroke * 1.2;
        // New filters for each stroke, so that it starts from silence.
        biquad band, low;
        band.set(true, 900, 0.8);
        low.set(false, 400, 0.7);
        for (long i = 0; i < long(0.9 * sample_rate); i++) {
            double s = double(i) / sample_rate;
            double env = smoothstep(0, 0.05, s) * std::exp(-s * 5);
            double n = white(r);
            // The same noise feeds both filters: a band around 900 Hz for the splash, and a low
            // thud that dies away faster.
            double y = band.run(n) * env * 0.9 + low.run(n) * std::exp(-s * 9) * 0.8 * smoothstep(0, 0.03, s);
            t.add(long(start * sample_rate) + i, y * 0.9, y);
        }
        for (int d = 0; d < 9; d++) {
            // The drops fall between 0.2 and 0.8 s after the stroke begins.
            double at = start + 0.2 + r.range(0, 0.6), hz = r.range(900, 2200);
            for (long i = 0; i < long(0.06 * sample_rate); i++) {
                double s = double(i) / sample_rate;
                // The pitch climbs as the drop sounds, and exp(-70 s) has brought it down to about
                // 1.5 percent when its 60 ms are over.
                double y = std::sin(2 * pi * hz * (1 + s * 6) * s) * std::exp(-s * 70) * 0.25;
                t.add(long(at * sample_rate) + i, y * (d % 2 ? 1 : 0.6), y * (d % 2 ? 0.6 : 1));
            }
        }
    }
    reverb(t, 0.25);
    fade_ends(t, 0.01, 0.3);
    normalise(t, 0.8);
    write_mp3("se_waves.mp3", t, 2, 128);
}

// The river lapping at the jetty: soft swells of filtered noise.
void river_water()
{
    take t(10);
    random_source r(141);
    // One pair of filters for each side, as their history must not mix.
    biquad low[2], band[2];
    for (int c = 0; c < 2; c++) {
        low[c].set(false, 500, 0.7);
        band[c].set(true, 1400, 1.2);
    }
    for (size_t i = 0; i < t.size(); i++) {
        double s = double(i) / sample_rate;
        // The product of two slow sines moves between -1 and 1, so the swell stays between 0.1 and
        // 1 and does not fall into a plain rhythm.
        double swell = 0.55 + 0.45 * std::sin(2 * pi * 0.31 * s) * std::sin(2 * pi * 0.13 * s + 1);
        // The sixth power leaves only the crests of the sine, as short laps with quiet between
        // them.
        double lap = std::pow(std::max(0.0, std::sin(2 * pi * 0.7 * s + std::sin(s))), 6);
        double y[2];
        for (int c = 0; c < 2; c++) y[c] = low[c].run(white(r)) * swell * 1.2 + band[c].run(white(r)) * lap * 0.5;
        t.add(long(i), y[0], y[1]);
    }
    fade_ends(t, 0.5, 1.0);
    normalise(t, 0.6);
    write_mp3("se_river.mp3", t, 2, 112);
}

// Footsteps on wooden planks.
void footsteps()
{
    take t(2.8);
    random_source r(151);
    for (int step = 0; step < 6; step++) {
        // Up to 20 ms early or late, so that the walk does not sound mechanical.
        double start = 0.05 + step * 0.42 + r.range(-0.02, 0.02);
        biquad band;
        // Each step gets its own scuff colour, and below its own thump pitch, from the same
        // source.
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
    normalise(t, 0.75);
    // Written as mono, so the left and right weights above are averaged and only the level
    // difference between the feet remains.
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
        // Stays between 0 and 1, and drives both the pitch and the loudness of the band.
        double gust = 0.5 + 0.5 * std::sin(2 * pi * 0.17 * s) * std::sin(2 * pi * 0.06 * s + 2);
        // Retuned every 64 samples, about 1.5 ms, which is smooth to the ear and saves a sine and
        // cosine per sample. The centre moves between 380 and 800 Hz, 60 higher on the right. i =
        // 0 sets the filters before their first use.
        if (i % 64 == 0)
            for (int c = 0; c < 2; c++) band[c].set(true, 380 + 420 * gust + c * 60, 3);
        double y[2];
        for (int c = 0; c < 2; c++) y[c] = band[c].run(white(r)) * (0.4 + gust) + low[c].run(white(r)) * 0.5;
        t.add(long(i), y[0], y[1]);
    }
    fade_ends(t, 1.0, 3.0);
    normalise(t, 0.6);
    write_wav("se_wind1.wav", t, 2);
}

// The lamp lit: a rising chime and a shimmer.
void lamp_chime()
{
    take t(3.4);
    const double notes[] = {81, 85, 88, 93, 97};
    // Five rising notes 0.16 s apart, moving from left to right.
    for (int k = 0; k < 5; k++) play(t, voice::music_box, 0.05 + k * 0.16, 1.2, notes[k], 0.3, -0.6 + k * 0.3);
    // The shimmer: the first four notes an octave higher, very soft and almost together, moving
    // back from right to left.
    for (int k = 0; k < 4; k++) play(t, voice::music_box, 1.0 + k * 0.05, 1.5, notes[k] + 12, 0.08, 0.5 - k * 0.3);
    reverb(t, 0.5);
    fade_ends(t, 0, 0.5);
    normalise(t, 0.8);
    write_wav("se_chime.wav", t, 2);
}

} // namespace

int main(int argc, char** argv)
{
    // A wrong call returns 2, while a failure during the work ends with 1 through fail.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_assets OUTPUT_DIR\n");
        return 2;
    }
    out_dir = argv[1];
    std::error_code error;
    // Makes missing parent directories too; a directory that is already there is not an error.
    std::filesystem::create_directories(out_dir, error);
    if (error) fail("cannot make " + out_dir);
    // Before the makers, because the menu screens set text. A missing font thus stops the run
    // before any file is written.
    open_font();

    // Each maker owns its picture or take, seeds its own noise and writes one file, so their order
    // does not affect the result.
    river_at_dawn();
    cape_in_afternoon();
    lighthouse_at_night();
    ferry_landing_at_dusk();
    night_street();
    text_frame();
    wipe_mask();
    black_curtain();
    system_panel();
    yes_no_dialog();
    slot_screen(true);
    slot_screen(false);
    history_sheet();
    morning_theme();
    lamplight_theme();
    town_bell();
    oar_strokes();
    river_water();
    footsteps();
    cape_wind();
    lamp_chime();

    // The face belongs to the library and is released first.
    FT_Done_Face(ft_face);
    FT_Done_FreeType(ft_library);
    FcFini();
    return 0;
}
