// The Gaussian blur (weights, reach, edge repeat, fast == plain) and the 2 x 2 average.
#include "platform/system/handles.h"
#include "platform/surfaces/pixels.h"
#include "platform/platform.h"
#include "platform/surfaces/surface.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Checks the blur from its numbers up to whole pictures: first blur_weights and blur_reach alone,
// then filter_image on small images whose pixels are read back in place, then blur_pixels on the
// fast paths against the plain one. Kind 1 of filter_image blurs with a width and a strength, kind
// 2 averages 2 x 2 blocks. The fixture makes new frame buffers and drawing state for its tests and
// switches plain pixels off afterwards, since that choice outlasts a test.
TEST(blur_weights, width_8_strength_100)
{
    std::vector<double> w = blur_weights(8, 100);
    // These match the standard normal density at 0, 1, 2 and 3, so strength 100 acts as a
    // deviation of 1. Half the width gives four weights, and the reach is 2 * (4 - 1) = 6.
    const double expected[] = {0.399, 0.242, 0.054, 0.0044};
    ASSERT_EQ(w.size(), 4u);
    for (size_t j = 0; j < 4; ++j) EXPECT_NEAR(w[j], expected[j], 0.0006) << j;
    EXPECT_EQ(blur_reach(8, 100), 6);
}

TEST(blur_weights, width_32_strength_1500_sums_to_one)
{
    std::vector<double> w = blur_weights(32, 1500);
    ASSERT_EQ(w.size(), 16u);
    double sum = w[0];
    // Each weight but the first is used on both sides, so it counts twice.
    for (size_t j = 1; j < w.size(); ++j) sum += 2 * w[j];
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_GT(w[0], w[15]);
    EXPECT_EQ(blur_reach(32, 1500), 30);
}

TEST(blur_weights, nothing_to_blur)
{
    // Width 2 halves to a single weight, whose reach 2 * (1 - 1) is 0.
    EXPECT_TRUE(blur_weights(2, 100).empty());
    EXPECT_TRUE(blur_weights(8, 0).empty());
    EXPECT_TRUE(blur_weights(-8, 100).empty());
    EXPECT_EQ(blur_reach(3, 100), 0);
}

class filter_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        create_frame_buffers(8, 8);
        current_draw = draw_state();
    }
    void TearDown() override { force_plain_pixels(false); }
};

// A white impulse on black spreads exactly 2 (n - 1) pixels each way, with
// the pairs at distances 2j - 1 and 2j sharing one weight.
TEST_F(filter_test, impulse_reach_and_shape)
{
    for (bool plain : {true, false}) {
        force_plain_pixels(plain);
        int image = make_image(41, 1, 1);
        uint32_t* p = find_surface(image)->pixels;
        p[20] = 0xFFFFFFFF;
        ASSERT_EQ(filter_image(image, 1, 8, 100), 0);
        EXPECT_NEAR(int(p[20] & 255), 102, 1);
        EXPECT_NEAR(int(p[21] & 255), 31, 1);      // 255 * 0.242 / 2
        EXPECT_NEAR(int(p[23] & 255), 7, 1);       // 255 * 0.054 / 2
        for (int d = 1; d <= 6; ++d) {
            // The outermost pixels get 255 * 0.0044 / 2 = 0.56, which still rounds to 1.
            EXPECT_GT(p[20 + d], 0u) << d;
            EXPECT_EQ(p[20 + d], p[20 - d]) << d;
        }
        for (int d : {1, 3, 5}) EXPECT_EQ(p[20 + d], p[20 + d + 1]) << d;
        EXPECT_EQ(p[13], 0u);
        EXPECT_EQ(p[27], 0u);
        EXPECT_EQ(p[20] >> 24, p[20] & 255);       // alpha blurs like colour
        delete_surface(image);
    }
}

// Edge pixels repeat outwards, so a flat picture stays exactly flat to its borders.
TEST_F(filter_test, flat_picture_stays_flat)
{
    int image = make_image(9, 7, 1);
    surface* s = find_surface(image);
    // The reach of 30 is larger than the 9 x 7 picture, so every pixel takes in repeated edge
    // samples.
    std::fill_n(s->pixels, 63, 0x80C04020u);
    ASSERT_EQ(filter_image(image, 1, 32, 1500), 0);
    for (int i = 0; i < 63; ++i) ASSERT_EQ(s->pixels[i], 0x80C04020u) << i;
}

TEST_F(filter_test, vertical_pass_follows_horizontal)
{
    int image = make_image(13, 13, 1);
    uint32_t* p = find_surface(image)->pixels;
    p[6 * 13 + 6] = 0xFFFFFFFF;
    ASSERT_EQ(filter_image(image, 1, 8, 100), 0);
    EXPECT_EQ(p[0 * 13 + 6], 0u);                        // 6 rows up: beyond reach after rounding
    EXPECT_GT(p[6 * 13 + 6], p[5 * 13 + 6]);
    EXPECT_EQ(p[5 * 13 + 6], p[6 * 13 + 5]);             // same weight across and down
    EXPECT_EQ(p[3 * 13 + 3], p[9 * 13 + 9]);
}

TEST_F(filter_test, fast_blur_equals_plain)
{
    std::mt19937 rng(99);
    // 37 is no multiple of 4, 8 or 16 pixels, so each vector width has a remainder to handle at
    // the end of a row.
    const int w = 37, h = 23;
    std::vector<uint32_t> picture(size_t(w * h));
    for (uint32_t& v : picture) v = rng();
    // Width 200 reaches 198 pixels, far past both sides of the picture.
    for (auto [width, strength] : {std::pair{8, 100}, {32, 1500}, {5, 40}, {200, 90000}}) {
        std::vector<uint32_t> plain = picture;
        force_plain_pixels(true);
        blur_pixels(plain.data(), w, h, w, width, strength);
        for (int path : {pixel_path_sse2, pixel_path_avx2, pixel_path_avx512}) {
            std::vector<uint32_t> fast = picture;
            limit_pixel_path(path);
            blur_pixels(fast.data(), w, h, w, width, strength);
            force_plain_pixels(false);
            ASSERT_EQ(plain, fast) << "path " << path << " blur " << width << " " << strength;
        }
    }
}

TEST_F(filter_test, blur_of_a_derived_part_leaves_the_rest)
{
    int image = make_image(10, 10, 1);
    surface* s = find_surface(image);
    for (int i = 0; i < 100; ++i) s->pixels[i] = (i % 3) ? 0xFFFFFFFF : 0;
    std::vector<uint32_t> before(s->pixels, s->pixels + 100);
    // The part covers x and y from 2 to 5, and the reach of 6 exceeds its size, so a blur that
    // wrote beyond the part would show in the loop below.
    int part = derive_image(2, 2, 4, 4, image);
    ASSERT_EQ(filter_image(part, 1, 8, 100), 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            if (x < 2 || x >= 6 || y < 2 || y >= 6) {
                ASSERT_EQ(s->pixels[y * 10 + x], before[size_t(y * 10 + x)]);
            }
}

TEST_F(filter_test, two_by_two_average)
{
    // Whole blocks alone count, so the fifth column takes no part. The four averages are written
    // in place to the top left, at 0, 1, 5 and 6 as rows are 5 apart, and the other pixels keep
    // their values.
    int image = make_image(5, 4, 1);
    uint32_t* p = find_surface(image)->pixels;
    const uint32_t src[20] = {
        0x00000000, 0x01010101, 0x10203040, 0x10203040, 0x77777777,
        0x01010101, 0x00000000, 0x30405060, 0x30405062, 0x77777777,
        0xFFFFFFFF, 0xFFFFFFFF, 0x04040404, 0x00000000, 0x77777777,
        0xFFFFFFFF, 0xFFFFFFFE, 0x00000000, 0x00000000, 0x77777777,
    };
    std::copy(src, src + 20, p);
    ASSERT_EQ(filter_image(image, 2, 0, 0), 0);
    EXPECT_EQ(p[0], 0x01010101u);     // 2/4 rounds up to 1
    EXPECT_EQ(p[1], 0x20304051u);     // (0x40+0x40+0x60+0x62)/4 = 0x50.8 -> 0x51
    EXPECT_EQ(p[5], 0xFFFFFFFFu);     // 0x3FF / 4 = 255.75 -> 255 (rounded, 1020+2 >> 2)
    EXPECT_EQ(p[6], 0x01010101u);
    for (int i : {2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}) EXPECT_EQ(p[i], src[i]) << i;
}

TEST_F(filter_test, unknown_image_or_kind_fails)
{
    int image = make_image(4, 4, 1);
    EXPECT_EQ(filter_image(-1, 1, 8, 100), -1);
    EXPECT_EQ(filter_image(image + 1000, 2, 0), -1);
    EXPECT_EQ(filter_image(image, 3, 8, 100), -1);
}

}  // namespace
