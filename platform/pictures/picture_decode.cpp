// The picture decoders: PNG through libpng, JPEG through libjpeg, BMP by hand,
// each from a file's bytes in memory. A picture's size is checked from its
// header before any pixel buffer is made; a corrupt or truncated file fails
// whole rather than showing half a picture; nothing here throws.
//
// The libraries report errors by longjmp, so each step that may jump is a
// function of its own whose frame holds nothing to destroy; buffers with
// owners live in the caller, between the steps.
#include "platform/pictures/picture_decode.h"
#include "platform/surfaces/pages.h"

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

namespace {

bool picture_size_ok(unsigned long width, unsigned long height)
{
    return width > 0 && height > 0 && width <= most_picture_side && height <= most_picture_side;
}

// Pixels for a picture, left unwritten (the decoder writes every row) but
// mapped at once, as a picture whose data cannot fill it is turned away
// before; null when there is no memory.
std::unique_ptr<uint32_t[]> new_pixels(unsigned long width, unsigned long height)
{
    std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[width * height]);
    if (pixels) map_pages_now(pixels.get(), width * height * sizeof(uint32_t));
    return pixels;
}

uint32_t big32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
unsigned big16(const unsigned char* p) { return unsigned(p[0]) << 8 | p[1]; }
uint32_t little32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t little16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

const unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool is_png(const unsigned char* b, size_t size) { return size >= 8 && std::memcmp(b, png_signature, 8) == 0; }
bool is_jpeg(const unsigned char* b, size_t size) { return size >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }
bool is_bmp(const unsigned char* b, size_t size) { return size >= 2 && b[0] == 'B' && b[1] == 'M'; }

// ---- PNG ----------------------------------------------------------------------

// Deflate packs at most 1,032 bytes into one (a 258-byte match coded in two
// bits), so a PNG whose remaining bytes could not hold its rows is cut short;
// it is rejected before its pixels are made.
constexpr size_t deflate_most_ratio = 1032;

// Largest chunk libpng may allocate for. The decoder keeps only the palette
// and the transparency, both under 1 KiB; every other ancillary chunk (text,
// colour profiles, anything unknown) is skipped without being stored.
constexpr png_alloc_size_t most_png_chunk = 1 << 20;

struct png_source {
    const unsigned char* bytes;
    size_t size, at;
};

void png_read_bytes(png_structp png, png_bytep out, size_t count)
{
    png_source* src = static_cast<png_source*>(png_get_io_ptr(png));
    if (count > src->size - src->at) png_error(png, "truncated");
    std::memcpy(out, src->bytes + src->at, count);
    src->at += count;
}

void png_quiet(png_structp, png_const_charp) {}
void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

struct png_reader {
    png_source src;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_reader(const unsigned char* bytes, size_t size) : src{bytes, size, 0} {}
    ~png_reader()
    {
        if (png) png_destroy_read_struct(&png, &info, nullptr);
    }
};

// Reads the signature and the chunks up to the pixels and sets up the
// conversion to 0xAARRGGBB; false for a bad or too large picture.
bool png_read_header(png_reader& r, png_uint_32& width, png_uint_32& height, bool& has_alpha)
{
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_read_fn(r.png, &r.src, png_read_bytes);
    png_set_user_limits(r.png, most_picture_side, most_picture_side);
    png_set_chunk_malloc_max(r.png, most_png_chunk);
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(r.png, r.info);
    width = png_get_image_width(r.png, r.info);
    height = png_get_image_height(r.png, r.info);
    if (!picture_size_ok(width, height)) return false;
    const size_t row_bits = size_t(width) * png_get_channels(r.png, r.info) * png_get_bit_depth(r.png, r.info);
    if ((row_bits + 7) / 8 * height / deflate_most_ratio > r.src.size - r.src.at) return false;
    int colour = png_get_color_type(r.png, r.info);
    has_alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
    png_set_expand(r.png);
    png_set_strip_16(r.png);
    if (!(colour & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(r.png);
    png_set_bgr(r.png);
    if (!has_alpha) png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    return png_get_rowbytes(r.png, r.info) == size_t(width) * 4;
}

// Reads every row and the chunks after them up to the end mark.
bool png_read_pixels(png_reader& r, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_image(r.png, rows);
    png_read_end(r.png, nullptr);
    return true;
}

// ---- JPEG ---------------------------------------------------------------------

// A progressive picture is refined scan by scan, each a pass over the whole
// picture; real ones have about ten. More than this is a file built to cost time.
constexpr int most_jpeg_scans = 100;
// Huffman coding spends at least one bit on every 8 x 8 block of every
// colour, so a JPEG whose remaining bytes could not hold its blocks is cut
// short; it is rejected before its pixels are made. (Arithmetic coding can
// do with less, and is left to the decoder.)
bool jpeg_data_may_fit(const jpeg_decompress_struct& cinfo)
{
    if (cinfo.arith_code) return true;
    unsigned long long blocks = 0;
    for (int i = 0; i < cinfo.num_components; ++i)
        blocks += (unsigned long long)cinfo.comp_info[i].width_in_blocks * cinfo.comp_info[i].height_in_blocks;
    return blocks / 8 <= cinfo.src->bytes_in_buffer;
}

// The library's working memory: a progressive 4096 x 4096 picture keeps
// 96 MiB of coefficients for its three colours.
constexpr long most_jpeg_memory = 128L << 20;

struct jpeg_reader {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    ~jpeg_reader() { jpeg_destroy_decompress(&cinfo); }   // nothing to free before it was created
};

void jpeg_fail(j_common_ptr cinfo) { std::longjmp(static_cast<jpeg_reader*>(cinfo->client_data)->jump, 1); }

// A warning means corrupt or missing data, which the library would paper
// over with grey; only remarks on the header's metadata are let pass.
void jpeg_message(j_common_ptr cinfo, int level)
{
    if (level >= 0) return;
    int code = cinfo->err->msg_code;
    if (code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR || code == JWRN_BOGUS_ICC) return;
    jpeg_fail(cinfo);
}

void jpeg_count_scans(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > most_jpeg_scans)
        jpeg_fail(cinfo);
}

// Reads the header and sets the output to 0xAARRGGBB; false for a bad or too
// large picture. Nothing of the picture's size is allocated yet.
bool jpeg_read_picture_header(jpeg_reader& r, const unsigned char* bytes, size_t size)
{
    if (setjmp(r.jump)) return false;
    r.cinfo.err = jpeg_std_error(&r.errors);
    r.errors.error_exit = jpeg_fail;
    r.errors.emit_message = jpeg_message;
    r.cinfo.client_data = &r;
    jpeg_create_decompress(&r.cinfo);
    r.cinfo.mem->max_memory_to_use = most_jpeg_memory;
    r.progress.progress_monitor = jpeg_count_scans;
    r.cinfo.progress = &r.progress;
    jpeg_mem_src(&r.cinfo, bytes, static_cast<unsigned long>(size));
    if (jpeg_read_header(&r.cinfo, TRUE) != JPEG_HEADER_OK) return false;
    if (!picture_size_ok(r.cinfo.image_width, r.cinfo.image_height) || !jpeg_data_may_fit(r.cinfo)) return false;
    r.cinfo.out_color_space = JCS_EXT_BGRA;
    return true;
}

// Decodes every row into pixels (image_width x image_height).
bool jpeg_read_pixels(jpeg_reader& r, uint32_t* pixels)
{
    if (setjmp(r.jump)) return false;
    jpeg_start_decompress(&r.cinfo);
    if (r.cinfo.output_width != r.cinfo.image_width || r.cinfo.output_height != r.cinfo.image_height ||
        r.cinfo.output_components != 4)
        return false;
    while (r.cinfo.output_scanline < r.cinfo.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels + size_t(r.cinfo.output_scanline) * r.cinfo.output_width);
        if (jpeg_read_scanlines(&r.cinfo, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&r.cinfo);
    return true;
}

} // namespace

bool decode_png(const unsigned char* bytes, size_t size, decoded_picture& out) noexcept
{
    if (!bytes || !is_png(bytes, size)) return false;
    png_reader r(bytes, size);
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet);
    if (!r.png) return false;
    r.info = png_create_info_struct(r.png);
    png_uint_32 width = 0, height = 0;
    bool has_alpha = false;
    if (!r.info || !png_read_header(r, width, height, has_alpha)) return false;
    std::unique_ptr<uint32_t[]> pixels = new_pixels(width, height);
    std::unique_ptr<png_bytep[]> rows(new (std::nothrow) png_bytep[height]);
    if (!pixels || !rows) return false;
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(pixels.get() + size_t(y) * width);
    if (!png_read_pixels(r, rows.get())) return false;
    out.width = int(width), out.height = int(height), out.has_alpha = has_alpha;
    out.pixels = std::move(pixels);
    return true;
}

bool decode_jpeg(const unsigned char* bytes, size_t size, decoded_picture& out) noexcept
{
    if (!bytes || !is_jpeg(bytes, size)) return false;
    jpeg_reader r{};
    if (!jpeg_read_picture_header(r, bytes, size)) return false;
    const unsigned long width = r.cinfo.image_width, height = r.cinfo.image_height;
    std::unique_ptr<uint32_t[]> pixels = new_pixels(width, height);
    if (!pixels || !jpeg_read_pixels(r, pixels.get())) return false;
    for (size_t i = 0, n = width * height; i < n; ++i) pixels[i] |= 0xFF000000u;
    out.width = int(width), out.height = int(height), out.has_alpha = false;
    out.pixels = std::move(pixels);
    return true;
}

// ---- BMP ----------------------------------------------------------------------

// 24- and 32-bit uncompressed BMPs (32-bit also with the plain BGRX masks),
// bottom-up or top-down; every offset is checked against the file size.
bool decode_bmp(const unsigned char* b, size_t size, decoded_picture& out) noexcept
{
    if (!b || !is_bmp(b, size) || size < 54) return false;
    uint32_t data_at = little32(b + 10), info_size = little32(b + 14);
    if (info_size < 40 || info_size > size - 14) return false;
    int32_t width = int32_t(little32(b + 18)), height = int32_t(little32(b + 22));
    uint16_t planes = little16(b + 26), bits = little16(b + 28);
    uint32_t compression = little32(b + 30);
    if (planes != 1 || (bits != 24 && bits != 32)) return false;
    if (compression == 3 && bits == 32) {
        if (size < 14 + 40 + 12) return false;
        if (little32(b + 54) != 0x00FF0000 || little32(b + 58) != 0x0000FF00 || little32(b + 62) != 0x000000FF)
            return false;
    } else if (compression != 0) {
        return false;
    }
    if (width <= 0 || height == 0 || height == INT32_MIN) return false;
    const bool top_down = height < 0;
    const unsigned long w = unsigned(width), h = top_down ? unsigned(-height) : unsigned(height);
    if (!picture_size_ok(w, h)) return false;
    const unsigned long long row_bytes = ((unsigned long long)w * bits + 31) / 32 * 4;
    if (data_at > size || row_bytes * h > size - data_at) return false;
    std::unique_ptr<uint32_t[]> pixels = new_pixels(w, h);
    if (!pixels) return false;
    const int step = bits / 8;
    for (unsigned long y = 0; y < h; ++y) {
        const unsigned char* row = b + data_at + row_bytes * (top_down ? y : h - 1 - y);
        uint32_t* to = pixels.get() + y * w;
        for (unsigned long x = 0; x < w; ++x, row += step)
            to[x] = 0xFF000000u | uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0];
    }
    out.width = int(w), out.height = int(h), out.has_alpha = false;
    out.pixels = std::move(pixels);
    return true;
}

bool decode_picture(const unsigned char* bytes, size_t size, decoded_picture& out) noexcept
{
    if (!bytes) return false;
    if (is_png(bytes, size)) return decode_png(bytes, size, out);
    if (is_jpeg(bytes, size)) return decode_jpeg(bytes, size, out);
    if (is_bmp(bytes, size)) return decode_bmp(bytes, size, out);
    return false;
}

// ---- headers ------------------------------------------------------------------

// The frame header of a JPEG, found by walking the marker segments from the
// start; true (undecided) when the bytes end before it.
static bool jpeg_header_fits(const unsigned char* b, size_t size)
{
    size_t at = 2;
    for (;;) {
        while (at < size && b[at] == 0xFF && at + 1 < size && b[at + 1] == 0xFF) ++at;   // fill bytes
        if (at + 4 > size) return true;
        if (b[at] != 0xFF) return false;
        unsigned marker = b[at + 1];
        bool start_of_frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (start_of_frame) {
            if (at + 9 > size) return true;
            return picture_size_ok(big16(b + at + 7), big16(b + at + 5));
        }
        if (marker == 0xD9 || marker == 0xDA) return false;   // image end or scan data before any frame
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        unsigned length = big16(b + at + 2);
        if (length < 2) return false;
        at += 2 + length;
    }
}

bool picture_header_fits(const unsigned char* b, size_t size) noexcept
{
    if (!b) return false;
    if (is_png(b, size)) {
        if (size < 24) return true;
        return std::memcmp(b + 12, "IHDR", 4) == 0 && picture_size_ok(big32(b + 16), big32(b + 20));
    }
    if (is_jpeg(b, size)) return jpeg_header_fits(b, size);
    if (is_bmp(b, size)) {
        if (size < 26) return true;
        int32_t width = int32_t(little32(b + 18)), height = int32_t(little32(b + 22));
        if (little32(b + 14) < 40 || height == INT32_MIN) return false;
        return width > 0 && picture_size_ok(unsigned(width), height < 0 ? unsigned(-height) : unsigned(height));
    }
    return false;
}
