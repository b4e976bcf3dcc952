#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/Cp932.h"
#include "text/ListNames.h"
#include "text/NameFind.h"
#include "text/NameList.h"
#include "text/SearchKey.h"
#include "text/StoredNames.h"
#include "text/Text.h"

namespace {

// Names held decoded, searched through ListNames' own folding of each row.
class DecodedNames final : public text::ListNames {
public:
    explicit DecodedNames(std::vector<std::string> names) : m_names(std::move(names)) {}
    std::size_t size() const override { return m_names.size(); }
    std::string_view row(std::size_t i) const override { return m_names[i]; }

private:
    std::vector<std::string> m_names;
};

std::string decodedFrom(std::string_view stored, text::Encoding encoding) {
    std::string utf8;
    text::StoredNames::decode(stored, encoding, utf8);
    return utf8;
}

// The same names three ways: stored as code page 932 bytes and as UTF-8, each
// searched over its bytes, and decoded.
struct ThreeWays {
    const char* what;
    std::unique_ptr<text::ListNames> names;
};

std::vector<ThreeWays> threeWays(const std::vector<std::string>& utf8) {
    text::NameList cp932;
    text::NameList plain;
    for (const std::string& name : utf8) {
        std::string bytes;
        EXPECT_EQ(text::cp932::encode(name, bytes), "") << name;
        cp932.push_back(bytes);
        plain.push_back(name);
    }
    std::vector<ThreeWays> out;
    out.push_back({"code page 932",
                   std::make_unique<text::StoredNames>(std::move(cp932), text::Encoding::kCp932)});
    out.push_back(
        {"UTF-8", std::make_unique<text::StoredNames>(std::move(plain), text::Encoding::kUtf8)});
    out.push_back({"decoded", std::make_unique<DecodedNames>(utf8)});
    return out;
}

// The find box's order, as typed text against a catalogue: the names that
// start with it, then those that hold it further in, each in list order,
// folded as type-ahead folds; going on wraps both ways. Code page 932 puts
// "\", "]" and letters into the second byte of its double-byte characters
// (ソ is 0x83 0x5C, ゾ 0x83 0x5D, 表 0x95 0x5C, ピ 0x83 0x73): none of those
// is found by typing the ASCII character.
TEST(NameFind, StartsThenInsideInListOrderFoldedAndWrapping) {
    const std::vector<std::string> kNames = {
        "ﾊｲﾊﾟｰﾚｰｽ",    // 0
        "忍者ハヤテ",  // 1
        "ハヤテ伝説",  // 2
        "ソゾ表ピ",    // 3: 83 5C, 83 5D, 95 5C, 83 73
        "はやて外伝",  // 4
        "DX ﾊﾔﾃ",      // 5
        "ｿﾞｰﾝ",        // 6: ゾーン, the mark joined
        "a\\b]s",      // 7: the ASCII characters themselves
        "ゾーン戦記",  // 8
        "ハヤテ",      // 9: starts with it, and nothing further in
    };
    const struct {
        const char* typed;
        std::vector<std::size_t> order;  // every match, in the find box's order
        const char* why;
    } kCases[] = {
        {"ハヤテ", {2, 4, 9, 1, 5}, "starts first (hiragana too), then inside (half-width too)"},
        {"ﾊﾔﾃ", {2, 4, 9, 1, 5}, "typed half-width"},
        {"伝", {2, 4}, "only further in"},
        {"ーン", {6, 8}, "inside a name of half-width kana"},
        {"ゾーン", {6, 8}, "a voiced half-width pair against its composed form"},
        {"ソ", {3}, "ｿﾞ is ゾ, not ソ"},
        {"\\", {7}, "a backslash is not the trail byte of ソ or 表"},
        {"]", {7}, "nor a bracket that of ゾ"},
        {"s", {7}, "nor a letter that of ピ"},
        {"b]", {7}, "two ASCII characters"},
        {"dx", {5}, "letter case"},
        {"ｄｘ　", {5}, "full-width letters and the ideographic space"},
        {"ﾃ", {1, 2, 4, 5, 9}, "a last character, and one inside"},
        {"テ伝", {2}, "across two characters inside"},
        {"ハヤテ伝説外", {}, "a text longer than any match"},
        {"q", {}, "no name holds it"},
        {"", {}, "nothing typed finds nothing"},
    };
    for (const ThreeWays& way : threeWays(kNames)) {
        SCOPED_TRACE(way.what);
        const text::ListNames& names = *way.names;
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(c.why) + ": typed " + c.typed);
            const std::vector<std::size_t>& order = c.order;
            const std::size_t n = order.size();
            if (n == 0) {
                EXPECT_EQ(text::findFirst(names, c.typed), std::nullopt);
                EXPECT_EQ(text::findNext(names, c.typed, 0), std::nullopt);
                EXPECT_EQ(text::findPrevious(names, c.typed, 0), std::nullopt);
                continue;
            }
            EXPECT_EQ(text::findFirst(names, c.typed), order[0]);
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_EQ(text::findNext(names, c.typed, order[i]), order[(i + 1) % n])
                    << "after row " << order[i];
                EXPECT_EQ(text::findPrevious(names, c.typed, order[i]), order[(i + n - 1) % n])
                    << "before row " << order[i];
            }
            // No row to go on from: the first, and back the last.
            EXPECT_EQ(text::findNext(names, c.typed, names.size()), order[0]);
            EXPECT_EQ(text::findPrevious(names, c.typed, names.size()), order[n - 1]);
        }
        // From a row that holds no match, as type-ahead goes on from the selected
        // row: the next name that starts with the text, else the first inside;
        // back, the last that starts with it before the row, else the last inside.
        EXPECT_EQ(text::findNext(names, "ハヤテ", 3), 4u);
        EXPECT_EQ(text::findPrevious(names, "ハヤテ", 3), 2u);
        EXPECT_EQ(text::findNext(names, "ハヤテ", 0), 2u);
        EXPECT_EQ(text::findPrevious(names, "ハヤテ", 0), 5u);
        EXPECT_EQ(text::findNext(names, "伝", 0), 2u);
        EXPECT_EQ(text::findPrevious(names, "伝", 8), 4u);
    }
}

// Pieces of names a catalogue may hold: half-width kana with their
// (semi-)voiced marks, kana and their voiced forms, kanji whose trail byte is
// "\" or "]", letters of both widths and cases, blanks, and the ASCII
// characters that are also trail bytes.
const char* const kPieces[] = {"ﾀ",  "ﾞ",  "ﾟ",  "ﾊ",  "ｰ",  "タ", "ダ", "た", "だ", "ポ", "パ",
                               "ゲ", "゛", "表", "ソ", "ゾ", "ピ", "Ａ", "ａ", "A",  "a",  "b",
                               "s",  " ",  "　", "\\", "]",  "@",  "ヴ", "ウ", "ｳ",  "ン", "の",
                               "２", "2",  "忍", "者", "ー", "・", "ｿ",  "ｿﾞ", "ｶﾞ", "ガ", "か"};

std::string randomName(std::mt19937& random) {
    std::string name;
    const int pieces = static_cast<int>(random() % 10);
    for (int k = 0; k < pieces; ++k) name += kPieces[random() % std::size(kPieces)];
    return name;
}

// Characters [from, from + count) of the UTF-8 text, as whole code points.
std::string characters(const std::string& utf8, std::size_t from, std::size_t count) {
    std::size_t i = 0;
    std::size_t begin = 0;
    for (std::size_t c = 0; c < from + count && i < utf8.size(); ++c) {
        if (c == from) begin = i;
        char32_t cp = 0;
        std::size_t length = 0;
        if (!text::nextCodePoint(utf8, i, cp, length)) ++i;
    }
    return begin < i ? utf8.substr(begin, i - begin) : std::string();
}

// The search over stored bytes (sixteen places at a time, then one at a time
// near the buffer's end) finds every row that folding each decoded name finds,
// in each encoding, from any start, up to any end. Among the names are bytes
// that are neither code page 932 nor UTF-8 ("・" as shown), and the last name
// ends in a lone lead byte.
TEST(NameFind, InsideFindsWhatFoldingEachDecodedNameFinds) {
    for (const text::Encoding encoding : {text::Encoding::kCp932, text::Encoding::kUtf8}) {
        const bool cp932 = encoding == text::Encoding::kCp932;
        SCOPED_TRACE(cp932 ? "code page 932" : "UTF-8");
        std::mt19937 random(22);
        text::NameList stored;
        std::vector<std::string> decoded;
        const auto add = [&](const std::string& utf8) {
            std::string bytes;
            if (cp932) {
                EXPECT_EQ(text::cp932::encode(utf8, bytes), "") << utf8;
            } else {
                bytes = utf8;
            }
            stored.push_back(bytes);
            decoded.push_back(decodedFrom(bytes, encoding));
        };
        for (int i = 0; i < 4'000; ++i) {
            add(randomName(random));
            if (i % 500 == 0) {
                // Bytes of neither encoding.
                stored.push_back(cp932 ? "a\x80\xFD\x83" : "a\xFF\xE3\x83");
                decoded.push_back(decodedFrom(stored.back(), encoding));
            }
        }
        stored.push_back(cp932 ? "ｿ\x83" : "ｿ\xE3");
        decoded.push_back(decodedFrom(stored.back(), encoding));
        const text::StoredNames names(std::move(stored), encoding);
        ASSERT_EQ(names.size(), decoded.size());

        std::vector<std::string> keys = {
            "\\", "]",  "@", "s",  "ソ", "ｿ",  "ゾ",   "ﾞ",  "゛", "・", "a", "ab",          "Ａ",
            "が", "ｶﾞ", "ｶ", "か", "ﾊﾟ", "ぱ", "忍者", "ー", " ",  "　", "x", "\xE3\x82\x99"};
        for (int k = 0; k < 150; ++k) {
            const std::string& name = decoded[random() % decoded.size()];
            keys.push_back(characters(name, random() % 4, 1 + random() % 3));
        }
        for (const std::string& key : keys) {
            if (key.empty()) continue;
            const text::SearchKey folded(key);
            std::vector<std::size_t> want;
            for (std::size_t i = 0; i < decoded.size(); ++i) {
                if (folded.isInsideOf(decoded[i])) want.push_back(i);
            }
            std::vector<std::size_t> found;
            for (std::size_t row = names.findInside(key, 0, names.size()); row < names.size();
                 row = names.findInside(key, row + 1, names.size())) {
                found.push_back(row);
            }
            EXPECT_EQ(found, want) << "typed " << key;
            // A range inside the list: its first match, or its end.
            const std::size_t begin = 1'000 + random() % 1'000;
            const std::size_t end = begin + random() % 50;
            std::size_t first = end;
            for (const std::size_t row : want) {
                if (row >= begin && row < end) {
                    first = row;
                    break;
                }
            }
            EXPECT_EQ(names.findInside(key, begin, end), first)
                << "typed " << key << " in [" << begin << ", " << end << ")";
        }
    }
}

// The last name of the buffer holds the text in its last bytes, where fewer
// than sixteen places remain; names before it hold only its trail-byte
// look-alikes, and one of them starts with it.
TEST(NameFind, InsideFindsTheTextInTheBuffersLastBytes) {
    for (const std::size_t fill : {0u, 1u, 7u, 15u, 16u, 17u, 40u}) {
        SCOPED_TRACE("filler bytes " + std::to_string(fill));
        text::NameList stored;
        stored.push_back("\\\\");  // starts with it: not further in
        stored.push_back(std::string(fill, 'x'));
        stored.push_back("\x83\x5C\x95\x5C");  // ソ表
        stored.push_back("\x83\x5C\\");        // ソ then a backslash, at the very end
        const text::StoredNames names(std::move(stored), text::Encoding::kCp932);
        EXPECT_EQ(names.findInside("\\", 0, names.size()), 3u);
        EXPECT_EQ(names.findInside("\\", 0, 3), 3u);  // none before the last
        EXPECT_EQ(names.findPrefix("\\", 0, names.size()), 0u);
    }
}

}  // namespace
