// Shift-JIS conversion: the characters the story uses, and bad bytes that must
// become U+FFFD without losing the text after them.
#include "platform/text/sjis.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

namespace {

struct sjis_case {
    const char* name;
    // Passed on through c_str(), so a zero byte inside a case would end the input there and leave
    // the rest untested.
    std::string bytes;
    std::u32string expected;
};

TEST(sjis, converts_each_kind_of_character)
{
    // A hex escape takes in every hex digit after it, so "\xA0" "1" is split to keep the 1 a
    // separate character.
    const sjis_case cases[] = {
        {"ascii", "Save 01", U"Save 01"},
        {"kanji", "\x8A\xBF\x8E\x9A", U"漢字"},
        {"hiragana and katakana", "\x82\xA0\x83\x41", U"あア"},
        {"full-width punctuation", "\x81\x41\x81\x42", U"、。"},
        {"half-width katakana", "\xB1\xDF\xA1", U"\uFF71\uFF9F\uFF61"},
        {"the Gothic face name", "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", U"ＭＳ ゴシック"},
        {"code page 932 extension", "\x87\x40", U"①"},
        {"mixed", "A\x82\xA0" "1\xB1", U"Aあ1\uFF71"},
        {"empty", "", U""},
    };
    for (const auto& c : cases) EXPECT_EQ(sjis_to_utf32(c.bytes.c_str()), c.expected) << c.name;
}

TEST(sjis, bad_bytes_become_replacement_and_the_rest_converts)
{
    // A bad lead is replaced alone when the next byte cannot be a trail, so 81 20 gives U+FFFD and
    // a space, and 81 FD gives two U+FFFD. A valid but unmapped pair such as 85 40 is used up
    // whole and gives one.
    const sjis_case cases[] = {
        {"lead before a space keeps the space", "\x81\x20" "A", U"\uFFFD A"},
        {"lead before ascii control", "\x82\x0A" "B", U"\uFFFD\nB"},
        {"trailing lead byte", "AB\x82", U"AB\uFFFD"},
        {"lone trailing lead after kanji", "\x8A\xBF\xE0", U"漢\uFFFD"},
        {"unmapped but well-formed pair", "\x85\x40" "C", U"\uFFFDC"},
        {"lead before a byte that is never a trail", "\x81\xFD\x20", U"\uFFFD\uFFFD "},
        {"byte never used in code page 932", "\xFD" "D", U"\uFFFDD"},
    };
    for (const auto& c : cases) EXPECT_EQ(sjis_to_utf32(c.bytes.c_str()), c.expected) << c.name;
}

TEST(sjis, utf8_matches_the_test_converter_round_trip)
{
    const std::string texts[] = {"セーブしました", "ｱｲｳ テスト 123", "「はい」／『いいえ』"};
    // sjis() encodes the UTF-8 text first, so a character it cannot encode would fail here too.
    for (const auto& utf8 : texts) EXPECT_EQ(sjis_to_utf8(sjis(utf8).c_str()), utf8);
    EXPECT_EQ(sjis_to_utf8(nullptr), "");
    // EF BF BD is U+FFFD in UTF-8.
    EXPECT_EQ(sjis_to_utf8("A\x82"), "A\xEF\xBF\xBD");
}

} // namespace
