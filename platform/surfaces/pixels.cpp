// The per-pixel kernels: span blending, the Gaussian blur and the 2 x 2
// average. The plain path is the reference; the SSE2, AVX2 and AVX-512 paths compute
// the same integers in 16-bit lanes, so any path gives the same frame.
#include "platform/surfaces/pixels.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// The widest kernel family allowed: tests narrow it to check each family
// against the plain path on whatever processor they run on.
static int widest_path = pixel_path_avx512;
static bool plain_forced = false;

void force_plain_pixels(bool plain) { limit_pixel_path(plain ? pixel_path_plain : pixel_path_avx512); }

void limit_pixel_path(int widest)
{
    widest_path = widest;
    plain_forced = widest <= pixel_path_plain;
}

static bool has_avx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && widest_path >= pixel_path_avx2;
}

static bool has_avx512()
{
    static const bool avx512 = __builtin_cpu_supports("avx512bw");
    return avx512 && widest_path >= pixel_path_avx512;
}

// ---- blending ---------------------------------------------------------------

// The blend setup reduced to what the kernels test per pixel.
struct blend_plan {
    int mode;                  // 0, 1 or 17
    uint32_t p;                // strength 0..255
    uint32_t br, bg, bb;       // brightness
    bool bright;               // brightness other than 255, 255, 255
    uint32_t alpha_or;         // 0xFF000000 when the source alpha counts as 255
    bool use_key;              // key-coloured source pixels are transparent
    uint32_t key;
    bool skip_clear;           // mode 0: pixels with source alpha 0 are not drawn
    bool dst_alpha;
};

static blend_plan plan_blend(const blend_setup& s)
{
    blend_plan k;
    k.mode = (s.mode == 0 || s.mode == 17) ? s.mode : 1;
    k.p = static_cast<uint32_t>(std::clamp(s.strength, 0, 255));
    k.br = static_cast<uint32_t>(std::clamp(s.bright_r, 0, 255));
    k.bg = static_cast<uint32_t>(std::clamp(s.bright_g, 0, 255));
    k.bb = static_cast<uint32_t>(std::clamp(s.bright_b, 0, 255));
    k.bright = k.br != 255 || k.bg != 255 || k.bb != 255;
    k.alpha_or = (s.trans && s.src_has_alpha) ? 0u : 0xFF000000u;
    k.use_key = s.trans && !s.src_has_alpha;
    k.key = s.key_colour & 0xFFFFFFu;
    k.skip_clear = s.trans;
    k.dst_alpha = s.dst_has_alpha;
    return k;
}

static inline uint32_t blend_pixel(uint32_t d, uint32_t s, const blend_plan& k)
{
    if (k.use_key && (s & 0xFFFFFFu) == k.key) s = 0;
    else s |= k.alpha_or;
    uint32_t sa = s >> 24;
    uint32_t sr = div255(((s >> 16) & 255) * k.br);
    uint32_t sg = div255(((s >> 8) & 255) * k.bg);
    uint32_t sb = div255((s & 255) * k.bb);
    uint32_t da = d >> 24, dr = (d >> 16) & 255, dg = (d >> 8) & 255, db = d & 255;
    uint32_t a, r, g, b;
    if (k.mode == 0) {
        if (k.skip_clear && sa == 0) return k.dst_alpha ? d : d | 0xFF000000u;
        a = sa, r = sr, g = sg, b = sb;
    } else if (k.mode == 17) {
        uint32_t q = div255(sa * k.p), inv = 255 - q;
        r = std::min(255u, div255(sr * k.p) + div255(dr * inv));
        g = std::min(255u, div255(sg * k.p) + div255(dg * inv));
        b = std::min(255u, div255(sb * k.p) + div255(db * inv));
        a = std::min(255u, q + div255(da * inv));
    } else {
        uint32_t cover = div255(sa * k.p), inv = 255 - cover;
        r = div255(sr * cover + dr * inv);
        g = div255(sg * cover + dg * inv);
        b = div255(sb * cover + db * inv);
        a = cover + div255(da * inv);
    }
    if (!k.dst_alpha) a = 255;
    return a << 24 | r << 16 | g << 8 | b;
}

static void blend_span_plain(uint32_t* dst, const uint32_t* src, int count, const blend_plan k)
{
    for (int i = 0; i < count; ++i) dst[i] = blend_pixel(dst[i], src[i], k);
}

// 16-bit lanes: div255 of products up to 65025 never leaves 16 bits, and
// ((x + 128) * 257) >> 16 is div255 for every such x (checked exhaustively).
static inline __m128i div255_sse2(__m128i x)
{
    return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

static inline __m128i blend_half_sse2(__m128i s, __m128i d, const blend_plan& k, __m128i bright, __m128i pv)
{
    if (k.bright) s = div255_sse2(_mm_mullo_epi16(s, bright));
    __m128i full = _mm_set1_epi16(255);
    if (k.mode == 17) {
        // The source at strength p; its alpha lane is q = div255(sa p).
        __m128i t1 = k.p == 255 ? s : div255_sse2(_mm_mullo_epi16(s, pv));
        __m128i q = _mm_shufflehi_epi16(_mm_shufflelo_epi16(t1, 0xFF), 0xFF);
        __m128i t2 = div255_sse2(_mm_mullo_epi16(d, _mm_sub_epi16(full, q)));
        return _mm_add_epi16(t1, t2);
    }
    __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    __m128i cover = k.p == 255 ? sa : div255_sse2(_mm_mullo_epi16(sa, pv));
    __m128i alpha_lane = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    __m128i sc = _mm_or_si128(s, alpha_lane);
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(sc, cover), _mm_mullo_epi16(d, _mm_sub_epi16(full, cover)));
    return div255_sse2(sum);
}

static void blend_span_sse2(uint32_t* dst, const uint32_t* src, int count, const blend_plan k)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha_or = _mm_set1_epi32(static_cast<int>(k.alpha_or));
    const __m128i rgb_mask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i alpha_mask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i key = _mm_set1_epi32(static_cast<int>(k.key));
    const __m128i bright = _mm_set_epi16(255, short(k.br), short(k.bg), short(k.bb), 255, short(k.br), short(k.bg), short(k.bb));
    const __m128i pv = _mm_set1_epi16(static_cast<short>(k.p));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i keyed = zero;
        if (k.use_key) keyed = _mm_cmpeq_epi32(_mm_and_si128(s, rgb_mask), key);
        s = _mm_andnot_si128(keyed, _mm_or_si128(s, alpha_or));
        __m128i out;
        if (k.mode == 0) {
            out = s;
            if (k.bright) {
                __m128i lo = div255_sse2(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), bright));
                __m128i hi = div255_sse2(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), bright));
                out = _mm_packus_epi16(lo, hi);
            }
            if (k.skip_clear) {
                __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(s, alpha_mask), zero);
                out = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, out));
            }
        } else {
            __m128i lo = blend_half_sse2(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), k, bright, pv);
            __m128i hi = blend_half_sse2(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), k, bright, pv);
            out = _mm_packus_epi16(lo, hi);
        }
        if (!k.dst_alpha) out = _mm_or_si128(out, alpha_mask);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
    blend_span_plain(dst + i, src + i, count - i, k);
}

#define AVX2 __attribute__((target("avx2")))

AVX2 static inline __m256i div255_avx2(__m256i x)
{
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

AVX2 static inline __m256i blend_half_avx2(__m256i s, __m256i d, const blend_plan& k, __m256i bright, __m256i pv)
{
    if (k.bright) s = div255_avx2(_mm256_mullo_epi16(s, bright));
    __m256i full = _mm256_set1_epi16(255);
    if (k.mode == 17) {
        __m256i t1 = k.p == 255 ? s : div255_avx2(_mm256_mullo_epi16(s, pv));
        __m256i q = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(t1, 0xFF), 0xFF);
        __m256i t2 = div255_avx2(_mm256_mullo_epi16(d, _mm256_sub_epi16(full, q)));
        return _mm256_add_epi16(t1, t2);
    }
    __m256i sa = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    __m256i cover = k.p == 255 ? sa : div255_avx2(_mm256_mullo_epi16(sa, pv));
    __m256i alpha_lane = _mm256_set_epi16(255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0);
    __m256i sc = _mm256_or_si256(s, alpha_lane);
    __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(sc, cover), _mm256_mullo_epi16(d, _mm256_sub_epi16(full, cover)));
    return div255_avx2(sum);
}

// Alpha blending (mode 1) without brightness, one multiply-add per pair of
// channels: the source and target bytes of a channel, taken as signed values
// (v - 128), are weighted by the unsigned bytes cover and 255 - cover, which
// gives cover s + (255 - cover) d - 128 * 255 in 16 bits without saturating,
// since the weights sum to 255. The alpha byte is blended from 255, which
// gives cover + div255(da (255 - cover)) as the plain path does.
struct alpha_kernel_avx2 {
    __m256i alpha_or, rgb_mask, alpha_mask, key, sign, ones, bias, m257, pv, spread, solid_weights;
    bool solid, copy;
};

AVX2 static alpha_kernel_avx2 plan_alpha_avx2(const blend_plan& k)
{
    alpha_kernel_avx2 c;
    c.alpha_or = _mm256_set1_epi32(static_cast<int>(k.alpha_or));
    c.rgb_mask = _mm256_set1_epi32(0x00FFFFFF);
    c.alpha_mask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    c.key = _mm256_set1_epi32(static_cast<int>(k.key));
    c.sign = _mm256_set1_epi8(char(0x80));
    c.ones = _mm256_set1_epi8(char(0xFF));
    c.bias = _mm256_set1_epi16(short(0x8000));   // 128 * 255 back, and 128 for rounding
    c.m257 = _mm256_set1_epi16(257);
    c.pv = _mm256_set1_epi16(static_cast<short>(k.p));
    c.spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12,
                                0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    c.solid = !k.use_key && k.alpha_or;          // every source pixel opaque: cover = p
    c.copy = c.solid && k.p == 255;
    c.solid_weights = _mm256_set1_epi16(static_cast<short>((255 - k.p) << 8 | k.p));
    return c;
}

// Eight pixels blended; the caller stores the result.
AVX2 __attribute__((always_inline)) static inline __m256i alpha_block_avx2(const uint32_t* dst, const uint32_t* src,
                                                                           const alpha_kernel_avx2& c, const blend_plan& k)
{
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    __m256i keyed = _mm256_setzero_si256();
    if (k.use_key) keyed = _mm256_cmpeq_epi32(_mm256_and_si256(s, c.rgb_mask), c.key);
    s = _mm256_andnot_si256(keyed, _mm256_or_si256(s, c.alpha_or));
    if (c.copy) return _mm256_or_si256(s, c.alpha_mask);
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
    __m256i wlo = c.solid_weights, whi = c.solid_weights;
    if (!c.solid) {
        __m256i cover = _mm256_srli_epi32(s, 24);
        if (k.p != 255) cover = div255_avx2(_mm256_mullo_epi16(cover, c.pv));
        cover = _mm256_shuffle_epi8(cover, c.spread);
        __m256i inv = _mm256_xor_si256(cover, c.ones);
        wlo = _mm256_unpacklo_epi8(cover, inv);
        whi = _mm256_unpackhi_epi8(cover, inv);
    }
    __m256i sc = _mm256_xor_si256(_mm256_or_si256(s, c.alpha_mask), c.sign);
    __m256i dc = _mm256_xor_si256(d, c.sign);
    __m256i lo = _mm256_maddubs_epi16(wlo, _mm256_unpacklo_epi8(sc, dc));
    __m256i hi = _mm256_maddubs_epi16(whi, _mm256_unpackhi_epi8(sc, dc));
    lo = _mm256_mulhi_epu16(_mm256_add_epi16(lo, c.bias), c.m257);
    hi = _mm256_mulhi_epu16(_mm256_add_epi16(hi, c.bias), c.m257);
    __m256i out = _mm256_packus_epi16(lo, hi);
    if (!k.dst_alpha) out = _mm256_or_si256(out, c.alpha_mask);
    return out;
}

AVX2 static inline void store_avx2(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// A row's last few pixels as a full block of eight ending at the row's end,
// blended from the pixels as they were before the blocks before it are stored:
// where the two overlap they give the same pixels.
AVX2 static void blend_alpha_avx2(uint32_t* dst, long dst_stride, const uint32_t* src, long src_stride, int count,
                                  int rows, const blend_plan k)
{
    const alpha_kernel_avx2 c = plan_alpha_avx2(k);
    const int full = count / 8 * 8;
    for (int row = 0; row < rows; ++row, dst += dst_stride, src += src_stride) {
        if (count < 8) {
            blend_span_sse2(dst, src, count, k);
            continue;
        }
        __m256i end = alpha_block_avx2(dst + count - 8, src + count - 8, c, k);
        for (int i = 0; i < full; i += 8) store_avx2(dst + i, alpha_block_avx2(dst + i, src + i, c, k));
        store_avx2(dst + count - 8, end);
    }
}

AVX2 static void blend_span_avx2(uint32_t* dst, const uint32_t* src, int count, const blend_plan k)
{
    if (k.mode == 1 && !k.bright) {
        blend_alpha_avx2(dst, 0, src, 0, count, 1, k);
        return;
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alpha_or = _mm256_set1_epi32(static_cast<int>(k.alpha_or));
    const __m256i rgb_mask = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i alpha_mask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i key = _mm256_set1_epi32(static_cast<int>(k.key));
    const short br = short(k.br), bg = short(k.bg), bb = short(k.bb);
    const __m256i bright = _mm256_set_epi16(255, br, bg, bb, 255, br, bg, bb, 255, br, bg, bb, 255, br, bg, bb);
    const __m256i pv = _mm256_set1_epi16(static_cast<short>(k.p));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        __m256i keyed = zero;
        if (k.use_key) keyed = _mm256_cmpeq_epi32(_mm256_and_si256(s, rgb_mask), key);
        s = _mm256_andnot_si256(keyed, _mm256_or_si256(s, alpha_or));
        __m256i out;
        if (k.mode == 0) {
            out = s;
            if (k.bright) {
                __m256i lo = div255_avx2(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), bright));
                __m256i hi = div255_avx2(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), bright));
                out = _mm256_packus_epi16(lo, hi);
            }
            if (k.skip_clear) {
                __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(s, alpha_mask), zero);
                out = _mm256_blendv_epi8(out, d, clear);
            }
        } else {
            __m256i lo = blend_half_avx2(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), k, bright, pv);
            __m256i hi = blend_half_avx2(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), k, bright, pv);
            out = _mm256_packus_epi16(lo, hi);
        }
        if (!k.dst_alpha) out = _mm256_or_si256(out, alpha_mask);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
    }
    blend_span_sse2(dst + i, src + i, count - i, k);
}

#define AVX512 __attribute__((target("avx512bw")))

// The live pixels of a block of sixteen; a full block goes through a plain
// load or store, which some processors run faster than a masked one.
AVX512 static inline __m512i load_live(const uint32_t* p, __mmask16 live)
{
    return live == 0xFFFF ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi32(live, p);
}

AVX512 static inline void store_live(uint32_t* p, __mmask16 live, __m512i v)
{
    if (live == 0xFFFF) _mm512_storeu_si512(p, v);
    else _mm512_mask_storeu_epi32(p, live, v);
}

AVX512 static inline __m512i div255_avx512(__m512i x)
{
    return _mm512_mulhi_epu16(_mm512_add_epi16(x, _mm512_set1_epi16(128)), _mm512_set1_epi16(257));
}

AVX512 static inline __m512i blend_half_avx512(__m512i s, __m512i d, const blend_plan& k, __m512i bright, __m512i pv)
{
    if (k.bright) s = div255_avx512(_mm512_mullo_epi16(s, bright));
    __m512i full = _mm512_set1_epi16(255);
    if (k.mode == 17) {
        __m512i t1 = k.p == 255 ? s : div255_avx512(_mm512_mullo_epi16(s, pv));
        __m512i q = _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(t1, 0xFF), 0xFF);
        __m512i t2 = div255_avx512(_mm512_mullo_epi16(d, _mm512_sub_epi16(full, q)));
        return _mm512_add_epi16(t1, t2);
    }
    __m512i sa = _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(s, 0xFF), 0xFF);
    __m512i cover = k.p == 255 ? sa : div255_avx512(_mm512_mullo_epi16(sa, pv));
    __m512i sc = _mm512_mask_mov_epi16(s, 0x88888888u, full);
    __m512i sum = _mm512_add_epi16(_mm512_mullo_epi16(sc, cover), _mm512_mullo_epi16(d, _mm512_sub_epi16(full, cover)));
    return div255_avx512(sum);
}

// What blend_alpha_avx512 keeps in registers.
struct alpha_kernel_avx512 {
    __m512i alpha_or, rgb_mask, alpha_mask, key, sign, ones, bias, m257, pv, spread, solid_weights;
    bool solid, copy;
};

// Sixteen pixels, or the live ones of a last block, blended as blend_alpha_avx2
// blends them; the caller stores the result.
AVX512 __attribute__((always_inline)) static inline __m512i alpha_block_avx512(const uint32_t* dst, const uint32_t* src,
                                                                               __mmask16 live, const alpha_kernel_avx512& c,
                                                                               const blend_plan& k)
{
    __m512i s = load_live(src, live);
    if (k.use_key) {
        __mmask16 keyed = _mm512_cmpeq_epi32_mask(_mm512_and_si512(s, c.rgb_mask), c.key);
        s = _mm512_maskz_or_epi32(__mmask16(~keyed), s, c.alpha_or);
    } else {
        s = _mm512_or_si512(s, c.alpha_or);
    }
    if (c.copy) return _mm512_or_si512(s, c.alpha_mask);
    __m512i d = load_live(dst, live);
    __m512i wlo = c.solid_weights, whi = c.solid_weights;
    if (!c.solid) {
        __m512i cover = _mm512_maskz_srli_epi32(0xFFFF, s, 24);
        if (k.p != 255) cover = div255_avx512(_mm512_mullo_epi16(cover, c.pv));
        cover = _mm512_shuffle_epi8(cover, c.spread);
        __m512i inv = _mm512_xor_si512(cover, c.ones);
        wlo = _mm512_unpacklo_epi8(cover, inv);
        whi = _mm512_unpackhi_epi8(cover, inv);
    }
    __m512i sc = _mm512_xor_si512(_mm512_or_si512(s, c.alpha_mask), c.sign);
    __m512i dc = _mm512_xor_si512(d, c.sign);
    __m512i lo = _mm512_maddubs_epi16(wlo, _mm512_unpacklo_epi8(sc, dc));
    __m512i hi = _mm512_maddubs_epi16(whi, _mm512_unpackhi_epi8(sc, dc));
    lo = _mm512_mulhi_epu16(_mm512_add_epi16(lo, c.bias), c.m257);
    hi = _mm512_mulhi_epu16(_mm512_add_epi16(hi, c.bias), c.m257);
    __m512i out = _mm512_packus_epi16(lo, hi);
    if (!k.dst_alpha) out = _mm512_or_si512(out, c.alpha_mask);
    return out;
}

// Mode 1 without brightness as blend_alpha_avx2 does it, sixteen pixels at a
// time; narrow blocks (the strips of a wipe) are many short rows, so the row
// loop does nothing but walk them.
AVX512 static void blend_alpha_avx512(uint32_t* dst, long dst_stride, const uint32_t* src, long src_stride, int count,
                                      int rows, const blend_plan k)
{
    alpha_kernel_avx512 c;
    c.alpha_or = _mm512_set1_epi32(static_cast<int>(k.alpha_or));
    c.rgb_mask = _mm512_set1_epi32(0x00FFFFFF);
    c.alpha_mask = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    c.key = _mm512_set1_epi32(static_cast<int>(k.key));
    c.sign = _mm512_set1_epi8(char(0x80));
    c.ones = _mm512_set1_epi8(char(0xFF));
    c.bias = _mm512_set1_epi16(short(0x8000));
    c.m257 = _mm512_set1_epi16(257);
    c.pv = _mm512_set1_epi16(static_cast<short>(k.p));
    c.spread = _mm512_set4_epi32(0x0C0C0C0C, 0x08080808, 0x04040404, 0);
    c.solid = !k.use_key && k.alpha_or;
    c.copy = c.solid && k.p == 255;
    c.solid_weights = _mm512_set1_epi16(static_cast<short>((255 - k.p) << 8 | k.p));
    const alpha_kernel_avx2 narrow = plan_alpha_avx2(k);
    const int full = count / 16 * 16, rest = count % 16;
    const __mmask16 last = __mmask16((1u << rest) - 1);
    for (int row = 0; row < rows; ++row, dst += dst_stride, src += src_stride) {
        if (count < 16) {
            store_live(dst, last, alpha_block_avx512(dst, src, last, c, k));
            continue;
        }
        // The last few pixels as a full block (of eight, or of sixteen) ending
        // at the row's end, as blend_alpha_avx2 ends its rows.
        if (rest == 0) {
            for (int i = 0; i < full; i += 16) _mm512_storeu_si512(dst + i, alpha_block_avx512(dst + i, src + i, 0xFFFF, c, k));
        } else if (rest <= 8) {
            __m256i end = alpha_block_avx2(dst + count - 8, src + count - 8, narrow, k);
            for (int i = 0; i < full; i += 16) _mm512_storeu_si512(dst + i, alpha_block_avx512(dst + i, src + i, 0xFFFF, c, k));
            store_avx2(dst + count - 8, end);
        } else {
            __m512i end = alpha_block_avx512(dst + count - 16, src + count - 16, 0xFFFF, c, k);
            for (int i = 0; i < full; i += 16) _mm512_storeu_si512(dst + i, alpha_block_avx512(dst + i, src + i, 0xFFFF, c, k));
            _mm512_storeu_si512(dst + count - 16, end);
        }
    }
}

// Sixteen pixels at a time; the last few go through masked loads and stores.
AVX512 static void blend_span_avx512(uint32_t* dst, const uint32_t* src, int count, const blend_plan k)
{
    if (k.mode == 1 && !k.bright) {
        blend_alpha_avx512(dst, 0, src, 0, count, 1, k);
        return;
    }
    const __m512i zero = _mm512_setzero_si512();
    const __m512i alpha_or = _mm512_set1_epi32(static_cast<int>(k.alpha_or));
    const __m512i rgb_mask = _mm512_set1_epi32(0x00FFFFFF);
    const __m512i alpha_mask = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    const __m512i key = _mm512_set1_epi32(static_cast<int>(k.key));
    const __m512i bright = _mm512_set1_epi64(int64_t(0xFF) << 48 | int64_t(k.br) << 32 | int64_t(k.bg) << 16 | int64_t(k.bb));
    const __m512i pv = _mm512_set1_epi16(static_cast<short>(k.p));
    for (int i = 0; i < count; i += 16) {
        const __mmask16 live = count - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (count - i)) - 1);
        __m512i s = load_live(src + i, live);
        if (k.use_key) {
            __mmask16 keyed = _mm512_cmpeq_epi32_mask(_mm512_and_si512(s, rgb_mask), key);
            s = _mm512_maskz_or_epi32(__mmask16(~keyed), s, alpha_or);
        } else {
            s = _mm512_or_si512(s, alpha_or);
        }
        __m512i out;
        if (k.mode == 0) {
            out = s;
            if (k.bright) {
                __m512i lo = div255_avx512(_mm512_mullo_epi16(_mm512_unpacklo_epi8(s, zero), bright));
                __m512i hi = div255_avx512(_mm512_mullo_epi16(_mm512_unpackhi_epi8(s, zero), bright));
                out = _mm512_packus_epi16(lo, hi);
            }
            if (k.skip_clear) {
                __mmask16 clear = _mm512_testn_epi32_mask(s, alpha_mask);
                out = _mm512_mask_loadu_epi32(out, __mmask16(clear & live), dst + i);
            }
        } else {
            __m512i d = load_live(dst + i, live);
            __m512i lo = blend_half_avx512(_mm512_unpacklo_epi8(s, zero), _mm512_unpacklo_epi8(d, zero), k, bright, pv);
            __m512i hi = blend_half_avx512(_mm512_unpackhi_epi8(s, zero), _mm512_unpackhi_epi8(d, zero), k, bright, pv);
            out = _mm512_packus_epi16(lo, hi);
        }
        if (!k.dst_alpha) out = _mm512_or_si512(out, alpha_mask);
        store_live(dst + i, live, out);
    }
}

void blend_rows(uint32_t* dst, long dst_stride, const uint32_t* src, long src_stride, int count, int rows,
                const blend_setup& setup)
{
    if (count <= 0 || rows <= 0) return;
    const blend_plan k = plan_blend(setup);
    const bool alpha = k.mode == 1 && !k.bright;
    if (!plain_forced && alpha && has_avx512()) return blend_alpha_avx512(dst, dst_stride, src, src_stride, count, rows, k);
    if (!plain_forced && alpha && has_avx2()) return blend_alpha_avx2(dst, dst_stride, src, src_stride, count, rows, k);
    auto span = plain_forced ? blend_span_plain : has_avx512() ? blend_span_avx512 : has_avx2() ? blend_span_avx2 : blend_span_sse2;
    for (int row = 0; row < rows; ++row) span(dst + row * dst_stride, src + row * src_stride, count, k);
}

void blend_span(uint32_t* dst, const uint32_t* src, int count, const blend_setup& setup)
{
    blend_rows(dst, 0, src, 0, count, 1, setup);
}

// ---- Gaussian blur ------------------------------------------------------------
//
// Fixed point: the centre weight c0 and the side weights cj (each applied to
// four pixels, two on each side) sum to 1 << blur_shift exactly. A line of
// channels is widened to 16 bits with the edge repeated, and pair sums
// P[i] = p[i] + p[i + step] are formed once, so that side j adds
// P[i - 2j step] + P[i + (2j - 1) step] with one weight.

constexpr int blur_shift = 14;
constexpr int blur_most_weights = 1024;   // keeps absurd widths from eating the machine

std::vector<double> blur_weights(int width, int strength)
{
    int n = std::min(width / 2, blur_most_weights);
    if (n < 2 || strength <= 0) return {};
    double variance = strength / 100.0;
    std::vector<double> w(static_cast<size_t>(n));
    double total = 0;
    for (int j = 0; j < n; ++j) {
        w[size_t(j)] = std::exp(-double(j) * j / (2 * variance));
        total += j == 0 ? w[0] : 2 * w[size_t(j)];
    }
    for (double& v : w) v /= total;
    return w;
}

int blur_reach(int width, int strength)
{
    std::vector<double> w = blur_weights(width, strength);
    return w.empty() ? 0 : 2 * (int(w.size()) - 1);
}

// The weights as 16-bit integers, c[0] = centre, c[j] = weight of each of the
// four pixels of side j; padded with a zero to an even count for pairing.
static std::vector<int16_t> blur_fixed_weights(const std::vector<double>& w)
{
    std::vector<int16_t> c(w.size() + (w.size() & 1), 0);
    int sides = 0;
    for (size_t j = 1; j < w.size(); ++j) {
        c[j] = static_cast<int16_t>(std::lround(w[j] / 2 * (1 << blur_shift)));
        sides += c[j];
    }
    c[0] = static_cast<int16_t>((1 << blur_shift) - 4 * sides);
    return c;
}

// Where a line finds its terms, for one direction of the blur. The plain path
// walks the weights one by one; the SIMD paths take the terms in pairs, so
// that one multiply-add applies two weights: pair 0 is the centre channel
// (read from p) with side 1, pair k >= 1 is sides 2k and 2k + 1, each side
// the sum of the pair sums at two offsets from P. Without a side 2k + 1 (odd
// n) the pair repeats side 2k with weight 0.
struct blur_taps {
    long step;                 // distance between neighbouring positions along the blur
    int n;                     // weights c[0] .. c[n - 1]
    const int16_t* c;
    int pairs;                 // (n + 1) / 2
    std::vector<long> at;      // four offsets into P per pair (pair 0: side 1 in slots 2 and 3)
    std::vector<int32_t> cw;   // the pair's two weights packed low, high
};

static blur_taps plan_blur_taps(const std::vector<int16_t>& c, int n, long step)
{
    blur_taps t{step, n, c.data(), (n + 1) / 2, {}, {}};
    for (int k = 0; k < t.pairs; ++k) {
        int j = 2 * k, j2 = 2 * k + 1 < n ? 2 * k + 1 : j;
        t.at.insert(t.at.end(), {-2 * j * step, (2 * j - 1) * step, -2 * j2 * step, (2 * j2 - 1) * step});
        int16_t high = 2 * k + 1 < n ? c[size_t(2 * k + 1)] : 0;
        t.cw.push_back(static_cast<int32_t>(uint32_t(uint16_t(high)) << 16 | uint16_t(c[size_t(j)])));
    }
    return t;
}

// One output line of count channels: p points at the centre channel of the
// first output, P at the pair sum of the same position.
static void blur_line_plain(const int16_t* p, const int16_t* P, int count, const blur_taps& t, uint8_t* out)
{
    const long step = t.step;
    for (int i = 0; i < count; ++i) {
        int acc = t.c[0] * p[i];
        for (int j = 1; j < t.n; ++j)
            acc += t.c[j] * (P[i - 2 * j * step] + P[i + (2 * j - 1) * step]);
        out[i] = static_cast<uint8_t>(std::clamp((acc + (1 << (blur_shift - 1))) >> blur_shift, 0, 255));
    }
}

static inline __m128i blur_side_sse2(const int16_t* P, const long* at)
{
    return _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P + at[0])),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + at[1])));
}

static void blur_line_sse2(const int16_t* p, const int16_t* P, int count, const blur_taps& t, uint8_t* out)
{
    const __m128i round = _mm_set1_epi32(1 << (blur_shift - 1));
    const long* at = t.at.data();
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i b = blur_side_sse2(P + i, at + 2);
        __m128i cw = _mm_set1_epi32(t.cw[0]);
        __m128i lo = _mm_add_epi32(round, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), cw));
        __m128i hi = _mm_add_epi32(round, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), cw));
        for (int k = 1; k < t.pairs; ++k) {
            a = blur_side_sse2(P + i, at + 4 * k);
            b = blur_side_sse2(P + i, at + 4 * k + 2);
            cw = _mm_set1_epi32(t.cw[size_t(k)]);
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), cw));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), cw));
        }
        __m128i v = _mm_packs_epi32(_mm_srai_epi32(lo, blur_shift), _mm_srai_epi32(hi, blur_shift));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
    }
    blur_line_plain(p + i, P + i, count - i, t, out + i);
}

AVX2 static inline __m256i blur_side_avx2(const int16_t* P, const long* at)
{
    return _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + at[0])),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + at[1])));
}

AVX2 static void blur_line_avx2(const int16_t* p, const int16_t* P, int count, const blur_taps& t, uint8_t* out)
{
    const __m256i round = _mm256_set1_epi32(1 << (blur_shift - 1));
    const long* at = t.at.data();
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        __m256i b = blur_side_avx2(P + i, at + 2);
        __m256i cw = _mm256_set1_epi32(t.cw[0]);
        __m256i lo = _mm256_add_epi32(round, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), cw));
        __m256i hi = _mm256_add_epi32(round, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), cw));
        for (int k = 1; k < t.pairs; ++k) {
            a = blur_side_avx2(P + i, at + 4 * k);
            b = blur_side_avx2(P + i, at + 4 * k + 2);
            cw = _mm256_set1_epi32(t.cw[size_t(k)]);
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), cw));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), cw));
        }
        __m256i v = _mm256_packs_epi32(_mm256_srai_epi32(lo, blur_shift), _mm256_srai_epi32(hi, blur_shift));
        v = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(v));
    }
    blur_line_sse2(p + i, P + i, count - i, t, out + i);
}

AVX512 static inline __m512i blur_side_avx512(const int16_t* P, const long* at, __mmask32 live)
{
    return _mm512_add_epi16(_mm512_maskz_loadu_epi16(live, P + at[0]), _mm512_maskz_loadu_epi16(live, P + at[1]));
}

// Thirty-two channels of a line; only the live ones are read and written.
AVX512 static inline void blur_block_avx512(const int16_t* p, const int16_t* P, const blur_taps& t,
                                            __mmask32 live, uint8_t* out)
{
    const long* at = t.at.data();
    const int32_t* cws = t.cw.data();
    const __m512i round = _mm512_set1_epi32(1 << (blur_shift - 1));
    __m512i a = _mm512_maskz_loadu_epi16(live, p);
    __m512i b = blur_side_avx512(P, at + 2, live);
    __m512i cw = _mm512_set1_epi32(cws[0]);
    __m512i lo = _mm512_add_epi32(round, _mm512_madd_epi16(_mm512_unpacklo_epi16(a, b), cw));
    __m512i hi = _mm512_add_epi32(round, _mm512_madd_epi16(_mm512_unpackhi_epi16(a, b), cw));
    for (int k = 1; k < t.pairs; ++k) {
        a = blur_side_avx512(P, at + 4 * k, live);
        b = blur_side_avx512(P, at + 4 * k + 2, live);
        cw = _mm512_set1_epi32(cws[k]);
        lo = _mm512_add_epi32(lo, _mm512_madd_epi16(_mm512_unpacklo_epi16(a, b), cw));
        hi = _mm512_add_epi32(hi, _mm512_madd_epi16(_mm512_unpackhi_epi16(a, b), cw));
    }
    __m512i v = _mm512_packus_epi32(_mm512_maskz_srai_epi32(0xFFFF, lo, blur_shift), _mm512_maskz_srai_epi32(0xFFFF, hi, blur_shift));
    _mm512_mask_cvtusepi16_storeu_epi8(out, live, v);
}

AVX512 static void blur_line_avx512(const int16_t* p, const int16_t* P, int count, const blur_taps& t, uint8_t* out)
{
    int i = 0;
    for (; i + 32 <= count; i += 32) blur_block_avx512(p + i, P + i, t, ~__mmask32(0), out + i);
    if (i < count) blur_block_avx512(p + i, P + i, t, __mmask32((1u << (count - i)) - 1), out + i);
}

using blur_line_fn = void (*)(const int16_t*, const int16_t*, int, const blur_taps&, uint8_t*);

static blur_line_fn pick_blur_line()
{
    if (plain_forced) return blur_line_plain;
    if (has_avx512()) return blur_line_avx512;
    return has_avx2() ? blur_line_avx2 : blur_line_sse2;
}

// Line preparation: channels widened to 16 bits, and pair sums of a widened
// line of positions x lanes values. The loops are left to the compiler's
// vectoriser, once per processor family.
static void widen_line(const uint8_t* from, int16_t* to, size_t count)
{
    for (size_t i = 0; i < count; ++i) to[i] = from[i];
}

static void make_pair_sums(const int16_t* p, int16_t* P, size_t values, size_t lanes)
{
    for (size_t i = 0; i + lanes < values; ++i) P[i] = int16_t(p[i] + p[i + lanes]);
}

AVX512 static void widen_line_avx512(const uint8_t* from, int16_t* to, size_t count)
{
    for (size_t i = 0; i < count; ++i) to[i] = from[i];
}

AVX512 static void make_pair_sums_avx512(const int16_t* p, int16_t* P, size_t values, size_t lanes)
{
    for (size_t i = 0; i + lanes < values; ++i) P[i] = int16_t(p[i] + p[i + lanes]);
}

void blur_pixels(uint32_t* pixels, int width, int height, int stride, int blur_width, int strength)
{
    std::vector<double> w = blur_weights(blur_width, strength);
    if (w.empty() || width <= 0 || height <= 0) return;
    const int n = int(w.size());
    const std::vector<int16_t> c = blur_fixed_weights(w);
    const int reach = 2 * (n - 1);
    const blur_line_fn line = pick_blur_line();
    const bool wide = !plain_forced && has_avx512();
    auto widen = wide ? widen_line_avx512 : widen_line;
    auto pair_sums = wide ? make_pair_sums_avx512 : make_pair_sums;
    std::vector<int16_t> p, P;

    // Across each row.
    const blur_taps across = plan_blur_taps(c, n, 4);
    const size_t row_positions = size_t(width) + 2 * size_t(reach);
    p.resize(row_positions * 4);
    P.resize(row_positions * 4);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = reinterpret_cast<uint8_t*>(pixels + size_t(y) * size_t(stride));
        int16_t* centre = p.data() + size_t(reach) * 4;
        widen(row, centre, size_t(width) * 4);
        for (int x = 0; x < reach; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                p[size_t(x) * 4 + size_t(ch)] = row[ch];
                centre[(size_t(width) + size_t(x)) * 4 + size_t(ch)] = row[(size_t(width) - 1) * 4 + size_t(ch)];
            }
        pair_sums(p.data(), P.data(), row_positions * 4, 4);
        line(p.data() + reach * 4, P.data() + reach * 4, width * 4, across, row);
    }

    // Down each column, a strip of columns at a time so the strip stays in cache.
    constexpr int strip = 16;
    const size_t column_positions = size_t(height) + 2 * size_t(reach);
    p.assign(column_positions * strip * 4, 0);
    P.assign(column_positions * strip * 4, 0);
    for (int x0 = 0; x0 < width; x0 += strip) {
        const int sw = std::min(strip, width - x0);
        const size_t lanes = size_t(sw) * 4;
        const blur_taps down = plan_blur_taps(c, n, long(lanes));
        for (size_t y = 0; y < column_positions; ++y) {
            long sy = std::clamp(long(y) - reach, 0L, long(height) - 1);
            const uint8_t* row = reinterpret_cast<const uint8_t*>(pixels + size_t(sy) * size_t(stride) + x0);
            widen(row, p.data() + y * lanes, lanes);
        }
        pair_sums(p.data(), P.data(), column_positions * lanes, lanes);
        for (int y = 0; y < height; ++y) {
            size_t at = (size_t(y) + size_t(reach)) * lanes;
            uint8_t* out = reinterpret_cast<uint8_t*>(pixels + size_t(y) * size_t(stride) + x0);
            line(p.data() + at, P.data() + at, int(lanes), down, out);
        }
    }
}

void halve_pixels(uint32_t* pixels, int width, int height, int stride)
{
    for (int y = 0; y < height / 2; ++y) {
        const uint32_t* top = pixels + size_t(2 * y) * size_t(stride);
        const uint32_t* bottom = top + stride;
        uint32_t* out = pixels + size_t(y) * size_t(stride);
        for (int x = 0; x < width / 2; ++x) {
            uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
            uint32_t v = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t sum = ((a >> shift) & 255) + ((b >> shift) & 255) + ((c >> shift) & 255) + ((d >> shift) & 255);
                v |= ((sum + 2) >> 2) << shift;
            }
            out[x] = v;
        }
    }
}
