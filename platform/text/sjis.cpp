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
