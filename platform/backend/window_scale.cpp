// The frame in a window of any size: its placement, the way back from window
// pixels to game pixels, and the scalers (whole factors by repeating pixels,
// others bilinear at pixel centres, two colour channels per multiply).
#include "platform/backend/window_scale.h"

#include <algorithm>
#include <cstring>

static long long floor_div(long long a, long long b)
{
    long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

frame_placement place_frame(int window_w, int window_h, int frame_w, int frame_h)
{
    frame_placement p;
    if (window_w <= 0 || window_h <= 0 || frame_w <= 0 || frame_h <= 0) return p;
    // Width-bound when the window is relatively taller than the frame, else height-bound.
    if (static_cast<long long>(window_w) * frame_h <= static_cast<long long>(window_h) * frame_w) {
        p.width = window_w;
        p.height = static_cast<int>((static_cast<long long>(window_w) * frame_h + frame_w / 2) / frame_w);
    } else {
        p.height = window_h;
        p.width = static_cast<int>((static_cast<long long>(window_h) * frame_w + frame_h / 2) / frame_h);
    }
    p.width = std::clamp(p.width, 1, window_w);
    p.height = std::clamp(p.height, 1, window_h);
    p.x = (window_w - p.width) / 2;
    p.y = (window_h - p.height) / 2;
    if (p.width % frame_w == 0 && p.height == p.width / frame_w * frame_h) p.factor = p.width / frame_w;
    return p;
}

// One axis: the frame pixel whose span holds the centre of window pixel w.
static int window_to_frame_axis(int w, int origin, int size, int frame, bool clamp)
{
    if (size <= 0) return w;
    long long g = floor_div((2LL * (w - origin) + 1) * frame, 2LL * size);
    if (clamp) g = std::clamp<long long>(g, 0, frame - 1);
    return static_cast<int>(std::clamp<long long>(g, -1000000000LL, 1000000000LL));
}

void window_to_game(const frame_placement& p, int frame_w, int frame_h, int window_w, int window_h, int wx, int wy,
                    int& gx, int& gy)
{
    const bool inside = wx >= 0 && wy >= 0 && wx < window_w && wy < window_h;
    gx = window_to_frame_axis(wx, p.x, p.width, frame_w, inside);
    gy = window_to_frame_axis(wy, p.y, p.height, frame_h, inside);
}

// One axis: the window pixel whose centre is nearest the centre of frame pixel g.
static int frame_to_window_axis(int g, int origin, int size, int frame)
{
    if (size <= 0 || frame <= 0) return origin;
    g = std::clamp(g, 0, frame - 1);
    long long w = floor_div((2LL * g + 1) * size, 2LL * frame);
    return origin + static_cast<int>(std::clamp<long long>(w, 0, size - 1));
}

void game_to_window(const frame_placement& p, int frame_w, int frame_h, int gx, int gy, int& wx, int& wy)
{
    wx = frame_to_window_axis(gx, p.x, p.width, frame_w);
    wy = frame_to_window_axis(gy, p.y, p.height, frame_h);
}

// Source pixel and weight of each output pixel along one axis: the output
// pixel's centre mapped into the source, minus half a pixel, in 1/256ths.
static void make_axis_table(int src, int dst, std::vector<int>& index, std::vector<uint32_t>& weight)
{
    index.resize(static_cast<size_t>(dst));
    weight.resize(static_cast<size_t>(dst));
    for (int i = 0; i < dst; ++i) {
        long long at = floor_div((2LL * i + 1) * src * 256, 2LL * dst) - 128;
        long long left = floor_div(at, 256);
        long long w = at - left * 256;
        if (left < 0) {
            left = 0;
            w = 0;
        } else if (left >= src - 1) {
            left = src - 2;
            w = 256;
        }
        index[static_cast<size_t>(i)] = static_cast<int>(left);
        weight[static_cast<size_t>(i)] = static_cast<uint32_t>(w);
    }
}

// The vector loops below are built twice, for any x86-64 and for AVX2
// (twice as wide), and the machine's kind picks one when the player starts.
// The pick is made here rather than by the loader (target_clones), which
// Windows programs cannot do.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define vector_loop static inline __attribute__((always_inline))
#define wide_vectors(name, params, args)                                    \
    __attribute__((target("avx2"))) static void name##_avx2 params { name##_loop args; } \
    static void name##_plain params { name##_loop args; }                    \
    static void name params                                                 \
    {                                                                       \
        static const bool avx2 = __builtin_cpu_supports("avx2");            \
        if (avx2) name##_avx2 args; else name##_plain args;                 \
    }
#else
#define vector_loop static inline
#define wide_vectors(name, params, args) static void name params { name##_loop args; }
#endif

// Two rows mixed byte by byte, b weighing w out of 256: 16-bit arithmetic
// that the compiler turns into vector code.
vector_loop void mix_rows_loop(const uint32_t* __restrict a, const uint32_t* __restrict b, uint32_t w,
                               uint32_t* __restrict out, int pixels)
{
    const auto* pa = reinterpret_cast<const uint8_t*>(a);
    const auto* pb = reinterpret_cast<const uint8_t*>(b);
    auto* po = reinterpret_cast<uint8_t*>(out);
    const uint16_t wb = static_cast<uint16_t>(w), wa = static_cast<uint16_t>(256 - w);
    for (int i = 0; i < pixels * 4; ++i)
        po[i] = static_cast<uint8_t>(static_cast<uint16_t>(pa[i] * wa + pb[i] * wb) >> 8);
}
wide_vectors(mix_rows,
             (const uint32_t* __restrict a, const uint32_t* __restrict b, uint32_t w, uint32_t* __restrict out, int pixels),
             (a, b, w, out, pixels))

// Bytes mixed with a weight per byte (wa + wb = 256).
vector_loop void mix_bytes_loop(const uint8_t* __restrict pa, const uint8_t* __restrict pb,
                                const uint16_t* __restrict wa, const uint16_t* __restrict wb,
                                uint8_t* __restrict po, int count)
{
    for (int i = 0; i < count; ++i)
        po[i] = static_cast<uint8_t>(static_cast<uint16_t>(pa[i] * wa[i] + pb[i] * wb[i]) >> 8);
}
wide_vectors(mix_bytes,
             (const uint8_t* __restrict pa, const uint8_t* __restrict pb, const uint16_t* __restrict wa,
              const uint16_t* __restrict wb, uint8_t* __restrict po, int count),
             (pa, pb, wa, wb, po, count))

// One source row scaled across: the two source pixels of each output pixel
// picked out first, then mixed byte by byte with each column's weights (the
// mixing in vector code).
static void scale_row_across(frame_scaler& s, const uint32_t* row, uint32_t* out)
{
    uint32_t* __restrict left = s.left.data();
    uint32_t* __restrict right = s.right.data();
    const int* index = s.col_index.data();
    const int n = s.dst_w;
    for (int i = 0; i < n; ++i) {
        left[i] = row[index[i]];
        right[i] = row[index[i] + 1];
    }
    mix_bytes(reinterpret_cast<const uint8_t*>(left), reinterpret_cast<const uint8_t*>(right),
              s.col_byte_weight_left.data(), s.col_byte_weight_right.data(), reinterpret_cast<uint8_t*>(out), n * 4);
}

static void scale_whole_factor(const uint32_t* src, int src_stride, int src_w, int src_h, uint32_t* dst,
                               int dst_stride, const frame_placement& p)
{
    const int k = p.factor;
    for (int y = 0; y < src_h; ++y) {
        const uint32_t* in = src + static_cast<size_t>(y) * src_stride;
        uint32_t* first = dst + static_cast<size_t>(p.y + y * k) * dst_stride + p.x;
        if (k == 1) {
            std::memcpy(first, in, static_cast<size_t>(src_w) * 4);
            continue;
        }
        uint32_t* out = first;
        for (int x = 0; x < src_w; ++x)
            for (int i = 0; i < k; ++i) *out++ = in[x];
        for (int i = 1; i < k; ++i)
            std::memcpy(first + static_cast<size_t>(i) * dst_stride, first, static_cast<size_t>(p.width) * 4);
    }
}

void scale_frame(frame_scaler& s, const uint32_t* src, int src_stride, int src_w, int src_h, uint32_t* dst,
                 int dst_stride, const frame_placement& p)
{
    if (p.width <= 0 || p.height <= 0 || src_w <= 0 || src_h <= 0) return;
    if (p.factor > 0 && p.width == src_w * p.factor) {
        scale_whole_factor(src, src_stride, src_w, src_h, dst, dst_stride, p);
        return;
    }
    if (src_w < 2 || src_h < 2) return;
    if (s.src_w != src_w || s.src_h != src_h || s.dst_w != p.width || s.dst_h != p.height) {
        s.src_w = src_w;
        s.src_h = src_h;
        s.dst_w = p.width;
        s.dst_h = p.height;
        make_axis_table(src_w, p.width, s.col_index, s.col_weight);
        make_axis_table(src_h, p.height, s.row_index, s.row_weight);
        s.col_byte_weight_left.resize(static_cast<size_t>(p.width) * 4);
        s.col_byte_weight_right.resize(static_cast<size_t>(p.width) * 4);
        for (size_t i = 0; i < static_cast<size_t>(p.width) * 4; ++i) {
            s.col_byte_weight_right[i] = static_cast<uint16_t>(s.col_weight[i / 4]);
            s.col_byte_weight_left[i] = static_cast<uint16_t>(256 - s.col_weight[i / 4]);
        }
        s.left.assign(static_cast<size_t>(p.width), 0);
        s.right.assign(static_cast<size_t>(p.width), 0);
        s.upper.assign(static_cast<size_t>(p.width), 0);
        s.lower.assign(static_cast<size_t>(p.width), 0);
    }
    // Each source row is scaled across once per frame; the two in use are kept.
    s.upper_row = s.lower_row = -1;
    for (int y = 0; y < p.height; ++y) {
        int r = s.row_index[static_cast<size_t>(y)];
        if (s.upper_row != r) {
            if (s.lower_row == r) {
                std::swap(s.upper, s.lower);
                s.upper_row = r;
                s.lower_row = -1;
            } else {
                scale_row_across(s, src + static_cast<size_t>(r) * src_stride, s.upper.data());
                s.upper_row = r;
            }
        }
        if (s.lower_row != r + 1) {
            scale_row_across(s, src + static_cast<size_t>(r + 1) * src_stride, s.lower.data());
            s.lower_row = r + 1;
        }
        mix_rows(s.upper.data(), s.lower.data(), s.row_weight[static_cast<size_t>(y)],
                 dst + static_cast<size_t>(p.y + y) * dst_stride + p.x, p.width);
    }
}

void fill_bars(uint32_t* dst, int dst_stride, int window_w, int window_h, const frame_placement& p)
{
    const uint32_t black = 0xff000000u;
    for (int y = 0; y < window_h; ++y) {
        uint32_t* row = dst + static_cast<size_t>(y) * dst_stride;
        if (y < p.y || y >= p.y + p.height) {
            std::fill(row, row + window_w, black);
            continue;
        }
        std::fill(row, row + p.x, black);
        std::fill(row + p.x + p.width, row + window_w, black);
    }
}
