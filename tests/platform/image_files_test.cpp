// Picture files: the saved BMP byte for byte, and loading PNG, JPEG and BMP
// pictures written here, plus missing, truncated and garbage files.
#include "platform/handles.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>

namespace {

uint32_t le32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(s[at + size_t(i)]);
    return v;
}

// A w x h RGBA (or RGB) PNG of the given pixels 0xAARRGGBB.
void write_png(const std::string& path, int w, int h, const std::vector<uint32_t>& pixels, bool alpha)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row;
    for (int y = 0; y < h; ++y) {
        row.clear();
        for (int x = 0; x < w; ++x) {
            uint32_t p = pixels[size_t(y * w + x)];
            row.insert(row.end(), {png_byte(p >> 16), png_byte(p >> 8), png_byte(p)});
            if (alpha) row.push_back(png_byte(p >> 24));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// A w x h JPEG of one grey level.
void write_jpeg(const std::string& path, int w, int h, int grey)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(w), c.image_height = JDIMENSION(h), c.input_components = 3, c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(w) * 3, JSAMPLE(grey));
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

class image_files_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        create_frame_buffers(800, 600);
        current_draw = draw_state();
        dir = make_temp_dir("pictures");
    }
    void TearDown() override { free_all_surfaces(); }
    std::string dir;
};

TEST_F(image_files_test, saved_bmp_bytes)
{
    surface* back = find_surface(back_buffer);
    back->pixels[599 * 800 + 0] = 0xFF112233;   // bottom-left: the first pixel in the file
    back->pixels[0 * 800 + 799] = 0xFF445566;   // top-right: the last
    std::string path = dir + "/shot.bmp";
    ASSERT_EQ(save_screen(0, 0, 800, 600, path.c_str(), 0, 0, 0, 0), 0);
    std::string b = read_file(path);
    ASSERT_EQ(b.size(), 1440054u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(le32(b, 2), 1440054u);
    EXPECT_EQ(le32(b, 10), 54u);
    EXPECT_EQ(le32(b, 14), 40u);
    EXPECT_EQ(le32(b, 18), 800u);
    EXPECT_EQ(le32(b, 22), 600u);
    EXPECT_EQ(le32(b, 26), 1u | 24u << 16);     // one plane, 24 bits
    EXPECT_EQ(le32(b, 30), 0u);                 // no compression
    EXPECT_EQ(b.substr(54, 3), "\x33\x22\x11");
    EXPECT_EQ(b.substr(b.size() - 3), "\x66\x55\x44");
}

TEST_F(image_files_test, odd_width_rows_are_padded_and_load_back)
{
    surface* back = find_surface(back_buffer);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) back->pixels[(10 + y) * 800 + 20 + x] = 0xFF000000u | uint32_t(y << 16 | x << 8 | 7);
    std::string path = dir + "/part.bmp";
    ASSERT_EQ(save_screen(20, 10, 25, 13, path.c_str(), 0, 0, 0, 0), 0);
    EXPECT_EQ(read_file(path).size(), 54u + 3 * 16);
    int image = load_image(path.c_str(), 0);
    ASSERT_NE(image, -1);
    surface* s = find_surface(image);
    ASSERT_EQ(s->width, 5);
    ASSERT_EQ(s->height, 3);
    EXPECT_FALSE(s->has_alpha);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(s->pixels[y * 5 + x], 0xFF000000u | uint32_t(y << 16 | x << 8 | 7));
}

TEST_F(image_files_test, failed_save_keeps_the_old_file)
{
    std::string path = dir + "/keep.bmp";
    write_file(path, "old");
    EXPECT_EQ(save_screen(0, 0, 801, 600, path.c_str(), 0, 0, 0, 0), -1);
    EXPECT_EQ(save_screen(0, 0, 8, 8, path.c_str(), 1, 0, 0, 0), -1);
    EXPECT_EQ(save_screen(0, 0, 8, 8, (dir + "/no/such/folder.bmp").c_str(), 0, 0, 0, 0), -1);
    EXPECT_EQ(read_file(path), "old");
}

TEST_F(image_files_test, png_with_and_without_alpha)
{
    const std::vector<uint32_t> pixels = {0x80FF0000, 0xFF00FF00, 0x000000FF, 0xFF123456};
    for (bool alpha : {true, false}) {
        std::string path = dir + (alpha ? "/a.png" : "/b.png");
        write_png(path, 2, 2, pixels, alpha);
        int image = load_image(path.c_str(), 0);
        ASSERT_NE(image, -1);
        surface* s = find_surface(image);
        EXPECT_EQ(s->has_alpha, alpha);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(s->pixels[i], alpha ? pixels[i] : pixels[i] | 0xFF000000u) << i;
    }
}

TEST_F(image_files_test, jpeg_loads_opaque)
{
    std::string path = dir + "/grey.jpg";
    write_jpeg(path, 16, 8, 128);
    int image = load_image(path.c_str(), 0);
    ASSERT_NE(image, -1);
    surface* s = find_surface(image);
    EXPECT_EQ(s->width, 16);
    EXPECT_EQ(s->height, 8);
    EXPECT_FALSE(s->has_alpha);
    EXPECT_EQ(s->pixels[17] >> 24, 255u);
    EXPECT_NEAR(int(s->pixels[17] & 255), 128, 2);
}

// Top-down 32-bit BMP written by hand.
TEST_F(image_files_test, top_down_32_bit_bmp)
{
    std::string b = "BM";
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b += char(v >> (8 * i)); };
    u32(54 + 8), u32(0), u32(54), u32(40), u32(2), u32(uint32_t(-1)), u32(1 | 32 << 16), u32(0), u32(8);
    u32(0), u32(0), u32(0), u32(0);
    b += std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8);
    std::string path = dir + "/top.bmp";
    write_file(path, b);
    int image = load_image(path.c_str(), 0);
    ASSERT_NE(image, -1);
    EXPECT_EQ(find_surface(image)->pixels[0], 0xFF030201u);
    EXPECT_EQ(find_surface(image)->pixels[1], 0xFF060504u);
}

TEST_F(image_files_test, missing_truncated_and_garbage_files_fail)
{
    std::string png = dir + "/whole.png", jpg = dir + "/whole.jpg", bmp = dir + "/whole.bmp";
    write_png(png, 64, 64, std::vector<uint32_t>(64 * 64, 0xFF808080), true);
    write_jpeg(jpg, 64, 64, 50);
    ASSERT_EQ(save_screen(0, 0, 64, 64, bmp.c_str(), 0, 0, 0, 0), 0);
    std::vector<std::string> bad = {dir + "/missing.png"};
    for (const std::string& whole : {png, jpg, bmp}) {
        std::string bytes = read_file(whole);
        for (size_t keep : {bytes.size() / 2, size_t(60), size_t(10), size_t(0)}) {
            std::string cut = whole + ".cut" + std::to_string(keep);
            write_file(cut, bytes.substr(0, keep));
            bad.push_back(cut);
        }
    }
    write_file(dir + "/garbage.png", "\x89PNG\r\n\x1a\n this is not a picture at all");
    write_file(dir + "/garbage.bmp", std::string("BM") + std::string(100, '\xFF'));
    bad.push_back(dir + "/garbage.png");
    bad.push_back(dir + "/garbage.bmp");
    for (const std::string& path : bad) EXPECT_EQ(load_image(path.c_str(), 0), -1) << path;
    EXPECT_EQ(load_image(nullptr, 0), -1);
}

}  // namespace
