#include <gtest/gtest.h>

#include "text/SearchKey.h"

namespace {

struct PrefixCase {
    const char* typed;
    const char* name;
    bool match;
};

// Type-ahead matches whatever the width, kana and case of either side.
const PrefixCase kCases[] = {
    {"ターボ", "ﾀｰﾎﾞ ﾚｰｻｰ", true},       // full-width against half-width, voiced pair
    {"ﾀｰﾎﾞ", "ターボ・レーサー", true},  // and the other way round
    {"たーぼ", "ターボ", true},          // hiragana against katakana
    {"ﾊﾟ", "パズル", true},              // semi-voiced pair
    {"ぱ", "ﾊﾟｽﾞﾙ", true},
    {"ｳﾞ", "ヴァリス", true},
    {"タ", "ダンジョン", false},  // a voiced kana is another kana
    {"ダ", "タイム", false},
    {"ﾀﾞ", "タ", false},
    {"soc", "ＳＯＣＣＥＲ９８", true},  // full-width letters and case
    {"ＳＯＣ", "soccer", true},
    {"ｓｏｃｃｅｒ９", "Soccer98", true},
    {"ab", "a", false},              // a name shorter than the key
    {"a b", "A　B", true},           // the ideographic space
    {"が", "か\xE3\x82\x99", true},  // a combining voiced mark joins its kana
    {"ゝ", "ヽ", true},
    {"x", "\xFFx", false},  // a byte that is not UTF-8 matches nothing typed
};

TEST(SearchKey, MatchesTheStartOfANameWhateverTheWidthKanaAndCase) {
    for (const PrefixCase& c : kCases) {
        EXPECT_EQ(text::SearchKey(c.typed).isPrefixOf(c.name), c.match)
            << "typed " << c.typed << " against " << c.name;
    }
}

TEST(SearchKey, FoldsEachCharacterOnce) {
    EXPECT_EQ(text::foldForSearch("ﾀﾞｲﾅﾏｲﾄ"), text::foldForSearch("だいなまいと"));
    EXPECT_EQ(text::foldForSearch("ﾀﾞ").size(), 1u);
    // A mark that joins nothing stays a mark of its own.
    EXPECT_EQ(text::foldForSearch("ｱﾞ"), (std::u32string{0x30A2, 0x309B}));
    EXPECT_TRUE(text::SearchKey("").empty());
}

}  // namespace
