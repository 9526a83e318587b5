// Drawing operations on surfaces: targets, clipping, the quarter turn,
// derived images, grabbing, boxes, stretching and drawing onto oneself.
#include "platform/system/handles.h"
#include "platform/surfaces/pixels.h"
#include "platform/platform.h"
#include "platform/surfaces/surface.h"

#include <gtest/gtest.h>

namespace {

// Each test starts with new 300 by 300 buffers and a default draw state, and frees its surfaces at
// the end, so no handle or draw target carries over into the next test.
class draw_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        create_frame_buffers(300, 300);
        current_draw = draw_state();
    }
    void TearDown() override { free_all_surfaces(); }

    // Gives a reference, so tests both read and set pixels with it. The handle must be live and
    // the position inside the surface. Rows are stride apart, which for a derived image need not
    // be its width.
    static uint32_t& at(int handle, int x, int y)
    {
        surface* s = find_surface(handle);
        return s->pixels[y * s->stride + x];
    }
    // An opaque image whose every pixel names its own position.
    static int numbered_image(int w, int h)
    {
        int image = make_image(w, h, 0);
        // Column plus one sits above bit 12 and row plus one below it, so pixel (2, 0) is
        // 0xFF003001. Adding one keeps pixel (0, 0) different from the cleared black, and the
        // values stay unique up to 4095 pixels each way.
        for (int v = 0; v < h; ++v)
            for (int u = 0; u < w; ++u) at(image, u, v) = 0xFF000000u | uint32_t(u + 1) << 12 | uint32_t(v + 1);
        return image;
    }
};

struct turn_case { int w, h, cx, cy; };
// Even sides, odd sides, and an oblong that shows whether width and height are swapped correctly.
constexpr turn_case turn_cases[] = {{100, 100, 150, 150}, {29, 29, 150, 150}, {29, 13, 20, 140}};

TEST_F(draw_test, quarter_turn_moves_each_pixel_exactly)
{
    for (const turn_case& c : turn_cases) {
        clear_target();
        int image = numbered_image(c.w, c.h);
        // The angle is the float nearest to a quarter turn, about 4e-8 too large as a double. The
        // result must be exact all the same.
        ASSERT_EQ(draw_image_rotated(c.cx, c.cy, 1.0, double(1.5707963705062866f), image, 0, 0), 0);
        int drawn = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x) drawn += at(back_buffer, x, y) != 0xFF000000u;
        // Image pixels differ from the background, so an equal count means that none was dropped
        // or drawn twice.
        EXPECT_EQ(drawn, c.w * c.h) << c.w << "x" << c.h;
        // Source columns run downwards and source rows run to the left. For the 29 by 13 image
        // centred on (20, 140), pixel (0, 0) lands on (20 + 6, 140 - 14) = (26, 126) and pixel
        // (28, 12) on (14, 154).
        for (int v = 0; v < c.h; ++v)
            for (int u = 0; u < c.w; ++u)
                ASSERT_EQ(at(back_buffer, c.cx + c.h / 2 - v, c.cy + u - c.w / 2), at(image, u, v))
                    << c.w << "x" << c.h << " (" << u << ", " << v << ")";
        delete_surface(image);
    }
}

// Half of an odd size rounds down: 7 by 5 around (50, 60) starts at (47, 58). The last argument
// mirrors, so the leftmost target column shows source column 6.
TEST_F(draw_test, unturned_rotation_is_centred_draw)
{
    int image = numbered_image(7, 5);
    ASSERT_EQ(draw_image_rotated(50, 60, 1.0, 0.0, image, 0, 1), 0);
    for (int v = 0; v < 5; ++v)
        for (int u = 0; u < 7; ++u) ASSERT_EQ(at(back_buffer, 50 - 3 + u, 60 - 2 + v), at(image, 6 - u, v));
}

TEST_F(draw_test, unknown_handles_do_nothing)
{
    int image = make_image(2, 2, 0);
    EXPECT_EQ(draw_image(0, 0, -1, 1), -1);
    EXPECT_EQ(draw_image(0, 0, image + 7, 1), -1);
    EXPECT_EQ(draw_image_part(0, 0, 0, 0, 1, 1, -1, 1, 0), -1);
    EXPECT_EQ(draw_image_stretched(0, 0, 4, 4, -1, 0), -1);
    EXPECT_EQ(draw_image_rotated(0, 0, 1, 0, -1, 0, 0), -1);
    EXPECT_EQ(derive_image(0, 0, 1, 1, -1), -1);
    EXPECT_EQ(grab_target(0, 0, 1, 1, -1), -1);
    EXPECT_EQ(delete_surface(-2), -1);
    EXPECT_EQ(delete_surface(image), 0);
    // A handle is dead once deleted: deleting it again or drawing from it fails like an unknown
    // one.
    EXPECT_EQ(delete_surface(image), -1);
    EXPECT_EQ(draw_image(0, 0, image, 1), -1);
}

// Only screens and the two frame buffers can be drawn to. An image is refused, and so is a part
// derived from a screen.
TEST_F(draw_test, draw_targets)
{
    int screen = make_screen(4, 4, 1);
    int image = make_image(4, 4, 1);
    int part = derive_image(0, 0, 2, 2, screen);
    EXPECT_EQ(set_draw_target(screen), 0);
    EXPECT_EQ(set_draw_target(image), -1);
    EXPECT_EQ(set_draw_target(part), -1);
    EXPECT_EQ(set_draw_target(-1), -1);
    // The refused calls have left the earlier target in place.
    EXPECT_EQ(current_draw.target, screen);
    EXPECT_EQ(set_draw_target(front_buffer), 0);
    EXPECT_EQ(set_draw_target(screen), 0);
    at(screen, 1, 1) = 0xFFFFFFFF;
    clear_target();
    EXPECT_EQ(at(screen, 1, 1), 0u);                     // alpha screen: transparent black
    EXPECT_EQ(delete_surface(screen), 0);
    // Deleting the current target falls back to the back buffer, so the target does not refer to a
    // deleted surface.
    EXPECT_EQ(current_draw.target, back_buffer);
    at(back_buffer, 1, 1) = 0xFFFFFFFF;
    clear_target();
    EXPECT_EQ(at(back_buffer, 1, 1), 0xFF000000u);       // opaque: black
}

TEST_F(draw_test, derived_image_shares_pixels_and_outlives_source)
{
    int source = make_image(6, 6, 1);
    at(source, 3, 2) = 0x11223344;
    int part = derive_image(2, 1, 3, 4, source);
    ASSERT_NE(part, -1);
    // The part starts at (2, 1) in the source, so its pixel (1, 1) is source pixel (3, 2).
    EXPECT_EQ(at(part, 1, 1), 0x11223344u);
    at(source, 4, 4) = 0xAABBCCDD;
    EXPECT_EQ(at(part, 2, 3), 0xAABBCCDDu);              // writes show through
    // A rectangle not wholly inside the 6 by 6 source is refused, not clipped: a negative start,
    // no width, 5 + 2 past the right edge, and 3 + 4 past the bottom.
    for (auto [x, y, w, h] : {std::tuple{-1, 0, 2, 2}, {0, 0, 0, 2}, {5, 0, 2, 2}, {0, 3, 6, 4}})
        EXPECT_EQ(derive_image(x, y, w, h, source), -1) << x << "," << y << " " << w << "x" << h;
    EXPECT_EQ(delete_surface(source), 0);
    set_blend(0, 255);
    EXPECT_EQ(draw_image(10, 10, part, 0), 0);
    // Part pixel (2, 3) still holds 0xAABBCCDD after its source is gone; drawing with trans 0
    // makes it opaque.
    EXPECT_EQ(at(back_buffer, 12, 13), 0xFFBBCCDDu);
}

TEST_F(draw_test, grab_target_edges_are_exclusive)
{
    for (int target : {back_buffer, front_buffer}) {
        set_draw_target(target);
        // Each pixel holds its row and column as hex digits: 0x21 is row 2, column 1, the corner
        // of the grab, and 0x42 is row 4, column 2, its last pixel.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) at(target, x, y) = 0xFF000000u | uint32_t(y * 16 + x);
        int dest = make_image(4, 4, 1);
        ASSERT_EQ(grab_target(1, 2, 3, 5, dest), 0);
        EXPECT_EQ(at(dest, 0, 0), 0xFF000021u);
        EXPECT_EQ(at(dest, 1, 2), 0xFF000042u);
        EXPECT_EQ(at(dest, 2, 0), 0u);                    // x2 exclusive
        EXPECT_EQ(at(dest, 0, 3), 0u);                    // y2 exclusive
        delete_surface(dest);
    }
}

TEST_F(draw_test, grab_into_opaque_image_gets_full_alpha)
{
    int screen = make_screen(2, 2, 1);
    set_draw_target(screen);
    at(screen, 0, 0) = 0x40102030;
    int dest = make_image(2, 2, 0);
    ASSERT_EQ(grab_target(0, 0, 2, 2, dest), 0);
    // Only alpha is replaced; the colour is not rescaled by the old alpha of 0x40.
    EXPECT_EQ(at(dest, 0, 0), 0xFF102030u);
}

TEST_F(draw_test, parts_clip_to_target_and_source_and_mirror)
{
    int image = numbered_image(4, 3);
    // Source column 1 falls on x = -1 and is cut off, columns 2 and 3 land on x = 0 and 1, and
    // column 4 does not exist. The third row would be y = 300, below the target.
    ASSERT_EQ(draw_image_part(-1, 298, 1, 0, 5, 3, image, 0, 0), 0);
    EXPECT_EQ(at(back_buffer, 0, 298), at(image, 2, 0));  // first column clipped by the target
    EXPECT_EQ(at(back_buffer, 1, 299), at(image, 3, 1));
    EXPECT_EQ(at(back_buffer, 2, 299), 0xFF000000u);      // past the source's right edge
    ASSERT_EQ(draw_image_part(10, 10, 0, 0, 4, 3, image, 0, 1), 0);
    for (int u = 0; u < 4; ++u) EXPECT_EQ(at(back_buffer, 10 + u, 11), at(image, 3 - u, 1));
}

// Copying in place from left to right would read pixels already overwritten and spread pixel 0
// along the whole row.
TEST_F(draw_test, drawing_onto_itself_copies_first)
{
    int screen = make_screen(8, 1, 0);
    set_draw_target(screen);
    for (int x = 0; x < 8; ++x) at(screen, x, 0) = 0xFF000000u | uint32_t(x);
    ASSERT_EQ(draw_image(1, 0, screen, 0), 0);
    for (int x = 1; x < 8; ++x) EXPECT_EQ(at(screen, x, 0), 0xFF000000u | uint32_t(x - 1)) << x;
}

TEST_F(draw_test, stretched_doubles_each_pixel)
{
    int image = numbered_image(2, 2);
    // The end corner is exclusive: 5 to 9 is four pixels, twice the image's size, so (9, 5) stays
    // black.
    ASSERT_EQ(draw_image_stretched(5, 5, 9, 9, image, 0), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(at(back_buffer, 5 + x, 5 + y), at(image, x / 2, y / 2));
    EXPECT_EQ(at(back_buffer, 9, 5), 0xFF000000u);
}

TEST_F(draw_test, boxes_outline_and_blended_fill)
{
    ASSERT_EQ(draw_box(1, 1, 5, 4, rgb(255, 0, 0), 0), 0);
    // The box from (1, 1) to (5, 4) covers columns 1 to 4 and rows 1 to 3; the far edges are
    // exclusive here too.
    const char* expected[] = {"......", ".####.", ".#..#.", ".####.", "......"};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(at(back_buffer, x, y) == 0xFFFF0000u, expected[y][x] == '#') << x << "," << y;
    set_blend(1, 128);
    set_bright(255, 255, 0);
    ASSERT_EQ(draw_box(10, 10, 12, 11, rgb(255, 255, 255), 1), 0);
    // Boxes obey blend and brightness as images do: white with blue removed, at 128 over black,
    // gives 0x80 in red and green.
    EXPECT_EQ(at(back_buffer, 11, 10), 0xFF808000u);
    EXPECT_EQ(at(back_buffer, 12, 10), 0xFF000000u);
    // A channel above 255 clamps instead of wrapping, which would give 300 - 256 = 44.
    EXPECT_EQ(rgb(1, 2, 300), 0x000102FFu);
}

}  // namespace
