// The per-pixel kernels behind every drawing operation: blending a span of
// source pixels onto a target row, the Gaussian blur and the 2 x 2 average.
// Each kernel has a plain scalar path and a fast SIMD path (SSE2, or AVX2 or
// AVX-512 where the processor has them) that give bit-identical results.
//
// Blending, in exact integer arithmetic (div255 rounds x / 255 to nearest):
//   brightness   c' = div255(c * bright_c) for R, G, B; alpha untouched
//   strength     p = strength clamped to 0..255
//   source alpha sa = the source's alpha when trans = 1 and it has alpha;
//                for a source without alpha drawn with trans = 1, 0 for a
//                pixel whose RGB equals the key colour, else 255; 255 when
//                trans = 0
//   mode 1       a = div255(sa * p)
//                d.c = div255(c' * a + d.c * (255 - a))
//                d.A = a + div255(d.A * (255 - a))          (opaque target: 255)
//   mode 17      q = div255(sa * p); key-coloured pixels count as colour 0
//                d.c = min(255, div255(c' * p) + div255(d.c * (255 - q)))
//                d.A = min(255, div255(sa * p) + div255(d.A * (255 - q)))  (opaque: 255)
//   mode 0       d = c' with alpha sa (opaque target: 255); with trans = 1 a
//                pixel with sa = 0 is skipped
// Any other mode blends as mode 1.
#pragma once
#include <cstdint>
#include <vector>

// x / 255 rounded to nearest, exact for 0..65025.
constexpr uint32_t div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// Everything a span blend needs to know besides the pixels.
struct blend_setup {
    int mode = 1;                   // 0 none, 1 alpha, 17 premultiplied alpha
    int strength = 255;             // 0..255
    int bright_r = 255, bright_g = 255, bright_b = 255; // 0..255
    uint32_t key_colour = 0;        // 0x00RRGGBB
    bool src_has_alpha = false;
    bool trans = false;
    bool dst_has_alpha = false;
};

// Blends count source pixels onto count target pixels (no overlap).
void blend_span(uint32_t* dst, const uint32_t* src, int count, const blend_setup& setup);
// The same for rows rows: row r of src (src + r src_stride) onto row r of dst.
void blend_rows(uint32_t* dst, long dst_stride, const uint32_t* src, long src_stride, int count, int rows,
                const blend_setup& setup);

// True forces every kernel onto its plain scalar path (tests and benchmarks
// compare the two paths with it); false restores the fastest path.
void force_plain_pixels(bool plain);

// Kernel families from narrowest to widest. limit_pixel_path keeps the kernels
// to families no wider than the one given (and the processor has); the
// fastest allowed one runs.
constexpr int pixel_path_plain = 0;
constexpr int pixel_path_sse2 = 1;
constexpr int pixel_path_avx2 = 2;
constexpr int pixel_path_avx512 = 3;
void limit_pixel_path(int widest);

// The blur weights w0 .. w(n-1) for a blur width and strength (n = width / 2,
// variance = strength / 100), normalised so that w0 + 2 (w1 + ... + w(n-1)) = 1.
// Empty when the blur does nothing (n < 2 or strength <= 0).
std::vector<double> blur_weights(int width, int strength);
// How far the blur reaches to either side: 2 (n - 1), or 0.
int blur_reach(int width, int strength);
// Separable Gaussian blur in place over all four channels, edge pixels repeated.
void blur_pixels(uint32_t* pixels, int width, int height, int stride, int blur_width, int strength);
// 2 x 2 average of the w x h area into its top-left (w/2) x (h/2) corner, rounded.
void halve_pixels(uint32_t* pixels, int width, int height, int stride);
