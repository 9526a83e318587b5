// UTF-8 and Shift-JIS for the author's tools: the one conversion of a
// character, and the table of characters authors meet that need a word.
#include "tools/story_text.h"

#include <cstdio>

#include "platform/text/sjis.h"

// The game's own code page 932 table, the same on every system, so that the
// author's tools write the same bytes wherever they run.
bool unicode_to_sjis(char32_t c, std::string& out)
{
    int code = sjis_of(c);
    if (code < 0) return false;
    if (code > 0xFF) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
    return true;
}

std::string utf8_of(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | c >> 18);
        s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

char32_t next_utf8(const std::string& text, size_t at, int* length)
{
    *length = 0;
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b = byte(at);
    int n;
    char32_t c;
    if (b < 0x80) {
        *length = 1;
        return b;
    } else if (b >= 0xC2 && b <= 0xDF) {
        n = 2, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, c = b & 0x07;
    } else {
        return 0;
    }
    if (at + n > text.size()) return 0;
    for (int i = 1; i < n; i++) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        c = c << 6 | (byte(at + i) & 0x3F);
    }
    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *length = n;
    return c;
}

namespace {

struct known_character {
    char32_t code;
    const char* name;
    const char* replacement;   // UTF-8; "" when there is no usual one
};

// Characters authors meet, mostly from other editors' typography, with the
// Shift-JIS character a Japanese text uses in their place.
constexpr known_character known_characters[] = {
    {0x00A0, "NO-BREAK SPACE", "　"},
    {0x00A5, "YEN SIGN", "￥"},
    {0x00AB, "LEFT-POINTING DOUBLE ANGLE QUOTATION MARK", "≪"},
    {0x00B7, "MIDDLE DOT", "・"},
    {0x00BB, "RIGHT-POINTING DOUBLE ANGLE QUOTATION MARK", "≫"},
    {0x2010, "HYPHEN", "‐"},
    {0x2011, "NON-BREAKING HYPHEN", "‐"},
    {0x2012, "FIGURE DASH", "―"},
    {0x2013, "EN DASH", "―"},
    {0x2014, "EM DASH", "―"},
    {0x2015, "HORIZONTAL BAR", "―"},
    {0x2018, "LEFT SINGLE QUOTATION MARK", "‘"},
    {0x2019, "RIGHT SINGLE QUOTATION MARK", "’"},
    {0x201A, "SINGLE LOW-9 QUOTATION MARK", "‘"},
    {0x201C, "LEFT DOUBLE QUOTATION MARK", "“"},
    {0x201D, "RIGHT DOUBLE QUOTATION MARK", "”"},
    {0x201E, "DOUBLE LOW-9 QUOTATION MARK", "“"},
    {0x2022, "BULLET", "・"},
    {0x2026, "HORIZONTAL ELLIPSIS", "…"},
    {0x2027, "HYPHENATION POINT", "・"},
    {0x2212, "MINUS SIGN", "－"},
    {0x2053, "SWUNG DASH", "～"},
    {0x22EF, "MIDLINE HORIZONTAL ELLIPSIS", "…"},
    {0x2600, "BLACK SUN WITH RAYS", ""},
    {0x2661, "WHITE HEART SUIT", "♪"},
    {0x2665, "BLACK HEART SUIT", "♪"},
    {0x2764, "HEAVY BLACK HEART", "♪"},
    {0x301C, "WAVE DASH", "～"},
    {0x3030, "WAVY DASH", "～"},
    {0x30A0, "KATAKANA-HIRAGANA DOUBLE HYPHEN", "＝"},
    {0x30FC, "KATAKANA-HIRAGANA PROLONGED SOUND MARK", "ー"},
    {0xFEFF, "ZERO WIDTH NO-BREAK SPACE", ""},
    {0xFF5E, "FULLWIDTH TILDE", "～"},
    {0xFF5F, "FULLWIDTH LEFT WHITE PARENTHESIS", "（"},
    {0xFF60, "FULLWIDTH RIGHT WHITE PARENTHESIS", "）"},
    {0xFFE8, "HALFWIDTH FORMS LIGHT VERTICAL", "｜"},
    {0xFFE9, "HALFWIDTH LEFTWARDS ARROW", "←"},
    {0xFFEA, "HALFWIDTH UPWARDS ARROW", "↑"},
    {0xFFEB, "HALFWIDTH RIGHTWARDS ARROW", "→"},
    {0xFFEC, "HALFWIDTH DOWNWARDS ARROW", "↓"},
    {0xFFED, "HALFWIDTH BLACK SQUARE", "■"},
    {0xFFEE, "HALFWIDTH WHITE CIRCLE", "○"},
};

const known_character* find_known(char32_t c)
{
    for (const known_character& k : known_characters)
        if (k.code == c) return &k;
    return nullptr;
}

}   // namespace

std::string unicode_name(char32_t c)
{
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    const known_character* k = find_known(c);
    return k ? std::string(code) + " " + k->name : code;
}

std::string usual_replacement(char32_t c)
{
    const known_character* k = find_known(c);
    if (!k || !*k->replacement) return "";
    // Offer only what converts: the table's choice must itself have a Shift-JIS form.
    std::string bytes;
    int length = 0;
    char32_t r = next_utf8(k->replacement, 0, &length);
    return length && unicode_to_sjis(r, bytes) ? k->replacement : "";
}

bool looks_like_utf8(const std::string& bytes, bool* has_bom)
{
    *has_bom = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (*has_bom) return true;
    bool beyond_ascii = false;
    for (size_t at = 0; at < bytes.size();) {
        int length = 0;
        next_utf8(bytes, at, &length);
        if (!length) return false;
        beyond_ascii |= length > 1;
        at += static_cast<size_t>(length);
    }
    // Shift-JIS text is almost never valid UTF-8 as a whole: its kana lead
    // bytes 0x81 to 0x9F cannot begin a UTF-8 character.
    return beyond_ascii;
}
