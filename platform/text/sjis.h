// Shift-JIS (code page 932) text as the game passes it, turned into Unicode
// for the font renderer, window captions and traces. A byte or byte pair that
// is not a character becomes U+FFFD and the rest of the text still converts.
#pragma once
#include <string>

constexpr char32_t replacement_char = 0xFFFD;

// True for a byte that starts a two-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool sjis_is_lead(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// True for a byte that may follow a lead byte (0x40-0x7E, 0x80-0xFC).
constexpr bool sjis_is_trail(unsigned char byte)
{
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// The Shift-JIS code of character c: one byte (below 0x100) or lead << 8 |
// trail; -1 when c has none. The inverse of the decoding above: where code
// page 932 has two or three codes for one character, the one of plain
// JIS X 0208 comes first, then the NEC row 13 code (0x87..), then the IBM
// extension (0xFA..0xFC), then the NEC-selected IBM one (0xED, 0xEE), as the
// C library's CP932 converter writes them.
int sjis_of(char32_t c);

std::u32string sjis_to_utf32(const char* text);      // null gives an empty string
std::string sjis_to_utf8(const char* text);          // null gives an empty string
std::string utf32_to_utf8(const std::u32string& text);
