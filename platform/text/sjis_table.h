// The Shift-JIS (code page 932) table the game decodes with, on every system:
// generated once by tools/sjis/make_sjis_table.cpp into sjis_table.cpp.
#pragma once

constexpr int sjis_lead_count = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);   // 0x81-0x9F, 0xE0-0xFC
constexpr int sjis_trail_count = 0xFC - 0x40 + 1;                       // 0x40-0xFC (0x7F has no character)

// The row of a lead byte in sjis_pair_chars.
constexpr int sjis_lead_row(unsigned char lead) { return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1); }

extern const char16_t sjis_single_chars[256];                                  // U+FFFD: no character
extern const char16_t sjis_pair_chars[sjis_lead_count * sjis_trail_count];    // U+FFFD: no character

// A character the converter the table was made from writes as a code that
// decodes to another character; the encoder writes it the same way.
struct sjis_one_way_char {
    char16_t code;
    unsigned short sjis;   // one byte (below 0x100) or lead << 8 | trail
};
extern const sjis_one_way_char sjis_one_way_chars[];
extern const int sjis_one_way_count;
