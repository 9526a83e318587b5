// Picture files: the saved BMP byte for byte, and loading PNG, JPEG and BMP
// pictures written here, plus missing, truncated, corrupt and oversized files,
// files that are no regular files, and what rejecting them costs.
#include "platform/system/handles.h"
#include "platform/pictures/picture_decode.h"
#include "platform/platform.h"
#include "platform/surfaces/surface.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

// Builds the value from the highest byte down, so the byte at s[at] ends up lowest: 36 00 00 00
// gives 0x36, which is 54. The uint8_t cast matters for bytes above 0x7F, which as signed chars
// would be sign-extended and set all the higher bits of v. The caller must make sure that at + 3
// is inside the string.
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
            // Pixels are stored row by row from the top, so the vector must hold at least w * h
            // entries.
            uint32_t p = pixels[size_t(y * w + x)];
            // PNG wants red, green, blue and then alpha, while the word has alpha on top:
            // 0x80FF0000 is written as FF 00 00 80. Without alpha the top byte is dropped and the
            // row is 3 * w bytes, as the colour type in the header promises.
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
void write_jpeg(const std::string& path, int w, int h, int grey, bool progressive = false)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // an error through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(w), c.image_height = JDIMENSION(h), c.input_components = 3, c.in_color_space = JCS_RGB;
    // The defaults are derived from in_color_space, so this comes after the input fields are set;
    // quality and progression come later because this call would reset them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    // A progressive file carries the frame marker 0xC2 instead of the baseline 0xC0, which is why
    // jpeg_declaring looks for both.
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // One row serves for the whole picture, with red, green and blue all equal to grey.
    // jpeg_write_scanlines advances next_scanline, which ends the loop below.
    std::vector<JSAMPLE> row(size_t(w) * 3, JSAMPLE(grey));
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

// Gives each test a new 800 x 600 set of frame buffers, a default draw state and a folder to write
// in. Tests don't free the images they load: TearDown frees all surfaces at once, so no surface
// pointer may be kept beyond a test.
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
    // Pixels are indexed y * 800 + x with row 0 at the top, whereas a BMP of positive height
    // stores its bottom row first.
    back->pixels[599 * 800 + 0] = 0xFF112233;   // bottom-left: the first pixel in the file
    back->pixels[0 * 800 + 799] = 0xFF445566;   // top-right: the last
    std::string path = dir + "/shot.bmp";
    ASSERT_EQ(save_screen(0, 0, 800, 600, path.c_str(), 0, 0, 0, 0), 0);
    std::string b = read_file(path);
    // 54 bytes of headers plus 600 rows of 800 * 3 = 2400 bytes; 2400 is a multiple of 4, so no
    // row needs padding.
    ASSERT_EQ(b.size(), 1440054u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(le32(b, 2), 1440054u);
    EXPECT_EQ(le32(b, 10), 54u);
    EXPECT_EQ(le32(b, 14), 40u);
    EXPECT_EQ(le32(b, 18), 800u);
    EXPECT_EQ(le32(b, 22), 600u);
    // Two 16-bit fields are read as one word: the plane count in the low half, the bits per pixel
    // in the high half.
    EXPECT_EQ(le32(b, 26), 1u | 24u << 16);     // one plane, 24 bits
    EXPECT_EQ(le32(b, 30), 0u);                 // no compression
    // Colours are stored blue first, so 0x112233 appears as 33 22 11.
    EXPECT_EQ(b.substr(54, 3), "\x33\x22\x11");
    EXPECT_EQ(b.substr(b.size() - 3), "\x66\x55\x44");
}

TEST_F(image_files_test, odd_width_rows_are_padded_and_load_back)
{
    surface* back = find_surface(back_buffer);
    // Every pixel gets its own colour, with the row in red and the column in green: x = 3, y = 2
    // gives 0xFF020307. Swapped rows, columns or channels, or padding taken for pixels, would
    // therefore show up in the comparison below.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) back->pixels[(10 + y) * 800 + 20 + x] = 0xFF000000u | uint32_t(y << 16 | x << 8 | 7);
    std::string path = dir + "/part.bmp";
    // The right and bottom edges are exclusive: 20 to 25 is 5 columns and 10 to 13 is 3 rows.
    ASSERT_EQ(save_screen(20, 10, 25, 13, path.c_str(), 0, 0, 0, 0), 0);
    // A row of 5 * 3 = 15 bytes is padded to 16, the next multiple of 4.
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
    // One column wider than the 800-pixel back buffer. This call and the next name the existing
    // file, so a refusal must also leave its contents alone.
    EXPECT_EQ(save_screen(0, 0, 801, 600, path.c_str(), 0, 0, 0, 0), -1);
    EXPECT_EQ(save_screen(0, 0, 8, 8, path.c_str(), 1, 0, 0, 0), -1);
    EXPECT_EQ(save_screen(0, 0, 8, 8, (dir + "/no/such/folder.bmp").c_str(), 0, 0, 0, 0), -1);
    EXPECT_EQ(read_file(path), "old");
}

TEST_F(image_files_test, png_with_and_without_alpha)
{
    // Covers half transparent, opaque and fully transparent pixels. 0x000000FF must keep its blue
    // at alpha 0, and 0x80FF0000 its full red, so colours may not be multiplied by alpha on
    // loading.
    const std::vector<uint32_t> pixels = {0x80FF0000, 0xFF00FF00, 0x000000FF, 0xFF123456};
    for (bool alpha : {true, false}) {
        std::string path = dir + (alpha ? "/a.png" : "/b.png");
        write_png(path, 2, 2, pixels, alpha);
        int image = load_image(path.c_str(), 0);
        ASSERT_NE(image, -1);
        surface* s = find_surface(image);
        EXPECT_EQ(s->has_alpha, alpha);
        // Without an alpha channel every pixel has to come back opaque: 0x000000FF is expected as
        // 0xFF0000FF.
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
    // Index 17 in a picture 16 wide is x = 1, y = 1.
    EXPECT_EQ(s->pixels[17] >> 24, 255u);
    // JPEG is lossy, so any level from 126 to 130 passes.
    EXPECT_NEAR(int(s->pixels[17] & 255), 128, 2);
}

// Top-down 32-bit BMP written by hand.
TEST_F(image_files_test, top_down_32_bit_bmp)
{
    std::string b = "BM";
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b += char(v >> (8 * i)); };
    // The height of -1 is what marks the rows as stored top first; the size is the 54 header bytes
    // plus two pixels of 4 bytes.
    u32(54 + 8), u32(0), u32(54), u32(40), u32(2), u32(uint32_t(-1)), u32(1 | 32 << 16), u32(0), u32(8);
    u32(0), u32(0), u32(0), u32(0);
    // The explicit length is needed because the literal contains zero bytes; without it the string
    // would end after three bytes.
    b += std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8);
    std::string path = dir + "/top.bmp";
    write_file(path, b);
    int image = load_image(path.c_str(), 0);
    ASSERT_NE(image, -1);
    // The fourth byte of each pixel is 0 in the file, yet the loaded pixel must be opaque: 01 02
    // 03 00 becomes 0xFF030201.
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
        // The cuts fall at different depths: 60 bytes leave the BMP its 54 header bytes and two
        // pixels, 10 end inside the headers of each format, and 0 makes an empty file.
        for (size_t keep : {bytes.size() / 2, size_t(60), size_t(10), size_t(0)}) {
            std::string cut = whole + ".cut" + std::to_string(keep);
            write_file(cut, bytes.substr(0, keep));
            bad.push_back(cut);
        }
    }
    // The eight signature bytes are right, so the file can only be rejected by what follows them.
    write_file(dir + "/garbage.png", "\x89PNG\r\n\x1a\n this is not a picture at all");
    write_file(dir + "/garbage.bmp", std::string("BM") + std::string(100, '\xFF'));
    bad.push_back(dir + "/garbage.png");
    bad.push_back(dir + "/garbage.bmp");
    for (const std::string& path : bad) EXPECT_EQ(load_image(path.c_str(), 0), -1) << path;
    EXPECT_EQ(load_image(nullptr, 0), -1);
}


// PNG numbers are stored high byte first: 4097 becomes 00 00 10 01.
std::string big_endian(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// The CRC-32 that PNG puts after each chunk, worked out bit by bit from the low end, with the
// start value and the result inverted. Reading the bytes as unsigned keeps a byte above 0x7F from
// changing the upper bits of c.
uint32_t crc32_of(const std::string& bytes)
{
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

std::string png_chunk(const std::string& type, const std::string& data)
{
    // The length counts the data alone, while the checksum covers type and data but not the
    // length. Data of 7 bytes makes a chunk of 4 + 4 + 7 + 4 = 19 bytes.
    return big_endian(uint32_t(data.size())) + type + data + big_endian(crc32_of(type + data));
}

// A written PNG with its header changed to declare width x height (checksum fixed).
std::string png_declaring(std::string png, uint32_t width, uint32_t height)
{
    // Width and height start at 16, after the 8-byte signature and the chunk's length and type.
    // The checksum at 29 covers the 17 bytes of type and header data from 12 on, so it must be
    // computed after the new size is in place.
    png.replace(16, 8, big_endian(width) + big_endian(height));
    png.replace(29, 4, big_endian(crc32_of(png.substr(12, 17))));
    return png;
}

// A written JPEG with its frame header changed to declare width x height.
std::string jpeg_declaring(std::string jpeg, unsigned width, unsigned height)
{
    // Starts after the two-byte start mark and stops early enough that at + 8 stays inside the
    // string.
    for (size_t at = 2; at + 9 < jpeg.size(); ++at) {
        unsigned char m = uint8_t(jpeg[at + 1]);
        if (uint8_t(jpeg[at]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
            // After the marker come two bytes of length and one of precision, then height before
            // width, each 16 bits with the high byte first: 8192 is written as 20 00. Sizes above
            // 65535 don't fit.
            jpeg[at + 5] = char(height >> 8), jpeg[at + 6] = char(height);
            jpeg[at + 7] = char(width >> 8), jpeg[at + 8] = char(width);
            break;
        }
    }
    return jpeg;
}

// The header of a 24-bit BMP of width x height, with rows bytes of pixels after it.
std::string bmp_declaring(int32_t width, int32_t height, size_t rows)
{
    std::string b = "BM";
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b += char(v >> (8 * i)); };
    // The size fields follow rows, not width x height, so the file's length agrees with its header
    // even when the dimensions claim far more pixels than are there.
    u32(uint32_t(54 + rows)), u32(0), u32(54), u32(40), u32(uint32_t(width)), u32(uint32_t(height)), u32(1 | 24 << 16);
    u32(0), u32(uint32_t(rows)), u32(0), u32(0), u32(0), u32(0);
    return b + std::string(rows, '\x40');
}

// A sparse file of the given size starting with these bytes: no disk is used.
void write_sparse(const std::string& path, const std::string& start, off_t size)
{
    // The start is written first and truncate then extends the file, the gap reading as zeros. A
    // size below the length of start would cut it off instead.
    write_file(path, start);
    ASSERT_EQ(truncate(path.c_str(), size), 0);
}

// Each reproducer of a costly or hanging picture is rejected, and quickly.
TEST_F(image_files_test, rejected_pictures_cost_little)
{
    std::string small_png = dir + "/small.png", small_jpg = dir + "/small.jpg", progressive = dir + "/progressive.jpg";
    write_png(small_png, 1, 1, {0xFF102030}, false);
    write_jpeg(small_jpg, 8, 8, 90);
    write_jpeg(progressive, 8, 8, 90, true);
    write_jpeg(dir + "/whole.jpg", 64, 64, 70);
    const std::string png = read_file(small_png), jpg = read_file(small_jpg), whole_jpg = read_file(dir + "/whole.jpg");
    // The signature (8 bytes) and the whole header chunk (4 + 4 + 13 + 4 = 25), so a chunk
    // appended here is the first one after the header.
    const std::string ihdr = png.substr(0, 33);

    struct reject_case {
        std::string name;
        std::string bytes;
    };
    // Some cases lie about the size and some lack data. The 4097 x 1 BMP carries its complete
    // padded row, 4097 * 3 + 1 = 12292 bytes, so missing pixels can't be what rejects it; the 4096
    // x 4096 one has 12288 bytes, a single row of 4096.
    const reject_case cases[] = {
        {"png text chunk declaring 2 GiB", ihdr + big_endian(0x7FFFFFFF) + "tEXt"},
        {"png text chunk declaring 4 MiB", ihdr + big_endian(4 << 20) + "tEXt" + std::string(100, 'x')},
        {"png declaring 16384 x 4096", png_declaring(png, 16384, 4096)},
        {"png declaring 4097 x 1", png_declaring(png, 4097, 1)},
        {"png declaring 1 x 4097", png_declaring(png, 1, 4097)},
        {"png declaring 4096 x 4096 with 1 x 1 of data", png_declaring(png, 4096, 4096)},
        {"progressive jpeg declaring 65500 x 65500", jpeg_declaring(read_file(progressive), 65500, 65500)},
        {"jpeg declaring 8192 x 8192", jpeg_declaring(jpg, 8192, 8192)},
        {"jpeg declaring 4097 x 8", jpeg_declaring(jpg, 4097, 8)},
        {"jpeg cut short and closed with an end mark", whole_jpg.substr(0, whole_jpg.size() / 2) + "\xFF\xD9"},
        {"jpeg declaring 4096 x 4096 with 8 x 8 of data", jpeg_declaring(jpg, 4096, 4096)},
        {"bmp declaring 65536 x 65536", bmp_declaring(65536, 65536, 12)},
        {"bmp declaring 4097 x 1", bmp_declaring(4097, 1, 4097 * 3 + 1)},
        {"bmp declaring 4096 x 4096 with one row", bmp_declaring(4096, 4096, 4096 * 3)},
    };
    for (const reject_case& c : cases) {
        std::string path = dir + "/case.pic";
        // Each case overwrites the same file, whose extension gives no hint of the format.
        write_file(path, c.bytes);
        call_cost cost = measure_call([&] { return load_image(path.c_str(), 0); });
        EXPECT_TRUE(cost.finished) << c.name;
        EXPECT_EQ(cost.result, -1) << c.name;
        EXPECT_LT(cost.cpu_ms, most_reject_cpu_ms) << c.name;
        EXPECT_LT(cost.peak_kb, most_reject_kb) << c.name;
    }
}

TEST_F(image_files_test, only_regular_files_of_a_usable_size_are_read)
{
    const std::string fifo = dir + "/pipe.png", huge = dir + "/huge.png", odd = dir + "/odd.bmp";
    // Nothing ever opens the pipe for writing, so a plain blocking open for reading would wait for
    // ever.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string png;
    write_png(dir + "/p.png", 4, 4, std::vector<uint32_t>(16, 0xFF000000), false);
    // Both sparse files begin with a complete valid picture, for the BMP 8 rows of 24 bytes, so it
    // is their length of 1 GiB or 200 MiB that has to get them rejected.
    write_sparse(huge, read_file(dir + "/p.png"), off_t(1) << 30);
    write_sparse(odd, bmp_declaring(8, 8, 8 * 24), 200 << 20);
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir, huge, odd}) {
        call_cost cost = measure_call([&] { return load_image(path.c_str(), 0); });
        EXPECT_TRUE(cost.finished) << path;
        EXPECT_EQ(cost.result, -1) << path;
        EXPECT_LT(cost.cpu_ms, most_reject_cpu_ms) << path;
        EXPECT_LT(cost.peak_kb, most_reject_kb) << path;
    }
}

// The largest pictures load; one pixel more is rejected (above).
TEST_F(image_files_test, pictures_at_the_size_limit_load)
{
    const int side = int(most_picture_side);
    std::string wide = dir + "/wide.png", tall = dir + "/tall.png", jpg = dir + "/wide.jpg", bmp = dir + "/wide.bmp";
    write_png(wide, side, 1, std::vector<uint32_t>(size_t(side), 0xFF000000), false);
    write_png(tall, 1, side, std::vector<uint32_t>(size_t(side), 0xFF000000), false);
    write_jpeg(jpg, side, 8, 30, true);
    // Two rows of side * 3 bytes. No padding is added, so this is right only while side * 3 is a
    // multiple of 4, as it is for 4096.
    write_file(bmp, bmp_declaring(side, 2, size_t(side) * 6));
    const struct { std::string path; int width, height; } cases[] = {
        {wide, side, 1}, {tall, 1, side}, {jpg, side, 8}, {bmp, side, 2},
    };
    for (const auto& c : cases) {
        int image = load_image(c.path.c_str(), 0);
        // Stops the test here, as the lines below dereference the surface found for this image.
        ASSERT_NE(image, -1) << c.path;
        EXPECT_EQ(find_surface(image)->width, c.width) << c.path;
        EXPECT_EQ(find_surface(image)->height, c.height) << c.path;
    }
}

// Text and other ancillary chunks are skipped unread; the picture still loads.
TEST_F(image_files_test, png_ancillary_chunks_are_skipped)
{
    write_png(dir + "/p.png", 1, 1, {0xFF336699}, false);
    std::string png = read_file(dir + "/p.png");
    // The extra chunks go in at 33, straight after the header chunk. The zero byte that ends the
    // keyword is built separately, because a literal would stop at it. A lower-case first letter
    // marks a chunk type as ancillary, so a reader that doesn't know "zzZz" may pass over it.
    std::string with_text = png.substr(0, 33) + png_chunk("tEXt", "Comment" + std::string(1, '\0') + std::string(300000, 'x')) +
                            png_chunk("zzZz", "unknown") + png.substr(33);
    decoded_picture pic;
    ASSERT_TRUE(decode_picture(reinterpret_cast<const unsigned char*>(with_text.data()), with_text.size(), pic));
    EXPECT_EQ(pic.pixels[0], 0xFF336699u);
}

}  // namespace
