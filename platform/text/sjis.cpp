// Shift-JIS to Unicode through two tables filled from glibc's CP932
// converter: one for single bytes, filled at first use, and one for the lead
// and trail pairs, filled a lead byte's row at a time when that row is first
// needed (filling every row costs tens of milliseconds at start-up). A lookup
// per character keeps the conversion of the game's short strings cheap, and a
// table cannot be thrown off by bad input the way a streaming converter can.
#include "platform/text/sjis.h"

#include <iconv.h>

#include <array>
#include <cstdint>

namespace {

constexpr int lead_count = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);
constexpr int trail_count = 0xFC - 0x40 + 1;

struct sjis_tables {
    std::array<char32_t, 256> single{};                       // U+FFFD for lead bytes and unmapped bytes
    std::array<char32_t, lead_count * trail_count> pair{};    // U+FFFD for unmapped pairs
    std::array<bool, lead_count> row_filled{};
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
};

int lead_slot(unsigned char lead) { return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1); }

// One character through the converter, or U+FFFD when it does not convert.
char32_t convert_one(iconv_t cd, const char* bytes, size_t length)
{
    char in_buf[2] = {bytes[0], length > 1 ? bytes[1] : '\0'};
    uint32_t out_buf[4] = {};
    char* in_p = in_buf;
    size_t in_left = length;
    char* out_p = reinterpret_cast<char*>(out_buf);
    size_t out_left = sizeof out_buf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
    if (r == static_cast<size_t>(-1) || in_left != 0 || out_left != sizeof out_buf - 4) return replacement_char;
    return out_buf[0];
}

sjis_tables build_tables()
{
    sjis_tables t;
    t.single.fill(replacement_char);
    t.pair.fill(replacement_char);
    // The converter is opened once and kept for the life of the process.
    t.cd = iconv_open("UTF-32LE", "CP932");
    if (t.cd == reinterpret_cast<iconv_t>(-1)) {
        for (int b = 0; b < 0x80; ++b) t.single[b] = static_cast<char32_t>(b);
        t.row_filled.fill(true);
        return t;
    }
    for (int b = 0; b < 256; ++b) {
        if (sjis_is_lead(static_cast<unsigned char>(b))) continue;
        char c = static_cast<char>(b);
        t.single[b] = b == 0 ? 0 : convert_one(t.cd, &c, 1);
    }
    return t;
}

sjis_tables& tables()
{
    static sjis_tables t = build_tables();
    return t;
}

// The character of a lead and trail pair, filling the lead byte's row first.
char32_t pair_char(sjis_tables& t, unsigned char lead, unsigned char trail)
{
    int slot = lead_slot(lead);
    if (!t.row_filled[slot]) {
        for (int tr = 0x40; tr <= 0xFC; ++tr) {
            if (!sjis_is_trail(static_cast<unsigned char>(tr))) continue;
            char bytes[2] = {static_cast<char>(lead), static_cast<char>(tr)};
            t.pair[slot * trail_count + (tr - 0x40)] = convert_one(t.cd, bytes, 2);
        }
        t.row_filled[slot] = true;
    }
    return t.pair[slot * trail_count + (trail - 0x40)];
}

void append_utf8(std::string& out, char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacement_char;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

// A lead byte followed by a byte that cannot be a trail is one bad character,
// and the byte after it is read afresh (so "0x81 space" keeps the space); a
// well-formed pair with no character behind it is one bad character too.
std::u32string sjis_to_utf32(const char* text)
{
    std::u32string out;
    if (!text) return out;
    sjis_tables& t = tables();
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned char b = *p;
        if (!sjis_is_lead(b)) {
            out += t.single[b];
            ++p;
        } else if (sjis_is_trail(p[1])) {
            out += pair_char(t, b, p[1]);
            p += 2;
        } else {
            out += replacement_char;
            ++p;
        }
    }
    return out;
}

std::string utf32_to_utf8(const std::u32string& text)
{
    std::string out;
    out.reserve(text.size() * 3);
    for (char32_t c : text) append_utf8(out, c);
    return out;
}

std::string sjis_to_utf8(const char* text) { return utf32_to_utf8(sjis_to_utf32(text)); }
