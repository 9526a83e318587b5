// Blending rounding: exact pixels for each mode, and the fast path matching
// the plain path pixel for pixel.
#include "platform/surfaces/pixels.h"
#include "platform/platform.h"
#include "platform/surfaces/surface.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// One pixel drawn over another: the blend settings, the kind of surface on each side, and the
// exact target pixel that must result. Pixels are written 0xAARRGGBB.
struct blend_case {
    const char* name;
    int mode, strength;
    // Brightness for red, green and blue: 255 leaves a channel as it is, 128 halves it and 0
    // removes it.
    int br, bg, bb;
    // With 1 the source's own alpha counts, or the key colour if the source has none. With 0 both
    // are ignored and the source is drawn as if solid.
    int trans;
    bool src_alpha, dst_alpha;
    uint32_t src, dst, expected;
};

constexpr uint32_t key = 0xFF00FF;   // the key colour of these cases

// Half red over blue: source alpha 0x80 is 128, so red is 255 * 128 / 255 = 128 (0x80) and blue
// keeps 255 * 127 / 255 = 127 (0x7F). On a target with alpha the stored colour is already scaled
// by alpha: white at strength 128 over 0x80404040 gives 128 + 64 * 127 / 255, rounded to 160
// (0xA0), and alpha 128 + 128 * 127 / 255, rounded to 192 (0xC0). Mode 17 adds the source colour
// without scaling it by the source's alpha, hence the saturating case; mode 0 ignores strength.
constexpr blend_case blend_cases[] = {
    {"alpha half red over blue", 1, 255, 255, 255, 255, 1, true, false, 0x80FF0000, 0xFF0000FF, 0xFF80007F},
    {"alpha strength above 255 clamps", 1, 300, 255, 255, 255, 1, true, false, 0x80FF0000, 0xFF0000FF, 0xFF80007F},
    {"alpha strength below 0 draws nothing", 1, -5, 255, 255, 255, 1, true, false, 0x80FF0000, 0xFF0000FF, 0xFF0000FF},
    {"alpha trans 0 ignores source alpha", 1, 128, 255, 255, 255, 0, true, false, 0x00FF0000, 0xFF000000, 0xFF800000},
    {"alpha onto clear alpha target", 1, 255, 255, 255, 255, 1, true, true, 0x80FF0000, 0x00000000, 0x80800000},
    {"alpha onto half alpha target", 1, 128, 255, 255, 255, 1, true, true, 0xFFFFFFFF, 0x80404040, 0xC0A0A0A0},
    {"alpha brightness", 1, 255, 128, 255, 0, 0, false, false, 0xFFFFFFFF, 0xFF000000, 0xFF80FF00},
    {"alpha key colour skipped", 1, 255, 255, 255, 255, 1, false, false, 0xFFFF00FF, 0xFF123456, 0xFF123456},
    {"alpha near key colour drawn", 1, 255, 255, 255, 255, 1, false, false, 0xFFFF00FE, 0xFF123456, 0xFFFF00FE},
    {"alpha key colour drawn with trans 0", 1, 255, 255, 255, 255, 0, false, false, 0xFFFF00FF, 0xFF123456, 0xFFFF00FF},
    {"premultiplied half red over blue", 17, 255, 255, 255, 255, 1, true, false, 0x80800000, 0xFF0000FF, 0xFF80007F},
    {"premultiplied half strength onto alpha", 17, 128, 255, 255, 255, 1, true, true, 0xFFFFFFFF, 0x80404040, 0xC0A0A0A0},
    {"premultiplied adds and saturates", 17, 255, 255, 255, 255, 1, true, false, 0x00FFFFFF, 0xFF808080, 0xFFFFFFFF},
    {"premultiplied key colour leaves target", 17, 255, 255, 255, 255, 1, false, true, 0xFFFF00FF, 0x80123456, 0x80123456},
    {"premultiplied brightness", 17, 255, 0, 0, 128, 0, false, false, 0xFFFFFFFF, 0xFF102030, 0xFF000080},
    {"none copies with brightness", 0, 10, 128, 128, 128, 1, true, true, 0x80FFFFFF, 0xFF000000, 0x80808080},
    {"none skips clear pixels", 0, 255, 255, 255, 255, 1, true, true, 0x00FFFFFF, 0x11223344, 0x11223344},
    {"none trans 0 copies opaque", 0, 255, 255, 255, 255, 0, true, true, 0x00123456, 0x11223344, 0xFF123456},
    {"none skips key colour", 0, 255, 255, 255, 255, 1, false, false, 0xFFFF00FF, 0xFF123456, 0xFF123456},
};

class blend_test : public ::testing::TestWithParam<blend_case> {};

// Goes through draw_image rather than the pixel functions, so the handles, the draw state and the
// surfaces' alpha flags take part in the result too.
TEST_P(blend_test, one_pixel_through_draw_image)
{
    const blend_case& c = GetParam();
    create_frame_buffers(8, 8);
    // The draw state is global, so settings left by an earlier case have to be dropped before this
    // one applies its own.
    current_draw = draw_state();
    int target = make_screen(1, 1, c.dst_alpha);
    int image = make_image(1, 1, c.src_alpha);
    ASSERT_EQ(set_draw_target(target), 0);
    find_surface(target)->pixels[0] = c.dst;
    find_surface(image)->pixels[0] = c.src;
    set_blend(c.mode, c.strength);
    set_bright(c.br, c.bg, c.bb);
    // Splits 0xFF00FF into the channels 255, 0 and 255.
    set_key_colour(key >> 16, (key >> 8) & 255, key & 255);
    for (bool plain : {true, false}) {
        // The first pass has already blended into the target, so the second needs the starting
        // pixel put back.
        find_surface(target)->pixels[0] = c.dst;
        force_plain_pixels(plain);
        ASSERT_EQ(draw_image(0, 0, image, c.trans), 0);
        EXPECT_EQ(find_surface(target)->pixels[0], c.expected) << std::hex << (plain ? "plain" : "fast");
    }
    // The path choice is global as well; later tests must not inherit it.
    force_plain_pixels(false);
}

INSTANTIATE_TEST_SUITE_P(cases, blend_test, ::testing::ValuesIn(blend_cases),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so "alpha
                             // half red over blue" becomes alpha_half_red_over_blue. The results
                             // must stay distinct, so two case names may not differ in punctuation
                             // alone.
                             std::string n = info.param.name;
                             // isalnum is undefined for negative values, which a plain char can
                             // hold; hence the cast.
                             for (char& ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// The plain path is the reference here: these pixels have no expected values of their own, and a
// fault shared by both paths would go unnoticed. The table above covers that side.
TEST(blend_paths, fast_equals_plain_on_random_pixels)
{
    // A fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    constexpr int count = 1037;   // not a multiple of any vector width: tails too
    std::vector<uint32_t> src(count), dst(count);
    for (int i = 0; i < count; ++i) {
        src[size_t(i)] = rng();
        dst[size_t(i)] = rng();
        // The three adjustments overlap on purpose and their order matters: pixel 77 is the key
        // colour with alpha 0, pixel 91 the key colour made solid, and pixel 143 is cleared first
        // and then made solid.
        if (i % 7 == 0) src[size_t(i)] = (src[size_t(i)] & 0xFF000000u) | 0x00FF00FF;   // key colour
        if (i % 11 == 0) src[size_t(i)] &= 0x00FFFFFF;                               // clear
        if (i % 13 == 0) src[size_t(i)] |= 0xFF000000u;                              // solid
    }
    const int brights[][3] = {{255, 255, 255}, {150, 150, 150}, {0, 128, 255}};
    // Mode 5 has no case in the table, so it is checked only for agreement between the paths.
    for (int mode : {0, 1, 17, 5})
        for (int strength : {0, 1, 77, 128, 254, 255})
            for (auto& b : brights)
                for (int flags = 0; flags < 8; ++flags) {
                    blend_setup s;
                    s.mode = mode, s.strength = strength;
                    s.bright_r = b[0], s.bright_g = b[1], s.bright_b = b[2];
                    s.key_colour = 0xFF00FF;
                    // The three bits of flags give the eight combinations: 5, for example, is
                    // trans on, no source alpha, and a target with alpha.
                    s.trans = flags & 1, s.src_has_alpha = flags & 2, s.dst_has_alpha = flags & 4;
                    // blend_span writes into its target, so each run works on its own copy and dst
                    // stays the common starting point.
                    std::vector<uint32_t> plain = dst;
                    force_plain_pixels(true);
                    blend_span(plain.data(), src.data(), count, s);
                    // Every vector family the processor has, narrowest first.
                    for (int path : {pixel_path_sse2, pixel_path_avx2, pixel_path_avx512}) {
                        std::vector<uint32_t> fast = dst;
                        limit_pixel_path(path);
                        blend_span(fast.data(), src.data(), count, s);
                        force_plain_pixels(false);
                        ASSERT_EQ(plain, fast) << "path " << path << " mode " << mode << " strength " << strength
                                               << " bright " << b[0] << "," << b[1] << "," << b[2] << " flags " << flags;
                    }
                }
}

// Alpha blending over every pair of source and target channel values (red and
// green run through all 65536 pairs): opaque sources at every strength, and
// sources with their own alpha at strengths 0, 17, ... 255, on every vector family.
TEST(blend_paths, fast_equals_plain_for_every_alpha_blend_of_two_channels)
{
    constexpr int count = 65536;
    std::vector<uint32_t> src(count), dst(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The low byte of i is the source's red and the target's green, the high byte the reverse:
        // i = 0x1234 pairs source red 0x34 with target red 0x12. Over 65536 values both channels
        // meet each pair once. The alpha factors 13 and 29 are odd, so alpha also runs through all
        // 256 values.
        src[i] = ((i * 13 + 7) & 255) << 24 | (i & 255) << 16 | (i >> 8) << 8 | ((i * 7) & 255);
        dst[i] = ((i * 29) & 255) << 24 | (i >> 8) << 16 | (i & 255) << 8 | ((i * 3) & 255);
    }
    for (int trans = 0; trans < 2; ++trans)
        for (int strength = 0; strength <= 255; strength += trans ? 17 : 1) {
            blend_setup s;
            s.mode = 1, s.strength = strength;
            // With trans 0 the source alpha is present but must be ignored, and the target is
            // opaque; with trans 1 both alphas count.
            s.trans = trans, s.src_has_alpha = true, s.dst_has_alpha = trans;
            std::vector<uint32_t> plain = dst;
            force_plain_pixels(true);
            blend_span(plain.data(), src.data(), count, s);
            for (int path : {pixel_path_sse2, pixel_path_avx2, pixel_path_avx512}) {
                std::vector<uint32_t> fast = dst;
                limit_pixel_path(path);
                blend_span(fast.data(), src.data(), count, s);
                ASSERT_EQ(plain, fast) << "path " << path << " trans " << trans << " strength " << strength;
            }
            force_plain_pixels(false);
        }
}

// Blocks of every width from 1 to 40 pixels, 3 rows each, drawn from and into
// wider surfaces: the ends of rows on every vector family.
TEST(blend_paths, fast_equals_plain_for_rows_of_every_width)
{
    // The widest block ends at 5 + 40 = 45 in the source and 3 + 40 = 43 in the target, inside the
    // stride of 48.
    constexpr int stride = 48, rows = 3;
    std::mt19937 rng(99);
    std::vector<uint32_t> src(stride * rows), dst(stride * rows);
    for (uint32_t& p : src) p = rng();
    for (uint32_t& p : dst) p = rng();
    for (int mode : {1, 17})
        for (int strength : {77, 255})
            for (int trans = 0; trans < 2; ++trans)
                for (int width = 1; width <= 40; ++width) {
                    blend_setup s;
                    s.mode = mode, s.strength = strength, s.trans = trans, s.src_has_alpha = true;
                    std::vector<uint32_t> plain = dst;
                    force_plain_pixels(true);
                    // The offsets 3 and 5 start the rows at different places within a vector on
                    // the two sides. The pixels around the block keep their values from dst in the
                    // reference.
                    blend_rows(plain.data() + 3, stride, src.data() + 5, stride, width, rows, s);
                    for (int path : {pixel_path_sse2, pixel_path_avx2, pixel_path_avx512}) {
                        std::vector<uint32_t> fast = dst;
                        limit_pixel_path(path);
                        blend_rows(fast.data() + 3, stride, src.data() + 5, stride, width, rows, s);
                        // Compares the whole buffer, not just the block, so a vector write beyond
                        // either end of a row fails here too.
                        ASSERT_EQ(plain, fast) << "path " << path << " mode " << mode << " strength " << strength
                                               << " trans " << trans << " width " << width;
                    }
                    force_plain_pixels(false);
                }
}

// The range ends at 255 * 255 = 65025, the largest product of two channel values. The reference is
// x / 255 rounded to nearest: 127 gives 509 / 510 = 0 and 128 gives 511 / 510 = 1. A tie cannot
// occur because 255 is odd.
TEST(blend_paths, div255_rounds_exactly)
{
    for (uint32_t x = 0; x <= 65025; ++x) ASSERT_EQ(div255(x), (2 * x + 255) / 510) << x;
}

}  // namespace
