// The author's text in UTF-8 and the game's in Shift-JIS: one character at a
// time, with the names and usual replacements of the characters authors meet
// that have no Shift-JIS form. Shared by fennrow-story and fennrow-check.
#pragma once
#include <string>

// Appends the Shift-JIS (code page 932) bytes of character c to out; false
// when c has none. The one place the conversion is made.
bool unicode_to_sjis(char32_t c, std::string& out);

// The character c in UTF-8.
std::string utf8_of(char32_t c);

// Decodes the UTF-8 character at text[at]: its code and length, or length 0
// for a byte that begins no valid UTF-8 character.
char32_t next_utf8(const std::string& text, size_t at, int* length);

// "U+2013 EN DASH" for a character authors meet, else "U+XXXX".
std::string unicode_name(char32_t c);
// The character to write instead of c, in UTF-8, or "" when there is no usual one.
std::string usual_replacement(char32_t c);

// Whether a whole file is UTF-8 meant as such: it has a byte-order mark, or
// it has characters beyond ASCII and is valid UTF-8 throughout.
bool looks_like_utf8(const std::string& bytes, bool* has_bom);
