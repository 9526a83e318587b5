// The game's pictures and screens: the handle table of surfaces, the two frame
// buffers, the draw target and every drawing operation of platform.h. All of
// them end in blend_block, so images, boxes and glyphs share one rounding.
#include "platform/system/handles.h"
#include "platform/surfaces/pages.h"
#include "platform/surfaces/pixels.h"
#include "platform/platform.h"
#include "platform/surfaces/surface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <new>

// Keeps images and screens in a table reached through handles, beside two fixed frame buffers, and
// draws by clipping a source, copying it where needed and blending it onto the current target.
// Drawing calls read target, blend mode and brightness from current_draw at the time of the call,
// so these must be set first. Pixel storage is reference-counted, which lets a derived image
// outlive its source. The default target has no pixels until create_frame_buffers has run.
draw_state current_draw;

// A null slot is free and gets reused. Surfaces are held by pointer, so a surface* from
// find_surface stays valid when the table grows, but not once its slot is reset.
static std::vector<std::unique_ptr<surface>> image_table;   // image handles by index
static surface back_surface, front_surface;

// Largest side and area of a surface the game may ask for.
constexpr int most_side = 16384;
// 67,108,864 pixels, or 256 MiB at four bytes each; 16384 x 4096 just fits.
constexpr long most_area = 1L << 26;

// Expects a fresh surface. On false it holds no pixels, though its size may already be filled in.
static bool make_pixels(surface& s, int width, int height, bool has_alpha, bool drawable)
{
    // The sides are tested before the product, which therefore stays within 2^28 and cannot
    // overflow even a 32-bit long.
    if (width <= 0 || height <= 0 || width > most_side || height > most_side ||
        long(width) * height > most_area)
        return false;
    s.width = width, s.height = height, s.stride = width;
    s.has_alpha = has_alpha, s.drawable = drawable;
    // Transparent black is all zero bits: fresh zeroed pages from calloc are
    // only touched when drawn on, which keeps start-up's many screens cheap.
    size_t count = size_t(width) * size_t(height);
    uint32_t* pixels = static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));
    if (!pixels) return false;
    // An opaque surface has every pixel written here anyway, so its pages are mapped in one go
    // first; a surface with alpha skips both and leaves its pages untouched.
    if (!has_alpha) {
        map_pages_now(pixels, count * sizeof(uint32_t));
        std::fill(pixels, pixels + count, 0xFF000000u);
    }
    // Memory from calloc must go back through free, not the default delete[]. If allocating the
    // reference count throws, shared_ptr calls free itself.
    s.storage = std::shared_ptr<uint32_t[]>(pixels, std::free);
    s.pixels = pixels;
    return true;
}

static int add_surface(surface&& s)
{
    // Takes the lowest free slot: with 0 and 2 in use, the new surface gets index 1. Should
    // make_unique throw below, a slot just appended stays null and so counts as free.
    size_t index = 0;
    while (index < image_table.size() && image_table[index]) ++index;
    if (index > size_t(handle_index_mask)) return -1;
    if (index == image_table.size()) image_table.emplace_back();
    image_table[index] = std::make_unique<surface>(std::move(s));
    return make_handle(image_handle_kind, int(index));
}

unsigned long surface_lookups = 0;

surface* find_surface(int handle)
{
    ++surface_lookups;
    // The buffers live outside the table and count as missing while their pixels are null, as
    // before create_frame_buffers or after a failed allocation.
    if (handle == back_buffer) return back_surface.pixels ? &back_surface : nullptr;
    if (handle == front_buffer) return front_surface.pixels ? &front_surface : nullptr;
    if (handle_kind(handle) != image_handle_kind) return nullptr;
    size_t index = size_t(handle_index(handle));
    return index < image_table.size() ? image_table[index].get() : nullptr;
}

void free_all_surfaces()
{
    image_table.clear();
    back_surface = surface();
    front_surface = surface();
    // An image handle kept as target would now name an empty slot.
    current_draw.target = back_buffer;
}

void create_frame_buffers(int width, int height)
{
    free_all_surfaces();
    make_pixels(back_surface, width, height, false, true);
    make_pixels(front_surface, width, height, false, true);
}

int delete_surface(int handle)
{
    // The kind is tested first because find_surface also accepts the two frame buffers, which have
    // no table slot to reset.
    if (handle_kind(handle) != image_handle_kind || !find_surface(handle)) return -1;
    image_table[size_t(handle_index(handle))].reset();
    if (current_draw.target == handle) current_draw.target = back_buffer;
    return 0;
}

// Looked up anew for each operation instead of keeping a pointer, which would dangle after
// delete_surface.
static surface* draw_target() { return find_surface(current_draw.target); }

void blend_block(surface& dst, int x, int y, const uint32_t* src, int src_stride,
                 int w, int h, bool src_has_alpha, bool trans)
{
    // src and w must use x before it becomes 0: x = -3 with w = 10 skips 3 source pixels and
    // leaves 7 to draw at column 0.
    if (x < 0) src -= x, w += x, x = 0;
    // With src_stride 0 the same source row serves every target row, so skipping rows leaves src
    // where it is.
    if (y < 0) src -= long(y) * src_stride, h += y, y = 0;
    w = std::min(w, dst.width - x);
    h = std::min(h, dst.height - y);
    if (w <= 0 || h <= 0) return;
    blend_setup setup;
    setup.mode = current_draw.blend_mode;
    setup.strength = current_draw.blend_strength;
    setup.bright_r = current_draw.bright_r;
    setup.bright_g = current_draw.bright_g;
    setup.bright_b = current_draw.bright_b;
    setup.key_colour = current_draw.key_colour;
    setup.src_has_alpha = src_has_alpha;
    setup.trans = trans;
    setup.dst_has_alpha = dst.has_alpha;
    blend_rows(dst.pixels + long(y) * dst.stride + x, dst.stride, src, src_stride, w, h, setup);
}

// A rectangle of a surface's pixels, copied (and mirrored) when drawing it
// straight from the surface could read pixels already overwritten.
struct source_block {
    // Points into the surface or into copy below. Moving the block keeps it valid, but a copied
    // block would still point into the original's vector.
    const uint32_t* pixels = nullptr;
    int stride = 0;
    std::vector<uint32_t> copy;
};

// The rectangle must already lie inside src; nothing is clipped here.
static source_block take_block(const surface& src, int sx, int sy, int w, int h, bool mirror,
                               const surface& dst)
{
    source_block b;
    const uint32_t* first = src.pixels + long(sy) * src.stride + sx;
    // Storage is compared, not the surfaces, because a derived image shares pixels with its
    // source. Sharing alone forces the copy, even if the areas do not overlap.
    if (!mirror && src.storage != dst.storage) {
        b.pixels = first, b.stride = src.stride;
        return b;
    }
    b.copy.resize(size_t(w) * size_t(h));
    for (int row = 0; row < h; ++row) {
        const uint32_t* from = first + long(row) * src.stride;
        uint32_t* to = b.copy.data() + size_t(row) * size_t(w);
        if (mirror) std::reverse_copy(from, from + w, to);
        else std::copy(from, from + w, to);
    }
    b.pixels = b.copy.data(), b.stride = w;
    return b;
}

// A new surface of its own pixels; -1 when it is too large or memory runs out.
static int make_surface(int width, int height, bool has_alpha, bool drawable)
{
    // A failed calloc comes back as false, while the reference count and the table growth can
    // throw; both end as -1.
    try {
        surface s;
        if (!make_pixels(s, width, height, has_alpha, drawable)) return -1;
        return add_surface(std::move(s));
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int adopt_image(int width, int height, bool has_alpha, std::unique_ptr<uint32_t[]> pixels)
{
    if (!pixels || width <= 0 || height <= 0 || width > most_side || height > most_side ||
        long(width) * height > most_area)
        return -1;
    try {
        surface s;
        s.width = width, s.height = height, s.stride = width;
        s.has_alpha = has_alpha, s.drawable = false;
        // Must be read before the move below, which leaves the unique_ptr null. Since pixels is
        // owned by value, a failed call frees it too.
        s.pixels = pixels.get();
        s.storage = std::shared_ptr<uint32_t[]>(std::move(pixels));
        return add_surface(std::move(s));
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int make_screen(int width, int height, int has_alpha) { return make_surface(width, height, has_alpha != 0, true); }

int make_image(int width, int height, int has_alpha) { return make_surface(width, height, has_alpha != 0, false); }

int set_draw_target(int handle)
{
    surface* s = find_surface(handle);
    // Plain and derived images are refused, and the previous target then stays in force.
    if (!s || !s->drawable) return -1;
    current_draw.target = handle;
    return 0;
}

int clear_target(void)
{
    surface* t = draw_target();
    if (!t) return -1;
    uint32_t fill = t->has_alpha ? 0u : 0xFF000000u;
    for (int y = 0; y < t->height; ++y)
        std::fill_n(t->pixels + long(y) * t->stride, t->width, fill);
    return 0;
}

int draw_image_part(int x, int y, int src_x, int src_y, int width, int height, int image, int trans, int mirror)
{
    surface* t = draw_target();
    surface* s = find_surface(image);
    if (!t || !s) return -1;
    // Keep the part inside the image; a mirrored part loses its columns on the other side.
    if (src_x < 0) {
        // Unmirrored, src_x = -2 shifts the drawing 2 to the right. Mirrored, the missing left
        // columns would have appeared at the right end, so only the width shrinks.
        if (!mirror) x -= src_x;
        width += src_x, src_x = 0;
    }
    if (src_x + width > s->width) {
        // In a 10-wide image, src_x = 4 and width = 10 overhang by 4; mirrored, those columns come
        // first on the target, so x moves 4 right and 6 columns remain.
        if (mirror) x += src_x + width - s->width;
        width = s->width - src_x;
    }
    if (src_y < 0) y -= src_y, height += src_y, src_y = 0;
    height = std::min(height, s->height - src_y);
    if (width <= 0 || height <= 0) return 0;
    source_block b = take_block(*s, src_x, src_y, width, height, mirror != 0, *t);
    blend_block(*t, x, y, b.pixels, b.stride, width, height, s->has_alpha, trans != 0);
    return 0;
}

int draw_image(int x, int y, int image, int trans)
{
    surface* s = find_surface(image);
    if (!s) return -1;
    return draw_image_part(x, y, 0, 0, s->width, s->height, image, trans, 0);
}

// Nearest mapping: target column x1 + i shows source column ((2i + 1) w) / (2 (x2 - x1)),
// the source pixel under the centre of the target pixel; rows likewise.
int draw_image_stretched(int x1, int y1, int x2, int y2, int image, int trans)
{
    surface* t = draw_target();
    surface* s = find_surface(image);
    if (!t || !s) return -1;
    long dw = long(x2) - x1, dh = long(y2) - y1;
    long i0 = std::max(0L, -long(x1)), i1 = std::min(dw, long(t->width) - x1);
    long j0 = std::max(0L, -long(y1)), j1 = std::min(dh, long(t->height) - y1);
    // Also catches x2 <= x1 and y2 <= y1, so the divisions by dw and dh below never see zero.
    if (i0 >= i1 || j0 >= j1) return 0;
    source_block b = take_block(*s, 0, 0, s->width, s->height, false, *t);
    std::vector<uint32_t> row(size_t(i1 - i0));
    for (long j = j0; j < j1; ++j) {
        const uint32_t* from = b.pixels + long((2 * j + 1) * s->height / (2 * dh)) * b.stride;
        // For a 4-wide source over 8 columns, i = 3 gives 7 * 4 / 16 = 1 and i = 7 gives 15 * 4 /
        // 16 = 3, so the index stays below the source width.
        for (long i = i0; i < i1; ++i) row[size_t(i - i0)] = from[(2 * i + 1) * s->width / (2 * dw)];
        blend_block(*t, int(x1 + i0), int(y1 + j), row.data(), 0, int(i1 - i0), 1, s->has_alpha, trans != 0);
    }
    return 0;
}

// Inverse nearest mapping about the pivot (w/2, h/2): target offset (rx, ry)
// from (cx, cy) shows source pixel pivot + round(R(-angle) (rx, ry) / scale).
// Angles within a hair of a quarter turn use exact sines, so a quarter turn
// at scale 1 moves every pixel exactly.
int draw_image_rotated(int cx, int cy, double scale, double angle, int image, int trans, int mirror)
{
    surface* t = draw_target();
    surface* s = find_surface(image);
    if (!t || !s) return -1;
    // Written as a negated test so that a NaN scale is rejected too.
    if (!(scale > 0) || !std::isfinite(angle) || scale > most_side) return 0;
    double c = std::cos(angle), sn = std::sin(angle);
    double turns = std::nearbyint(angle / (std::numbers::pi / 2));
    if (std::fabs(angle - turns * std::numbers::pi / 2) < 1e-6) {
        constexpr int cos_table[4] = {1, 0, -1, 0}, sin_table[4] = {0, 1, 0, -1};
        // Adding 4 keeps the index positive: turns = -1 gives 3, cosine 0 and sine -1.
        int k = int(std::fmod(turns, 4.0) + 4) % 4;
        c = cos_table[k], sn = sin_table[k];
    }
    const int pw = s->width / 2, ph = s->height / 2;
    double left = 0, right = 0, top = 0, bottom = 0;
    // Turns the four corners about the pivot to find the target box. For an odd width of 5, pw is
    // 2 and the columns reach from -2 to 3.
    for (int corner = 0; corner < 4; ++corner) {
        double a = (corner & 1 ? s->width - pw : -pw) * scale;
        double b = (corner & 2 ? s->height - ph : -ph) * scale;
        double x = c * a - sn * b, y = sn * a + c * b;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
    // The extra pixels on each side absorb rounding; a box that is too large does no harm, since
    // each pixel is tested against the source below.
    long x0 = std::max(0L, cx + long(std::floor(left)) - 1), x1 = std::min(long(t->width), cx + long(std::ceil(right)) + 2);
    long y0 = std::max(0L, cy + long(std::floor(top)) - 1), y1 = std::min(long(t->height), cy + long(std::ceil(bottom)) + 2);
    if (x0 >= x1 || y0 >= y1) return 0;
    source_block b = take_block(*s, 0, 0, s->width, s->height, mirror != 0, *t);
    std::vector<uint32_t> run(size_t(x1 - x0));
    for (long y = y0; y < y1; ++y) {
        long start = x1;
        size_t length = 0;
        // Goes one step past the last column, where inside stays false, so a run reaching the edge
        // is still drawn.
        for (long x = x0; x <= x1; ++x) {
            bool inside = false;
            if (x < x1) {
                double rx = double(x - cx), ry = double(y - cy);
                // At a quarter turn (c = 0, sn = 1) and scale 1, target offset (0, 5) reads column
                // pw + 5 of row ph, so the source's right side points down.
                long u = pw + std::lround((c * rx + sn * ry) / scale);
                long v = ph + std::lround((c * ry - sn * rx) / scale);
                inside = u >= 0 && u < s->width && v >= 0 && v < s->height;
                if (inside) {
                    if (!length) start = x;
                    run[length++] = b.pixels[v * b.stride + u];
                }
            }
            if (!inside && length) {
                blend_block(*t, int(start), int(y), run.data(), 0, int(length), 1, s->has_alpha, trans != 0);
                length = 0;
            }
        }
    }
    return 0;
}

int derive_image(int src_x, int src_y, int width, int height, int source)
{
    surface* s = find_surface(source);
    // Subtracting from the image size, after the sign checks, avoids the overflow that src_x +
    // width could cause.
    if (!s || src_x < 0 || src_y < 0 || width <= 0 || height <= 0 ||
        width > s->width - src_x || height > s->height - src_y)
        return -1;
    surface d;
    // Rows are still spaced as in the source, so the stride may exceed the width.
    d.width = width, d.height = height, d.stride = s->stride;
    d.pixels = s->pixels + long(src_y) * s->stride + src_x;
    d.has_alpha = s->has_alpha;
    d.drawable = false;
    // Shares the pixels without copying: later drawing into the source shows here, and deleting
    // the source leaves them alive.
    d.storage = s->storage;
    try {
        return add_surface(std::move(d));
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int grab_target(int x1, int y1, int x2, int y2, int dest)
{
    surface* t = draw_target();
    surface* d = find_surface(dest);
    if (!t || !d) return -1;
    // Target pixel (x, y) goes to (x - x1, y - y1) of dest, inside both.
    long gx0 = std::max(long(x1), 0L), gy0 = std::max(long(y1), 0L);
    // With an 800-wide target, a 100-wide dest, x1 = -10 and x2 = 200, columns 0 to 89 are taken
    // and land in columns 10 to 99 of dest.
    long gx1 = std::min({long(x2), long(t->width), long(x1) + d->width});
    long gy1 = std::min({long(y2), long(t->height), long(y1) + d->height});
    if (gx0 >= gx1 || gy0 >= gy1) return 0;
    const int w = int(gx1 - gx0), h = int(gy1 - gy0);
    source_block b = take_block(*t, int(gx0), int(gy0), w, h, false, *d);
    // Or-ing this in forces alpha to 255 for an opaque dest and keeps the target's own alpha
    // otherwise. Blend mode and brightness play no part in a grab.
    const uint32_t alpha = d->has_alpha ? 0u : 0xFF000000u;
    for (int row = 0; row < h; ++row) {
        const uint32_t* from = b.pixels + long(row) * b.stride;
        uint32_t* to = d->pixels + long(gy0 - y1 + row) * d->stride + (gx0 - x1);
        for (int i = 0; i < w; ++i) to[i] = from[i] | alpha;
    }
    return 0;
}

int set_blend(int mode, int strength)
{
    // Stored unchecked; the kernels blend an unknown mode as mode 1.
    current_draw.blend_mode = mode;
    current_draw.blend_strength = std::clamp(strength, 0, 255);
    return 0;
}

int set_bright(int r, int g, int b)
{
    current_draw.bright_r = std::clamp(r, 0, 255);
    current_draw.bright_g = std::clamp(g, 0, 255);
    current_draw.bright_b = std::clamp(b, 0, 255);
    return 0;
}

unsigned rgb(int r, int g, int b)
{
    // Clamping before the shift keeps a channel from spilling into its neighbour: (300, -5, 16)
    // gives 0xFF0010.
    return unsigned(std::clamp(r, 0, 255)) << 16 | unsigned(std::clamp(g, 0, 255)) << 8 |
           unsigned(std::clamp(b, 0, 255));
}

int set_key_colour(int r, int g, int b)
{
    current_draw.key_colour = rgb(r, g, b);
    return 0;
}

// One solid rectangle of the box, clipped to the target before a row of colour is made.
static void fill_rect(surface& t, long x1, long y1, long x2, long y2, uint32_t colour)
{
    x1 = std::max(x1, 0L), y1 = std::max(y1, 0L);
    x2 = std::min(x2, long(t.width)), y2 = std::min(y2, long(t.height));
    if (x1 >= x2 || y1 >= y2) return;
    std::vector<uint32_t> row(size_t(x2 - x1), colour);
    // Stride 0 repeats the one row down the box, and trans = false lets a box in the key colour
    // still be drawn.
    blend_block(t, int(x1), int(y1), row.data(), 0, int(x2 - x1), int(y2 - y1), false, false);
}

int draw_box(int x1, int y1, int x2, int y2, unsigned colour, int fill)
{
    surface* t = draw_target();
    if (!t) return -1;
    const uint32_t c = colour | 0xFF000000u;
    if (x1 >= x2 || y1 >= y2) return 0;
    if (fill) {
        fill_rect(*t, x1, y1, x2, y2, c);
        return 0;
    }
    // The four strips never overlap, because a translucent outline would otherwise blend its
    // corners twice. A 4 x 3 box draws 4 + 4 + 1 + 1 = 10 pixels.
    fill_rect(*t, x1, y1, x2, y1 + 1L, c);
    if (y2 - 1L > y1) fill_rect(*t, x1, y2 - 1L, x2, y2, c);
    fill_rect(*t, x1, y1 + 1L, x1 + 1L, y2 - 1L, c);
    // Skipped for a box one pixel wide, whose left side already covers that column.
    if (x2 - 1L > x1) fill_rect(*t, x2 - 1L, y1 + 1L, x2, y2 - 1L, c);
    return 0;
}

int filter_image(int image, int kind, int param1, int param2)
{
    surface* s = find_surface(image);
    if (!s) return -1;
    // Both filters work in place, so surfaces sharing this storage change as well. Halving leaves
    // width and height as they were; the result fills just the top-left quarter.
    if (kind == 1) blur_pixels(s->pixels, s->width, s->height, s->stride, param1, param2);
    else if (kind == 2) halve_pixels(s->pixels, s->width, s->height, s->stride);
    else return -1;
    return 0;
}
