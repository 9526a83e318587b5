// The frame in a window of any size: where it lands, which game pixel lies
// under each window pixel (bars and outside included), and the scaled
// pixels (exact squares at whole factors, bilinear at pixel centres else).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/backend/window_scale.h"

namespace {

struct placement_case {
    int window_w, window_h;
    int x, y, width, height, factor;
};

constexpr placement_case placements[] = {
    {800, 600, 0, 0, 800, 600, 1},        // 1x
    {1600, 1200, 0, 0, 1600, 1200, 2},    // 2x
    {2400, 1800, 0, 0, 2400, 1800, 3},    // 3x
    {1920, 1080, 240, 0, 1440, 1080, 0},  // 1.8x, bars left and right
    {2048, 1536, 0, 0, 2048, 1536, 0},    // 2.56x
    {1600, 1300, 0, 50, 1600, 1200, 2},   // 2x, bars above and below
    {1700, 1200, 50, 0, 1600, 1200, 2},   // 2x, bars left and right
    {1000, 600, 100, 0, 800, 600, 1},     // 1x in a wide window
    {400, 300, 0, 0, 400, 300, 0},        // half size
    {801, 601, 0, 0, 801, 601, 0},        // one pixel more: not whole
};

TEST(window_scale, placement_is_centred_at_the_largest_size_keeping_the_aspect)
{
    for (const placement_case& c : placements) {
        frame_placement p = place_frame(c.window_w, c.window_h, 800, 600);
        SCOPED_TRACE(testing::Message() << c.window_w << " x " << c.window_h);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.factor, c.factor);
    }
}

struct pointer_case {
    int window_w, window_h;
    int wx, wy;       // window pixels (outside the window: negative or beyond its size)
    int gx, gy;       // game pixels
};

constexpr pointer_case pointers[] = {
    // 1x: the identity, also outside the window.
    {800, 600, 0, 0, 0, 0},
    {800, 600, 799, 599, 799, 599},
    {800, 600, -30, 650, -30, 650},
    // 2x: each game pixel is a 2 x 2 square.
    {1600, 1200, 0, 0, 0, 0},
    {1600, 1200, 1, 1, 0, 0},
    {1600, 1200, 2, 3, 1, 1},
    {1600, 1200, 1599, 1199, 799, 599},
    {1600, 1200, 600, 200, 300, 100},
    {1600, 1200, -1, -2, -1, -1},          // just outside the left and top edges
    {1600, 1200, -10, 1300, -5, 650},      // outside: the true position, halved
    {1600, 1200, 1700, 600, 850, 300},
    // 1.8x with bars of 240 pixels left and right (1920 x 1080, full screen or a window).
    {1920, 1080, 240, 0, 0, 0},
    {1920, 1080, 1679, 1079, 799, 599},
    {1920, 1080, 960, 540, 400, 300},
    {1920, 1080, 0, 540, 0, 300},          // the left bar belongs to the left edge
    {1920, 1080, 239, 10, 0, 5},
    {1920, 1080, 1919, 540, 799, 300},     // the right bar to the right edge
    {1920, 1080, -30, 540, -150, 300},     // left of the window: the true position
    {1920, 1080, 1950, 540, 950, 300},
    // A resized window of 1000 x 700: bars of 33 pixels left and right.
    {1000, 700, 0, 350, 0, 300},
    {1000, 700, 32, 0, 0, 0},
    {1000, 700, 999, 699, 799, 599},
    {1000, 700, -1, 350, -29, 300},
    // 2x with bars above and below (1600 x 1300, bars of 50).
    {1600, 1300, 800, 0, 400, 0},
    {1600, 1300, 800, 1299, 400, 599},
    {1600, 1300, 800, 10, 400, 0},
    {1600, 1300, 800, 1260, 400, 599},
    {1600, 1300, 800, -10, 400, -30},
};

TEST(window_scale, window_pixels_map_to_game_pixels)
{
    for (const pointer_case& c : pointers) {
        frame_placement p = place_frame(c.window_w, c.window_h, 800, 600);
        int gx = 0, gy = 0;
        window_to_game(p, 800, 600, c.window_w, c.window_h, c.wx, c.wy, gx, gy);
        SCOPED_TRACE(testing::Message() << c.window_w << " x " << c.window_h << " at (" << c.wx << ", " << c.wy << ")");
        EXPECT_EQ(gx, c.gx);
        EXPECT_EQ(gy, c.gy);
    }
}

// The way back: every game pixel has a window pixel that reads as itself at
// scales of one or more, and the nearest one below; positions off the frame
// go to its nearest edge.
TEST(window_scale, game_pixels_map_back_to_window_pixels_that_read_as_them)
{
    const int sizes[][2] = {{800, 600}, {1600, 1200}, {1920, 1080}, {1000, 700}, {2048, 1536}, {3840, 2160}, {400, 300}, {533, 400}};
    for (const auto& size : sizes) {
        frame_placement p = place_frame(size[0], size[1], 800, 600);
        const bool enlarged = p.width >= 800;
        for (int g = 0; g < 800; ++g) {
            int wx = 0, wy = 0, gx = 0, gy = 0;
            game_to_window(p, 800, 600, g, g * 599 / 799, wx, wy);
            window_to_game(p, 800, 600, size[0], size[1], wx, wy, gx, gy);
            SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1] << " game x " << g);
            if (enlarged) {
                ASSERT_EQ(gx, g);
                ASSERT_EQ(gy, g * 599 / 799);
            } else {
                ASSERT_LE(std::abs(gx - g), 1);
                ASSERT_LE(std::abs(gy - g * 599 / 799), 1);
            }
        }
        int wx = 0, wy = 0, edge_x = 0, edge_y = 0;
        game_to_window(p, 800, 600, -50, 900, wx, wy);
        game_to_window(p, 800, 600, 0, 599, edge_x, edge_y);
        EXPECT_EQ(wx, edge_x);
        EXPECT_EQ(wy, edge_y);
    }
}

// A frame of distinct pixels, scaled into a window of the given size.
struct scaled {
    std::vector<uint32_t> frame, window;
    frame_placement p;
    int fw, fh, ww, wh;

    scaled(int frame_w, int frame_h, int window_w, int window_h) : fw(frame_w), fh(frame_h), ww(window_w), wh(window_h)
    {
        frame.resize(static_cast<size_t>(fw) * fh);
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; ++x)
                frame[static_cast<size_t>(y) * fw + x] = 0xff000000u | (static_cast<uint32_t>(x * 37 % 256) << 16) |
                                                         (static_cast<uint32_t>(y * 53 % 256) << 8) |
                                                         static_cast<uint32_t>((x + y) * 11 % 256);
        window.assign(static_cast<size_t>(ww) * wh, 0x12345678u);
        p = place_frame(ww, wh, fw, fh);
        frame_scaler s;
        fill_bars(window.data(), ww, ww, wh, p);
        scale_frame(s, frame.data(), fw, fw, fh, window.data(), ww, p);
    }
    uint32_t at(int x, int y) const { return window[static_cast<size_t>(y) * ww + x]; }
    uint32_t source(int x, int y) const { return frame[static_cast<size_t>(y) * fw + x]; }
};

TEST(window_scale, whole_factors_make_exact_squares_and_black_bars)
{
    for (int k : {1, 2, 3}) {
        scaled s(40, 30, 40 * k + 6, 30 * k);   // bars of 3 pixels left and right
        ASSERT_EQ(s.p.factor, k);
        for (int y = 0; y < s.wh; ++y)
            for (int x = 0; x < s.ww; ++x) {
                uint32_t expected = (x < 3 || x >= 3 + 40 * k) ? 0xff000000u : s.source((x - 3) / k, y / k);
                ASSERT_EQ(s.at(x, y), expected) << "factor " << k << " at (" << x << ", " << y << ")";
            }
    }
}

// Bilinear at pixel centres: an even shade stays even, a step is crossed by
// a ramp, and each output lies between the four source pixels around it.
TEST(window_scale, other_factors_blend_the_nearest_four_pixels)
{
    scaled s(40, 30, 72, 54);   // 1.8x
    ASSERT_EQ(s.p.factor, 0);
    for (int y = 0; y < s.wh; ++y)
        for (int x = 0; x < s.ww; ++x) {
            double u = (x + 0.5) * 40 / 72 - 0.5, v = (y + 0.5) * 30 / 54 - 0.5;
            int x0 = u < 0 ? 0 : static_cast<int>(u), y0 = v < 0 ? 0 : static_cast<int>(v);
            int x1 = x0 + 1 < 40 ? x0 + 1 : 39, y1 = y0 + 1 < 30 ? y0 + 1 : 29;
            for (int shift : {0, 8, 16}) {
                auto c = [&](uint32_t p) { return static_cast<int>((p >> shift) & 0xff); };
                int lo = std::min({c(s.source(x0, y0)), c(s.source(x1, y0)), c(s.source(x0, y1)), c(s.source(x1, y1))});
                int hi = std::max({c(s.source(x0, y0)), c(s.source(x1, y0)), c(s.source(x0, y1)), c(s.source(x1, y1))});
                int got = c(s.at(x, y));
                ASSERT_GE(got, lo - 1) << "at (" << x << ", " << y << ")";
                ASSERT_LE(got, hi) << "at (" << x << ", " << y << ")";
            }
        }

    // An even grey stays exactly that grey (no shimmer), and a black-white step becomes a short ramp.
    std::vector<uint32_t> grey(800 * 600, 0xff808080u), window(1920 * 1080, 0);
    frame_placement p = place_frame(1920, 1080, 800, 600);
    frame_scaler scaler;
    scale_frame(scaler, grey.data(), 800, 800, 600, window.data(), 1920, p);
    for (int y = 0; y < 1080; y += 7)
        for (int x = 240; x < 1680; x += 5) ASSERT_EQ(window[static_cast<size_t>(y) * 1920 + x], 0xff808080u);
    std::vector<uint32_t> step(800 * 600);
    for (int i = 0; i < 800 * 600; ++i) step[i] = (i % 800) < 400 ? 0xff000000u : 0xffffffffu;
    scale_frame(scaler, step.data(), 800, 800, 600, window.data(), 1920, p);
    const uint32_t* row = &window[540 * 1920];
    EXPECT_EQ(row[240], 0xff000000u);
    EXPECT_EQ(row[1679], 0xffffffffu);
    int between = 0;
    for (int x = 240; x < 1680; ++x) between += row[x] != 0xff000000u && row[x] != 0xffffffffu;
    EXPECT_GE(between, 1);
    EXPECT_LE(between, 2);
}

} // namespace
