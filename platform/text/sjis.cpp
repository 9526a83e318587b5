// Shift-JIS to Unicode through the game's own code page 932 table
// (sjis_table.cpp, generated once), the same on every system: a lookup per
// character keeps the conversion of the game's short strings cheap, and a
// table cannot be thrown off by bad input the way a streaming converter can.
#include "platform/text/sjis.h"
#include "platform/text/sjis_table.h"

namespace {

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

namespace {

// Where code page 932 has more than one code for a character, the lower rank wins.
constexpr int sjis_lead_rank(unsigned lead)
{
    return lead == 0x87 ? 1 : lead >= 0xFA ? 2 : lead == 0xED || lead == 0xEE ? 3 : 0;
}

constexpr unsigned short no_code = 0xFFFF;   // never a code: 0xFF leads nothing

// The decoding table turned round, once: the code of every character below U+10000.
struct sjis_encoder {
    unsigned short codes[0x10000];

    sjis_encoder()
    {
        for (unsigned short& code : codes) code = no_code;
        for (unsigned b = 0; b < 256; ++b)
            if (!sjis_is_lead(static_cast<unsigned char>(b)) && (b == 0 || sjis_single_chars[b] != replacement_char))
                codes[sjis_single_chars[b]] = static_cast<unsigned short>(b);
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!sjis_is_lead(static_cast<unsigned char>(lead))) continue;
            for (unsigned t = 0; t < sjis_trail_count; ++t) {
                char16_t c = sjis_pair_chars[sjis_lead_row(static_cast<unsigned char>(lead)) * sjis_trail_count + t];
                if (c == replacement_char) continue;
                unsigned short& code = codes[c];
                if (code == no_code || (code > 0xFF && sjis_lead_rank(lead) < sjis_lead_rank(code >> 8u)))
                    code = static_cast<unsigned short>(lead << 8u | (0x40 + t));
            }
        }
        for (int i = 0; i < sjis_one_way_count; ++i) codes[sjis_one_way_chars[i].code] = sjis_one_way_chars[i].sjis;
    }
};

} // namespace

int sjis_of(char32_t c)
{
    static const sjis_encoder encoder;
    if (c > 0xFFFF) return -1;
    unsigned short code = encoder.codes[c];
    return code == no_code ? -1 : code;
}

// A lead byte followed by a byte that cannot be a trail is one bad character,
// and the byte after it is read afresh (so "0x81 space" keeps the space); a
// well-formed pair with no character behind it is one bad character too.
std::u32string sjis_to_utf32(const char* text)
{
    std::u32string out;
    if (!text) return out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned char b = *p;
        if (!sjis_is_lead(b)) {
            out += static_cast<char32_t>(sjis_single_chars[b]);
            ++p;
        } else if (sjis_is_trail(p[1])) {
            out += static_cast<char32_t>(sjis_pair_chars[sjis_lead_row(b) * sjis_trail_count + (p[1] - 0x40)]);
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
