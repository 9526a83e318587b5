// The game's own code page 932 table against the C library's CP932 converter
// it was generated from: every single byte and every lead and trail pair must
// decode to the same character (or both to none), so that the table the
// Windows build shares can never drift from what the Linux build showed; and
// its encoding, turned round from the same table, must write every character
// as the converter does, so that the author's tools keep making the same files.
#include "platform/text/sjis.h"

#include <iconv.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct cp932_converter {
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    ~cp932_converter() { if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd); }

    // The character these bytes make, or U+FFFD when they make none or more than one.
    char32_t decode(std::string bytes)
    {
        uint32_t out_buf[4] = {};
        char* in_p = bytes.data();
        size_t in_left = bytes.size();
        char* out_p = reinterpret_cast<char*>(out_buf);
        size_t out_left = sizeof out_buf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
        if (r == static_cast<size_t>(-1) || in_left != 0 || out_left != sizeof out_buf - 4) return replacement_char;
        return out_buf[0];
    }
};

// The converter's code for c (one byte, or lead << 8 | trail), or -1.
int iconv_code_of(char32_t c)
{
    static iconv_t cd = iconv_open("CP932", "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return -2;
    uint32_t in_buf[1] = {static_cast<uint32_t>(c)};
    unsigned char out_buf[8];
    char* in_p = reinterpret_cast<char*>(in_buf);
    size_t in_left = sizeof in_buf;
    char* out_p = reinterpret_cast<char*>(out_buf);
    size_t out_left = sizeof out_buf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1) || in_left != 0) return -1;
    size_t length = sizeof out_buf - out_left;
    if (length == 1) return out_buf[0];
    return length == 2 ? out_buf[0] << 8 | out_buf[1] : -1;
}

std::string bytes_of(int code)
{
    std::string bytes;
    if (code > 0xFF) bytes += static_cast<char>(code >> 8);
    bytes += static_cast<char>(code & 0xFF);
    return bytes;
}

TEST(sjis_table, every_code_decodes_as_the_c_library_does)
{
    cp932_converter converter;
    ASSERT_NE(converter.cd, reinterpret_cast<iconv_t>(-1)) << "the C library has no CP932 converter";
    int pairs = 0;
    for (int b = 1; b < 256; ++b) {
        if (sjis_is_lead(static_cast<unsigned char>(b))) continue;
        std::string bytes(1, static_cast<char>(b));
        EXPECT_EQ(sjis_to_utf32(bytes.c_str()), std::u32string(1, converter.decode(bytes))) << "byte " << b;
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!sjis_is_lead(static_cast<unsigned char>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (!sjis_is_trail(static_cast<unsigned char>(trail))) continue;
            std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
            std::u32string got = sjis_to_utf32(bytes.c_str());
            char32_t want = converter.decode(bytes);
            if (want != replacement_char) ++pairs;
            EXPECT_EQ(got, std::u32string(1, want)) << "pair " << std::hex << lead << trail;
        }
    }
    // Code page 932 has 7,915 two-byte characters beside its user-defined
    // area; a converter that knew only plain Shift-JIS would give fewer.
    EXPECT_GT(pairs, 7900);
}

TEST(sjis_table, every_character_encodes_as_the_c_library_does_and_reads_back)
{
    ASSERT_NE(iconv_code_of(U'A'), -2) << "the C library has no CP932 converter";
    int one_way = 0, encoded = 0;
    for (char32_t c = 1; c <= 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        int code = sjis_of(c);
        ASSERT_EQ(code, iconv_code_of(c)) << std::hex << "U+" << static_cast<unsigned>(c);
        if (code < 0) continue;
        ++encoded;
        // Every code written reads back as the character, but for the few
        // the converter writes one way (the yen sign as 0x5C).
        if (sjis_to_utf32(bytes_of(code).c_str()) != std::u32string(1, c)) ++one_way;
    }
    EXPECT_EQ(one_way, 9);
    EXPECT_GT(encoded, 7000);
    // The characters with more than one code take the converter's choice:
    // plain JIS X 0208 over NEC row 13 over the IBM extension.
    constexpr struct {
        char32_t c;
        int code;
    } chosen[] = {{U'\u2235', 0x81E6}, {U'\u2160', 0x8754}, {U'\u2170', 0xFA40}, {U'\u7E8A', 0xFA5C}, {U'\uFFE2', 0x81CA}};
    for (const auto& k : chosen) EXPECT_EQ(sjis_of(k.c), k.code) << std::hex << static_cast<unsigned>(k.c);
    EXPECT_EQ(sjis_of(U'\U0001F600'), -1);
}

} // namespace
