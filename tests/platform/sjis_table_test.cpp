// The game's own code page 932 table against the C library's CP932 converter
// it was generated from: every single byte and every lead and trail pair must
// decode to the same character (or both to none), so that the table the
// Windows build shares can never drift from what the Linux build showed.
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

} // namespace
