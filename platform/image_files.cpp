// Picture files: load_image reads the game's PNG, JPEG and BMP pictures into
// image surfaces; save_screen writes a rectangle of the draw target as a
// 24-bit BMP without ever leaving a half-written file behind.
#include "platform/handles.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "platform/trace.h"

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

// Largest picture accepted, in pixels per side and in total.
constexpr unsigned most_picture_side = 16384;
// Equals 67,108,864 pixels, or 256 MiB at four bytes each. 8192 x 8192 just passes, while 16384 x
// 16384 fails on area although each side is allowed.
constexpr unsigned long most_picture_area = 1UL << 26;

// A decoded picture: width x height pixels 0xAARRGGBB.
struct picture {
    int width = 0, height = 0;
    bool has_alpha = false;
    std::vector<uint32_t> pixels;
};

// The sides are tested before the product, so width * height is at most 2^28 when it is computed
// and cannot overflow even a 32-bit unsigned long.
static bool picture_size_ok(unsigned long width, unsigned long height)
{
    return width > 0 && height > 0 && width <= most_picture_side && height <= most_picture_side &&
           width * height <= most_picture_area;
}

// Appends to bytes, so the caller passes an empty vector. After a read error, the part already
// read stays in it.
static bool read_whole_file(const char* path, std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart,
    // and it must be asked before the close.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// ---- PNG ----------------------------------------------------------------------

struct png_source {
    const unsigned char* bytes;
    // at never passes size, so size - at is the count of unread bytes and cannot wrap.
    size_t size, at;
};

static void png_read_bytes(png_structp png, png_bytep out, size_t count)
{
    png_source* src = static_cast<png_source*>(png_get_io_ptr(png));
    // png_error does not return: it goes through png_fail to the setjmp in decode_png, so the copy
    // below runs only when enough bytes remain.
    if (count > src->size - src->at) png_error(png, "truncated");
    std::memcpy(out, src->bytes + src->at, count);
    src->at += count;
}

static void png_quiet(png_structp, png_const_charp) {}

// libpng requires its error handler not to return. The message is dropped; the caller only learns
// that decoding failed.
static void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Everything a longjmp may skip is plain data owned by the caller.
static bool decode_png(const std::vector<unsigned char>& bytes, picture& out, std::vector<png_bytep>& rows)
{
    png_source src = {bytes.data(), bytes.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // From here on, errors raised inside libpng and the longjmp calls below land in this branch,
    // which frees both structs. png and info are not changed after setjmp, so their values still
    // hold after a jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, png_read_bytes);
    png_set_user_limits(png, most_picture_side, most_picture_side);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    int colour = png_get_color_type(png, info);
    if (!picture_size_ok(width, height)) png_longjmp(png, 1);
    // A palette, grey or RGB picture can carry transparency in a tRNS chunk without the alpha bit
    // in its colour type; png_set_expand turns that chunk into a real alpha channel.
    bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    out.has_alpha = (colour & PNG_COLOR_MASK_ALPHA) || trns;
    png_set_expand(png);
    png_set_strip_16(png);
    // The palette type has the colour bit set as well, so only grey pictures, with or without
    // alpha, take this step.
    if (!(colour & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    // Bytes in the order blue, green, red, alpha read as 0xAARRGGBB in a little-endian uint32_t.
    png_set_bgr(png);
    if (!out.has_alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Applies the conversions requested above to info. Before this call, png_get_rowbytes would
    // describe the file's own row format instead of the output.
    png_read_update_info(png, info);
    // Confirms that the conversions gave four bytes per pixel, such as 400 for a width of 100; a
    // longer row would write past its place in pixels.
    if (png_get_rowbytes(png, info) != size_t(width) * 4) png_longjmp(png, 1);
    out.width = int(width), out.height = int(height);
    out.pixels.resize(size_t(width) * height);
    // The row pointers are filled in only after pixels has its final size, because a resize may
    // move the buffer.
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(out.pixels.data() + size_t(y) * width);
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so a file cut off after its pixels still fails. By then out is
    // already filled, so a caller may use it only when the result is true.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// ---- JPEG ---------------------------------------------------------------------

struct jpeg_failure {
    // Must stay the first member: cinfo->err points at manager, and jpeg_fail casts that pointer
    // back to the whole struct to reach jump.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// Takes the place of the library's error_exit, which would end the process, and must not return
// either.
static void jpeg_fail(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<jpeg_failure*>(cinfo->err)->jump, 1);
}

// Warnings are ignored, except running out of data: a cut-off picture is corrupt.
static void jpeg_message(j_common_ptr cinfo, int level)
{
    // Negative levels are warnings, the rest trace messages. On running out of data the library
    // only warns and makes up the rest of the picture, so this warning is turned into a failure.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) jpeg_fail(cinfo);
}

static bool decode_jpeg(const std::vector<unsigned char>& bytes, picture& out)
{
    jpeg_decompress_struct cinfo;
    jpeg_failure failure;
    cinfo.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpeg_fail;
    failure.manager.emit_message = jpeg_message;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Must come after jpeg_read_header, which sets a default output colour space, and before
    // jpeg_start_decompress, which acts on it. It gives four bytes per pixel in the same order as
    // the PNG path.
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    // The output size is known once decompression has started. Failing through jpeg_fail rather
    // than returning lets the setjmp branch release cinfo.
    if (!picture_size_ok(cinfo.output_width, cinfo.output_height) || cinfo.output_components != 4)
        jpeg_fail(reinterpret_cast<j_common_ptr>(&cinfo));
    out.width = int(cinfo.output_width), out.height = int(cinfo.output_height);
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and picks the next
    // row's place in pixels.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(out.pixels.data() + size_t(cinfo.output_scanline) * size_t(out.width));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    for (uint32_t& p : out.pixels) p |= 0xFF000000u;
    out.has_alpha = false;
    return true;
}

// ---- BMP ----------------------------------------------------------------------

static uint32_t read_u32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
static uint16_t read_u16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// 24- and 32-bit uncompressed BMPs (32-bit also with the plain BGRX masks),
// bottom-up or top-down; every offset is checked against the file size.
static bool decode_bmp(const std::vector<unsigned char>& bytes, picture& out)
{
    const size_t size = bytes.size();
    // 54 is the 14-byte file header plus the 40-byte info header. It covers the fixed fields read
    // below and keeps size - 14 from wrapping.
    if (size < 54) return false;
    const unsigned char* b = bytes.data();
    uint32_t data_at = read_u32(b + 10), info_size = read_u32(b + 14);
    if (info_size < 40 || info_size > size - 14) return false;
    int32_t width = int32_t(read_u32(b + 18)), height = int32_t(read_u32(b + 22));
    uint16_t planes = read_u16(b + 26), bits = read_u16(b + 28);
    uint32_t compression = read_u32(b + 30);
    if (planes != 1 || (bits != 24 && bits != 32)) return false;
    if (compression == 3 && bits == 32) {
        // The three colour masks take bytes 54 to 65, beyond what the first size test covered.
        if (size < 14 + 40 + 12) return false;
        if (read_u32(b + 54) != 0x00FF0000 || read_u32(b + 58) != 0x0000FF00 || read_u32(b + 62) != 0x000000FF)
            return false;
    } else if (compression != 0) {
        return false;
    }
    // INT32_MIN is refused because negating it for a top-down picture would overflow.
    if (width <= 0 || height == 0 || height == INT32_MIN) return false;
    const bool top_down = height < 0;
    const unsigned long w = unsigned(width), h = top_down ? unsigned(-height) : unsigned(height);
    if (!picture_size_ok(w, h)) return false;
    // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits give (120 + 31) / 32 * 4 =
    // 16 bytes, 15 of them pixels.
    const unsigned long long row_bytes = ((unsigned long long)w * bits + 31) / 32 * 4;
    // data_at is compared first so that size - data_at cannot wrap; the product is computed in 64
    // bits.
    if (data_at > size || row_bytes * h > size - data_at) return false;
    out.width = int(w), out.height = int(h), out.has_alpha = false;
    out.pixels.resize(w * h);
    const int step = bits / 8;
    for (unsigned long y = 0; y < h; ++y) {
        // Pixels are stored top row first, so for a bottom-up file row 0 comes from file row h -
        // 1.
        const unsigned char* row = b + data_at + row_bytes * (top_down ? y : h - 1 - y);
        uint32_t* to = out.pixels.data() + y * w;
        for (unsigned long x = 0; x < w; ++x, row += step)
            to[x] = 0xFF000000u | uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0];
    }
    return true;
}

// The format is chosen by the leading bytes, so a file's extension plays no part.
static bool decode_picture(const std::vector<unsigned char>& bytes, picture& out)
{
    static const unsigned char png_mark[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), png_mark, 8) == 0) {
        std::vector<png_bytep> rows;
        return decode_png(bytes, out, rows);
    }
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return decode_jpeg(bytes, out);
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return decode_bmp(bytes, out);
    return false;
}

int load_image(const char* path, int flags)
{
    (void)flags;
    int handle = -1;
    std::vector<unsigned char> bytes;
    picture pic;
    if (path && read_whole_file(path, bytes) && decode_picture(bytes, pic)) {
        handle = make_image(pic.width, pic.height, pic.has_alpha ? 1 : 0);
        // Copies the pixels as one run, which relies on the new image's rows lying end to end with
        // no gap between them.
        if (surface* s = find_surface(handle)) std::copy(pic.pixels.begin(), pic.pixels.end(), s->pixels);
    }
    if (trace_enabled()) trace_line("load_image %s %d", path ? path : "", handle);
    return handle;
}

// ---- saving -------------------------------------------------------------------

static void put_u16(std::string& s, unsigned v) { s += char(v & 255), s += char(v >> 8 & 255); }
static void put_u32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s += char(v >> (8 * i) & 255);
}

// The rectangle as a 24-bit bottom-up BMP, or empty when it leaves the target.
static std::string bmp_bytes(const surface& t, int x1, int y1, int x2, int y2)
{
    // x2 and y2 are exclusive, so they may equal the target's width and height. Passing this test
    // also makes both differences below positive.
    if (x1 < 0 || y1 < 0 || x2 > t.width || y2 > t.height || x1 >= x2 || y1 >= y2) return {};
    const uint32_t w = uint32_t(x2 - x1), h = uint32_t(y2 - y1);
    // Rounds the row up to four bytes: 5 pixels take 15 bytes and are stored as 16.
    const uint32_t row_bytes = (w * 3 + 3) / 4 * 4, data = row_bytes * h;
    std::string s;
    s.reserve(54 + data);
    s += "BM";
    put_u32(s, 54 + data);
    put_u32(s, 0);
    put_u32(s, 54);
    put_u32(s, 40);
    put_u32(s, w);
    // A positive height marks the rows as bottom-up, matching the loop below, which starts at line
    // y2 - 1.
    put_u32(s, h);
    put_u16(s, 1);
    put_u16(s, 24);
    put_u32(s, 0);
    put_u32(s, data);
    put_u32(s, 2835);   // 72 dots per inch
    put_u32(s, 2835);
    put_u32(s, 0);
    put_u32(s, 0);
    for (uint32_t row = 0; row < h; ++row) {
        // Lines of the target are stride pixels apart, which need not be its width.
        const uint32_t* p = t.pixels + long(y2 - 1 - int(row)) * t.stride + x1;
        for (uint32_t x = 0; x < w; ++x) s += char(p[x] & 255), s += char(p[x] >> 8 & 255), s += char(p[x] >> 16 & 255);
        s.append(row_bytes - w * 3, '\0');
    }
    return s;
}

// Writes bytes to path through a temporary file in the same folder, so that an
// existing file survives any failure.
static bool replace_file(const char* path, const std::string& bytes)
{
    std::string temp = std::string(path) + ".saving";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose writes out what is still buffered, so its failure counts as a failed write. It stands
    // before && so that the file is closed even when fwrite fell short.
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), path) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

// Returns 0 once the file is in place and -1 otherwise: no draw target, a null or empty path, a
// type other than 0, a rectangle outside the target or a failed write.
int save_screen(int x1, int y1, int x2, int y2, const char* path, int type, int quality, int param1, int param2)
{
    (void)quality, (void)param1, (void)param2;
    int result = -1;
    surface* t = find_surface(current_draw.target);
    if (t && path && *path && type == 0) {
        std::string bytes = bmp_bytes(*t, x1, y1, x2, y2);
        if (!bytes.empty() && replace_file(path, bytes)) result = 0;
    }
    if (trace_enabled()) trace_line("save_screen %s %d", path ? path : "", result);
    return result;
}
