// The painter's kit behind every picture of the demo: the numbers and noise
// (a seeded generator, lattice hashes, fractal noise), the drawing on a
// picture (layers, glows, discs, boxes, polygons, silhouettes, water that
// mirrors what stands above it, glitter, stars, vignette, grain, skylines),
// the labels set with FreeType in the IPA Gothic font that fontconfig finds,
// and the writing of a picture as a JPEG (libjpeg) or a PNG (libpng).
#include "assets.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>
#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <cstdio>

// ---- numbers and noise -----------------------------------------------------

double lattice(int x, int y, int seed)
{
    // Casting to 32 bits first makes negative coordinates wrap in a defined way, so the noise also
    // works left of and above the origin. The same x, y and seed give the same value on every run.
    uint64_t h = uint64_t(uint32_t(x)) * 0x8DA6B343u ^ uint64_t(uint32_t(y)) * 0xD8163841u ^
                 uint64_t(uint32_t(seed)) * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Dull;
    h ^= h >> 12;
    h *= 0x297A2D39ull;
    h ^= h >> 15;
    // The low 24 bits over 2^24 give a value from 0 up to, but not including, 1.
    return double(h & 0xFFFFFF) / double(0x1000000);
}

static double value_noise(double x, double y, int seed)
{
    // floor, not a plain cast: the cast would round -0.3 to cell 0 instead of -1 and leave fx
    // negative.
    int xi = int(std::floor(x)), yi = int(std::floor(y));
    double fx = x - xi, fy = y - yi;
    // The weights have zero slope at both ends of a cell, so no creases show along the lattice
    // lines. An fx of 0.25 becomes 0.0625 * 2.5 = 0.156.
    double u = fx * fx * (3 - 2 * fx), v = fy * fy * (3 - 2 * fy);
    double a = lattice(xi, yi, seed), b = lattice(xi + 1, yi, seed);
    double c = lattice(xi, yi + 1, seed), d = lattice(xi + 1, yi + 1, seed);
    return (a + (b - a) * u) * (1 - v) + (c + (d - c) * u) * v;
}

// Fractal noise in 0..1 from a few octaves of value noise.
double fbm(double x, double y, int octaves, int seed)
{
    double sum = 0, amplitude = 0.5, total = 0;
    for (int i = 0; i < octaves; i++) {
        // Each octave takes its own seed, so the layers don't repeat one pattern at different
        // scales.
        sum += amplitude * value_noise(x, y, seed + i * 101);
        total += amplitude;
        x *= 2.03;
        y *= 2.03;
        amplitude *= 0.5;
    }
    // Dividing by the amplitudes used keeps the range for any octave count: three octaves sum to
    // 0.5 + 0.25 + 0.125 = 0.875. At least one octave is needed, or this is 0 / 0.
    return sum / total;
}

// ---- pictures ---------------------------------------------------------------

colour gradient(const std::vector<gradient_stop>& stops, double t)
{
    // The stops must not be empty and must stand in ascending order of their positions. A t
    // outside them takes the colour of the nearest end.
    if (t <= stops.front().at) return stops.front().c;
    for (size_t i = 1; i < stops.size(); i++)
        if (t <= stops[i].at)
            return mix(stops[i - 1].c, stops[i].c, smoothstep(stops[i - 1].at, stops[i].at, t));
    return stops.back().c;
}

// The base of most shapes here: f gives a colour and an opacity for each pixel, and blend lays it
// over what is there. The box may reach past the picture, since it is clipped first; x1 and y1 are
// exclusive, and an empty box draws nothing.
void layer(picture& p, int x0, int y0, int x1, int y1, const std::function<paint(double, double)>& f)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, p.w);
    y1 = std::min(y1, p.h);
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            // f is asked at the pixel's centre, so pixel 10 is sampled at 10.5 and shape edges are
            // given in continuous coordinates.
            paint q = f(x + 0.5, y + 0.5);
            p.blend(x, y, q.c, q.a);
        }
}
void layer(picture& p, const std::function<paint(double, double)>& f) { layer(p, 0, 0, p.w, p.h, f); }

// The signed distance to a rounded box: negative inside, zero on the edge, positive outside. For a
// box from 0 to 10 both ways with r 2, the point (12, 5) has qx 4 and qy -3, which gives 4 + 0 - 2
// = 2, and the centre gives -5. r should not exceed half the shorter side.
double box_distance(double x, double y, double x0, double y0, double x1, double y1, double r)
{
    double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    double qx = std::fabs(x - cx) - ((x1 - x0) / 2 - r), qy = std::fabs(y - cy) - ((y1 - y0) / 2 - r);
    double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

// A glow that adds light: colour c times strength falling off as a Gaussian.
void glow(picture& p, double cx, double cy, double radius, colour c, double strength)
{
    // At 3.5 radii the Gaussian is down to about 0.002 of its peak, so the cut-off square does not
    // show. The loops are not clipped to the picture, so near a border add is called with
    // coordinates outside it.
    int r = int(radius * 3.5);
    for (int y = int(cy) - r; y <= int(cy) + r; y++)
        for (int x = int(cx) - r; x <= int(cx) + r; x++) {
            double d2 = (x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy);
            p.add(x, y, c * (strength * std::exp(-d2 / (2 * radius * radius))));
        }
}

void disc(picture& p, double cx, double cy, double radius, colour c, double a)
{
    // The margin leaves room for the soft edge; the far side gets one pixel more because layer
    // leaves out its upper bounds.
    layer(p, int(cx - radius - 2), int(cy - radius - 2), int(cx + radius + 3), int(cy + radius + 3),
          [&](double x, double y) {
              double d = std::hypot(x - cx, y - cy) - radius;
              return paint{c, a * coverage(d)};
          });
}

// The corners are edges, not pixel indices: to cover the pixels a to b inclusive, pass a and b +
// 1, as button does.
void rect(picture& p, double x0, double y0, double x1, double y1, colour c, double a, double r)
{
    layer(p, int(x0) - 1, int(y0) - 1, int(x1) + 2, int(y1) + 2,
          [&](double x, double y) { return paint{c, a * coverage(box_distance(x, y, x0, y0, x1, y1, r))}; });
}

// The outline of a rounded box, one pixel wide, inside its edge.
void outline(picture& p, double x0, double y0, double x1, double y1, colour c, double a, double r)
{
    layer(p, int(x0) - 1, int(y0) - 1, int(x1) + 2, int(y1) + 2, [&](double x, double y) {
        double d = box_distance(x, y, x0, y0, x1, y1, r);
        // The first factor fades out beyond the edge, the second deeper than one pixel inside it.
        // At d = -0.5, the middle of the line, both get -0.5; at d = -3 the second gets 2, well
        // outside.
        return paint{c, a * coverage(d) * coverage(-d - 1)};
    });
}

// A filled polygon, by sampling each pixel 4 x 4 times.
void polygon(picture& p, const std::vector<std::pair<double, double>>& pts, colour c, double a)
{
    // With no points these bounds stay inverted, the layer is empty and nothing is drawn.
    double minx = 1e9, maxx = -1e9, miny = 1e9, maxy = -1e9;
    for (auto [x, y] : pts) {
        minx = std::min(minx, x);
        maxx = std::max(maxx, x);
        miny = std::min(miny, y);
        maxy = std::max(maxy, y);
    }
    // Even-odd test: each edge crossed to the right of the point flips the answer, so a part that
    // the outline covers twice is left open.
    auto inside = [&](double x, double y) {
        bool in = false;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            auto [xi, yi] = pts[i];
            auto [xj, yj] = pts[j];
            // The first condition counts a vertex shared by two edges just once, and skips level
            // edges, for which yj - yi would be zero.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    };
    layer(p, int(minx) - 1, int(miny) - 1, int(maxx) + 2, int(maxy) + 2, [&](double x, double y) {
        int n = 0;
        // x and y are the pixel's centre, so the samples lie 1/8, 3/8, 5/8 and 7/8 of the way
        // across it. With 12 of 16 inside, the opacity is 0.75 a.
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 4; i++) n += inside(x - 0.5 + (i + 0.5) / 4, y - 0.5 + (j + 0.5) / 4);
        return paint{c, a * n / 16.0};
    });
}

// Everything below the curve top(x) down to bottom, in one colour.
void silhouette(picture& p, const std::function<double(double)>& top, double bottom, colour c, double a)
{
    layer(p, 0, 0, p.w, int(bottom) + 1, [&](double x, double y) {
        double t = top(x);
        // Each clamp is a ramp one pixel long that softens its edge. With the curve at 100.25, the
        // pixel centred on 100.5 gets 0.75 of the opacity.
        return paint{c, a * clamp01(y - t + 0.5) * clamp01(bottom - y + 0.5)};
    });
}

// The water below the horizon mirrors what is drawn above it, broken by ripples.
void water(picture& p, int horizon, colour tint, double tint_amount, double darken, int seed)
{
    // The copy is needed because the loop overwrites the picture as it goes, and near the horizon
    // a ripple can push the sampled row below it, into rows already changed.
    picture above = p;
    for (int y = horizon; y < p.h; y++) {
        double depth = double(y - horizon) / (p.h - horizon);
        for (int x = 0; x < p.w; x++) {
            // The vertical divisor grows from 2 at the horizon towards 8 at the bottom, so ripples
            // look tall near the viewer and thin far away. Taking off 0.5 centres the shift on
            // zero.
            double ripple = fbm(x / 140.0, (y - horizon) / (2.0 + 6 * depth), 3, seed) - 0.5;
            // The row mirrored about the horizon, slightly squeezed. With horizon 300 and height
            // 600, row 400 reads row 300 - 90 - 1 = 209, give or take 8 for the ripple.
            double sy = horizon - (y - horizon) * 0.9 - 1 + ripple * (6 + 30 * depth);
            double sx = x + ripple * 10;
            colour c = mix(above.get(int(sx), int(sy)), above.get(int(sx) + 1, int(sy) - 1), 0.5);
            c = mix(c * darken, tint, tint_amount + depth * 0.15);
            double streak = fbm(x / 220.0, (y - horizon) / (1.2 + 3 * depth), 2, seed + 7);
            // Streaks scale the brightness from 0.9 to 1.15. Only the three colours are written
            // below; the alpha stays as it was.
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
    for (int y = horizon; y < p.h; y++) {
        double depth = double(y - horizon) / (p.h - horizon);
        // The column widens with depth, and the loop runs three widths to each side, where the
        // Gaussian has fallen to about 0.01.
        double width = 6 + spread * depth;
        for (int x = int(cx - width * 3); x < int(cx + width * 3); x++) {
            double across = std::exp(-(x - cx) * (x - cx) / (2 * width * width));
            // Noise below 0.55 gives nothing, so only its peaks light up and the column breaks
            // into separate glints.
            double sparkle = smoothstep(0.55, 0.85, fbm(x / 5.0, y / (1.0 + 2 * depth), 2, seed));
            p.add(x, y, c * (strength * across * sparkle * (1 - 0.5 * depth)));
        }
    }
}

// Each star takes three numbers from the generator in a fixed order, so raising the count adds
// stars without moving the earlier ones. bottom must not be zero.
void stars(picture& p, int count, int bottom, int seed)
{
    random_source r{uint64_t(seed)};
    for (int i = 0; i < count; i++) {
        double x = r.range(0, p.w), y = r.range(0, bottom);
        // Stars dim towards bottom and vanish there.
        double fade = 1 - y / bottom;
        double b = r.uniform();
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
            double dx = (x - p.w / 2.0) / (p.w / 2.0), dy = (y - p.h / 2.0) / (p.h / 2.0);
            // The squared distance is 0 at the centre, about 1 at the middle of a side and 2 at a
            // corner, so the centre keeps its light and the corners lose the full strength.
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
            // The channels share one offset, so the grain changes brightness and not hue. An
            // amount of 2 shifts a value by at most 1; sums outside 0 to 255 are clamped when the
            // file is written.
            double n = (lattice(x, y, seed) - 0.5) * amount;
            float* q = p.at(x, y);
            for (int i = 0; i < 3; i++) q[i] += float(n);
        }
}

// A skyline of houses and towers along a base line: the top y of each column.
std::vector<double> skyline(int width, double base, double x0, double x1, double low, double high, int seed)
{
    // Columns without a house keep 1e9, a top far below the picture, so a silhouette drawn from
    // them stays empty there.
    std::vector<double> top(size_t(width), 1e9);
    random_source r{uint64_t(seed)};
    for (double x = x0; x < x1;) {
        double w = r.range(10, 26), h = r.range(low, high);
        int kind = int(r.uniform() * 3);
        for (int c = int(x); c < int(x + w) && c < width; c++) {
            double roof = 0;
            // A gable: nothing at the walls, highest in the middle. A house 20 wide rises 6 at its
            // ridge.
            if (kind == 1) roof = (w / 2 - std::fabs(c + 0.5 - x - w / 2)) * 0.6;
            // y grows downwards, so the smaller value is the higher roof. Houses may begin left of
            // the picture; their columns below 0 are skipped.
            if (c >= 0) top[size_t(c)] = std::min(top[size_t(c)], base - h - roof);
        }
        x += w + (r.uniform() < 0.2 ? r.range(2, 8) : 0);
    }
    return top;
}

// Looks up a skyline at a pixel centre, so 12.5 reads column 12. Positions past either end take
// the end column; top must not be empty.
double column_top(const std::vector<double>& top, double x)
{
    int c = std::clamp(int(x), 0, int(top.size()) - 1);
    return top[size_t(c)];
}

// ---- labels -------------------------------------------------------------------

static FT_Library ft_library;
// Shared by every label: open_font must run before the first text is measured or drawn, and
// close_font after the last.
static FT_Face ft_face;

// Fontconfig finds the font's file and FreeType loads it. The substitutions complete the pattern
// and have to come before the match.
void open_font()
{
    if (!FcInit()) fail("fontconfig does not start");
    FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic"));
    FcConfigSubstitute(nullptr, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result;
    // Fontconfig returns the closest font it has even when the wanted one is absent, which is why
    // the family name is checked below.
    FcPattern* found = FcFontMatch(nullptr, want, &result);
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    if (!found || FcPatternGetString(found, FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetString(found, FC_FAMILY, 0, &family) != FcResultMatch ||
        std::string(reinterpret_cast<char*>(family)).find("IPA") == std::string::npos)
        fail("the IPA Gothic font is missing: install fonts-ipafont-gothic");
    if (FT_Init_FreeType(&ft_library) || FT_New_Face(ft_library, reinterpret_cast<char*>(file), 0, &ft_face))
        fail(std::string("cannot open the font ") + reinterpret_cast<char*>(file));
    // file points into this pattern's memory, so the pattern may go only after the face is opened
    // and the error text built.
    FcPatternDestroy(found);
    FcPatternDestroy(want);
}

void close_font()
{
    // The face goes before the library that owns it.
    FT_Done_Face(ft_face);
    FT_Done_FreeType(ft_library);
    FcFini();
}

// Turns UTF-8 into code points; the input must be well formed, as the continuation bytes are not
// checked.
static std::vector<uint32_t> code_points(const std::string& utf8)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char b = utf8[i];
        int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The lead byte gives the length and the top bits, and each further byte adds six. For E3
        // 83 A1: 3, then 0xC3, then 0x30E1.
        uint32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (int k = 1; k < n; k++) cp = cp << 6 | (utf8[i + size_t(k)] & 0x3F);
        out.push_back(cp);
        i += size_t(n);
    }
    return out;
}

// Draws (or, with draw unset, only measures) a line of text whose pen starts at
// (x, baseline); returns the box of the pixels it inks.
ink_box text_run(picture* p, const std::string& utf8, int size, int x, int baseline, colour c, double a)
{
    // A width of 0 means the same as the height. The size stays set on the shared face, so each
    // run sets its own.
    FT_Set_Pixel_Sizes(ft_face, 0, FT_UInt(size));
    ink_box box;
    for (uint32_t cp : code_points(utf8)) {
        if (FT_Get_Char_Index(ft_face, cp) == 0) fail("the font has no glyph for U+" + std::to_string(cp));
        if (FT_Load_Char(ft_face, cp, FT_LOAD_RENDER)) fail("cannot render a glyph");
        FT_GlyphSlot g = ft_face->glyph;
        // bitmap_top counts upwards from the baseline, while the picture's y grows downwards,
        // hence the subtraction.
        int gx = x + g->bitmap_left, gy = baseline - g->bitmap_top;
        for (int row = 0; row < int(g->bitmap.rows); row++)
            for (int col = 0; col < int(g->bitmap.width); col++) {
                // Rows are pitch bytes apart, which can differ from the width. Each byte is the
                // glyph's coverage of one pixel, from 0 to 255.
                int v = g->bitmap.buffer[row * g->bitmap.pitch + col];
                // Blank pixels must not widen the box, as label centres by the ink. The box's far
                // sides are inclusive.
                if (v == 0) continue;
                box.x0 = std::min(box.x0, gx + col);
                box.y0 = std::min(box.y0, gy + row);
                box.x1 = std::max(box.x1, gx + col);
                box.y1 = std::max(box.y1, gy + row);
                if (p) p->blend(gx + col, gy + row, c, a * v / 255.0);
            }
        // The advance is in 64ths of a pixel: 1024 moves the pen 16 pixels.
        x += int(g->advance.x >> 6);
    }
    return box;
}

void text(picture& p, const std::string& utf8, int size, int x, int baseline, colour c, double a)
{
    // The shadow goes first, one pixel down and right, so that the text covers it.
    text_run(&p, utf8, size, x + 1, baseline + 1, colour{0, 0, 0}, a * 0.55);
    text_run(&p, utf8, size, x, baseline, c, a);
}

// A label centred in a click rectangle; fails the build when its ink (shadow
// included) would not stand wholly inside the rectangle.
// A bold label is set twice, one pixel apart.
static void label(picture& p, const std::string& utf8, int size, click_rect r, colour c, bool bold = false)
{
    // A dry run at the origin gives the ink's offsets from the pen, which the centring below turns
    // into a pen position.
    ink_box box = text_run(nullptr, utf8, size, 0, 0, c, 1);
    if (bold) box.x1++;
    // Both boxes have inclusive ends, hence the + 1. A rectangle from 23 to 93 has its middle at
    // 58; ink from 1 to 48 has 25, so the pen starts at 33 and the ink covers 34 to 81.
    int x = (r.x1 + r.x2 + 1) / 2 - (box.x0 + box.x1 + 1) / 2;
    int y = (r.y1 + r.y2 + 1) / 2 - (box.y0 + box.y1 + 1) / 2;
    // Keeps one pixel free on each side; the extra + 1 on the right and at the bottom is the
    // shadow's.
    if (x + box.x0 < r.x1 + 1 || x + box.x1 + 1 > r.x2 - 1 || y + box.y0 < r.y1 + 1 || y + box.y1 + 1 > r.y2 - 1)
        fail("the label \"" + utf8 + "\" does not fit its rectangle");
    text(p, utf8, size, x, y, c);
    if (bold) text_run(&p, utf8, size, x + 1, y, c, 1);
}

// A button: a rounded plate exactly over the click rectangle, its label inside.
void button(picture& p, click_rect r, const std::string& caption, int size, colour fill, double fill_alpha,
            colour edge, colour ink, bool bold)
{
    // Click rectangles include their last column and row, so the plate's far edges lie one
    // further.
    double x0 = r.x1, y0 = r.y1, x1 = r.x2 + 1, y1 = r.y2 + 1;
    // Plates under 15 pixels high get a smaller radius, so their corners don't meet: 12 rows give
    // 4.
    double radius = std::min(5.0, (y1 - y0) / 3);
    layer(p, r.x1 - 1, r.y1 - 1, r.x2 + 2, r.y2 + 2, [&](double x, double y) {
        double t = (y - y0) / (y1 - y0);
        return paint{mix(fill * 1.25, fill, t), fill_alpha * coverage(box_distance(x, y, x0, y0, x1, y1, radius))};
    });
    outline(p, x0, y0, x1, y1, edge, 0.8, radius);
    label(p, caption, size, r, ink, bold);
}

// ---- picture files ------------------------------------------------------------

static std::vector<unsigned char> bytes_of(picture& p, bool alpha)
{
    int n = alpha ? 4 : 3;
    // Starts as all zeros, which the skipped pixels below rely on.
    std::vector<unsigned char> out(size_t(p.w) * p.h * size_t(n));
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) {
            float* q = p.at(x, y);
            if (alpha && q[3] < 0.5f) continue; // clear pixels stay transparent black
            // Rounding alone would turn a slow gradient into steps. With a dither from -0.5 to
            // 0.5, a value of 100.3 becomes 101 in about three pixels of ten and 100 in the rest.
            // Alpha gets none, so opaque pixels stay at 255.
            double dither = lattice(x, y, 977) - 0.5;
            for (int i = 0; i < n; i++) {
                double v = q[i] + (i < 3 ? dither : 0);
                // Clamped before the cast, since glows and grain can leave 0 to 255 and the byte
                // would wrap.
                out[(size_t(y) * p.w + x) * size_t(n) + size_t(i)] = (unsigned char)(std::clamp(std::lround(v), 0l, 255l));
            }
        }
    return out;
}

// Alpha is dropped, so this suits pictures that are opaque throughout.
void write_jpeg(const std::string& name, picture& p)
{
    std::vector<unsigned char> rgb = bytes_of(p, false);
    std::string path = path_of(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot write " + path);
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error handler must be in place before the compressor is created, as creating it can
    // already report an error.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = JDIMENSION(p.w);
    info.image_height = JDIMENSION(p.h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; the quality follows,
    // because this call would reset it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    // The library advances next_scanline itself as it takes each row.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &rgb[size_t(info.next_scanline) * p.w * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The last buffered bytes are written on closing, so a full disk may only show up here.
    if (std::fclose(f) != 0) fail("cannot write " + path);
}

void write_png(const std::string& name, picture& p)
{
    std::vector<unsigned char> rgba = bytes_of(p, true);
    std::string path = path_of(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, so it must be set before the calls
    // below that can fail.
    if (setjmp(png_jmpbuf(png))) fail("cannot write " + path);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(p.w), png_uint_32(p.h), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 4);
    // Lets libpng choose a filter for each row, which usually makes the file smaller at the cost
    // of time.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    // Rows lie packed without padding, four bytes a pixel, as bytes_of lays them out.
    for (int y = 0; y < p.h; y++) png_write_row(png, &rgba[size_t(y) * p.w * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) fail("cannot write " + path);
}
