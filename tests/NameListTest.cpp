#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/Cp932.h"
#include "text/NameList.h"
#include "text/SearchKey.h"
#include "text/StoredNames.h"
#include "text/Text.h"

namespace {

std::vector<std::string> all(const text::NameList& names) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < names.size(); ++i) out.emplace_back(names[i]);
    return out;
}

using Names = std::vector<std::string>;

// Names written whole across the buffer's growth; copies, moves and appends
// keep each name's bytes and bounds.
TEST(NameList, KeepsEveryNameWholeAcrossGrowthCopiesAndMoves) {
    text::NameList names;
    Names want;
    for (int i = 0; i < 20'000; ++i) {
        std::string name = i % 5 == 0 ? std::string() : "ゲーム" + std::to_string(i);
        names.push_back(name);
        want.push_back(name);
    }
    ASSERT_EQ(all(names), want);
    EXPECT_EQ(names.back(), want.back());

    text::NameList copy = names;
    names.shrinkToFit();
    EXPECT_EQ(all(names), want);
    copy.append(names);
    Names twice = want;
    twice.insert(twice.end(), want.begin(), want.end());
    EXPECT_EQ(all(copy), twice);

    text::NameList moved = std::move(copy);
    EXPECT_EQ(all(moved), twice);
    moved = names;
    EXPECT_EQ(all(moved), want);

    // Cleared, it is empty and fills again from the start.
    names.clear();
    EXPECT_TRUE(names.empty());
    names.push_back("one");
    EXPECT_EQ(all(names), Names{"one"});
    EXPECT_EQ(names.bytes(), 3u);
}

// Room taken at once, names copied in whole blocks from a padded buffer, and
// growth past the room: every name keeps its bytes, and shrinking gives the
// unused room back without moving them.
TEST(NameList, ReservedRoomAndPaddedCopiesKeepEveryName) {
    std::string source(10'000 + text::NameList::kPadding, '\0');
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('a' + i % 26);
    for (const bool reserved : {false, true}) {
        SCOPED_TRACE(reserved ? "reserved" : "growing");
        text::NameList names;
        if (reserved) names.reserve(2'000, 100);  // far less than is filled
        Names want;
        std::size_t at = 0;
        for (int i = 0; i < 3'000; ++i) {
            // 0 to 99 bytes: some longer than the padding, copied the plain way.
            const std::size_t length = (static_cast<std::size_t>(i) * 37) % 100;
            at = (at + 131) % (source.size() - text::NameList::kPadding - length);
            const std::string_view name(source.data() + at, length);
            names.pushPadded(name);
            want.emplace_back(name);
        }
        names.shrinkToFit();
        EXPECT_EQ(all(names), want);
        EXPECT_EQ(names.heapBytes(), names.bytes() + names.size() * sizeof(std::uint32_t));
    }
}

}  // namespace

namespace {

// Names a catalogue may hold, byte by byte: half-width kana with their
// (semi-)voiced marks, kana, kanji with a 0x5C trail byte, full-width letters,
// ASCII of both cases, and in code page 932 a lead byte without its trail.
std::string randomCp932(std::mt19937& random) {
    static const char* const kPieces[] = {
        "\xC0",     "\xDE",     "\xDF",     "\xCA",     "\xB0",     "\x83\x5E", "\x83\x5F",
        "\x82\xBD", "\x82\xBE", "\x83\x7C", "\x83\x78", "\x83\x70", "\x83\x51", "\x81\x4A",
        "\x94\x5C", "\x82\x60", "\x82\x81", "A",        "a",        "b",        " ",
        "\x81\x40", "\x81",     "\xFD",     "\x83\x94", "\x83\x45", "\xB3"};
    std::string name;
    const int pieces = static_cast<int>(random() % 9);
    for (int k = 0; k < pieces; ++k) name += kPieces[random() % std::size(kPieces)];
    return name;
}

// The same in UTF-8, with bytes that are not UTF-8 among them.
std::string randomUtf8(std::mt19937& random) {
    static const char* const kPieces[] = {
        "ﾀ",  "ﾞ",  "ﾟ",    "ﾊ",        "ｰ",  "タ", "ダ",
        "た", "だ", "ポ",   "ベ",       "パ", "ゲ", "\xE3\x82\x99",
        "゛", "表", "Ａ",   "ａ",       "A",  "a",  "b",
        " ",  "　", "\xFF", "\xE3\x83", "ヴ", "ウ", "ｳ",
        "・"};
    std::string name;
    const int pieces = static_cast<int>(random() % 9);
    for (int k = 0; k < pieces; ++k) name += kPieces[random() % std::size(kPieces)];
    return name;
}

// The start of `utf8`, `chars` characters long (bytes that are not UTF-8
// count one each).
std::string firstCharacters(const std::string& utf8, std::size_t chars) {
    std::size_t i = 0;
    for (std::size_t c = 0; c < chars && i < utf8.size(); ++c) {
        char32_t cp = 0;
        std::size_t length = 0;
        if (!text::nextCodePoint(utf8, i, cp, length)) ++i;
    }
    return utf8.substr(0, i);
}

// Names kept as stored decode to what decoding them at once gives, and
// type-ahead over the stored bytes finds the row that folding each decoded
// name finds, from any start.
TEST(EncodedNameList, DecodesAndMatchesAsTheDecodedNamesDo) {
    for (const text::Encoding encoding : {text::Encoding::kCp932, text::Encoding::kUtf8}) {
        SCOPED_TRACE(encoding == text::Encoding::kCp932 ? "code page 932" : "UTF-8");
        std::mt19937 random(15);
        text::NameList stored;
        std::vector<std::string> decoded;
        for (int i = 0; i < 3'000; ++i) {
            const std::string name =
                encoding == text::Encoding::kCp932 ? randomCp932(random) : randomUtf8(random);
            stored.push_back(name);
            std::string utf8;
            if (encoding == text::Encoding::kCp932) {
                utf8 = text::cp932::decode(name);
            } else {
                text::appendSanitized(name, utf8);
            }
            decoded.push_back(utf8);
        }
        const text::StoredNames names(std::move(stored), encoding);
        ASSERT_EQ(names.size(), decoded.size());
        for (std::size_t i = 0; i < decoded.size(); ++i) ASSERT_EQ(names.decoded(i), decoded[i]);

        // Keys typed as the starts of names, and a few of their own.
        std::vector<std::string> keys = {"", "ﾞ", "だ", "ﾀﾞ", "ﾎﾟ", "ぱ", "ゔ", "a b", "・", "zz"};
        for (int k = 0; k < 200; ++k) {
            const std::string& name = decoded[random() % decoded.size()];
            keys.push_back(firstCharacters(name, 1 + random() % 6));
        }
        for (const std::string& key : keys) {
            const text::SearchKey folded(key);
            for (std::size_t begin : {std::size_t{0}, std::size_t{1'234}, decoded.size() - 1}) {
                std::size_t want = decoded.size();
                for (std::size_t i = begin; i < decoded.size(); ++i) {
                    if (folded.isPrefixOf(decoded[i])) {
                        want = i;
                        break;
                    }
                }
                ASSERT_EQ(names.findPrefix(key, begin, decoded.size()), want)
                    << "typed " << key << " from row " << begin;
            }
            // A range that ends early: nothing found past its end.
            EXPECT_LE(names.findPrefix(key, 10, 20), 20u);
        }
    }
}

}  // namespace

// Every first character a name can have, with what may follow it (a mark
// that joins it, one that does not, a letter), against keys whose first
// character has several stored forms: widths, kana and their voiced forms,
// letter cases, code page 932's two-byte letters. The search decides most
// names by their first bytes and must skip no name that starts with the key.
TEST(EncodedNameList, FindsEveryNameWhateverFormItsFirstCharacterTakes) {
    const char* const kKeys[] = {"s",  "S",  "ｓ", "Ｓ", "sT",   "が",          "ｶﾞ", "ガ", "か",
                                 "ぱ", "ﾊﾟ", "は", "ヴ", "ｳﾞ",   "ゔ",          "う", "ン", "ﾝ",
                                 "・", " ",  "　", "ﾞ",  "゛",   "ﾟ",           "1",  "１", "ー",
                                 "ｰ",  "ヽ", "ゞ", "ヾ", "表",   "Ⅱ",           "ぁ", "ｧ",  "x",
                                 "ﾜﾞ", "\\", "ｿ",  "😀",  "ア゛", "\xE3\x82\x99"};
    for (const text::Encoding encoding : {text::Encoding::kCp932, text::Encoding::kUtf8}) {
        const bool cp932 = encoding == text::Encoding::kCp932;
        SCOPED_TRACE(cp932 ? "code page 932" : "UTF-8");
        // Every first character: each byte, each lead and trail pair (code
        // page 932), each code point of the BMP and bytes that are not UTF-8.
        std::vector<std::string> firsts;
        if (cp932) {
            for (unsigned b = 0; b < 0x100; ++b) {
                firsts.emplace_back(1, static_cast<char>(b));
                if (!text::isCp932Lead(static_cast<unsigned char>(b))) continue;
                for (unsigned t = 0; t < 0x100; ++t) {
                    if (text::isCp932Trail(static_cast<unsigned char>(t))) {
                        firsts.push_back({static_cast<char>(b), static_cast<char>(t)});
                    }
                }
            }
        } else {
            for (char32_t cp = 0; cp < 0x10000; ++cp) {
                if (cp >= 0xD800 && cp <= 0xDFFF) continue;
                std::string utf8;
                text::appendUtf8(utf8, cp);
                firsts.push_back(utf8);
            }
            for (const char* bad : {"\x80", "\xBF", "\xC0\xAF", "\xC1", "\xE3\x83", "\xED\xA0\x80",
                                    "\xF0\x9F\x98\x80", "\xF4\x90\x80\x80", "\xF5", "\xFF"}) {
                firsts.emplace_back(bad);
            }
        }
        const std::string halfVoiced = cp932 ? "\xDE" : "ﾞ";
        const std::string halfSemi = cp932 ? "\xDF" : "ﾟ";
        const std::string fullVoiced = cp932 ? "\x81\x4A" : "゛";
        const char* const kAfter[] = {"", "t", "T"};
        text::NameList stored;
        std::vector<std::string> decoded;
        const auto add = [&](const std::string& name) {
            stored.push_back(name);
            std::string utf8;
            if (cp932) {
                utf8 = text::cp932::decode(name);
            } else {
                text::appendSanitized(name, utf8);
            }
            decoded.push_back(utf8);
        };
        add("");
        for (std::size_t i = 0; i < firsts.size(); ++i) {
            // Which follows varies with the character, so that the list stays small.
            const std::string& after = i % 4 == 0   ? halfVoiced
                                       : i % 4 == 1 ? halfSemi
                                       : i % 4 == 2 ? fullVoiced
                                                    : std::string(kAfter[i / 4 % 3]);
            add(firsts[i] + after);
            add(firsts[i]);
        }
        add("");
        // The last byte of the buffer a lone lead byte (code page 932).
        add(cp932 ? "\x83" : "\xE3");
        const text::StoredNames names(std::move(stored), encoding);
        for (const char* key : kKeys) {
            const text::SearchKey folded(key);
            std::vector<std::size_t> want;
            for (std::size_t i = 0; i < decoded.size(); ++i) {
                if (folded.isPrefixOf(decoded[i])) want.push_back(i);
            }
            std::vector<std::size_t> found;
            for (std::size_t row = names.findPrefix(key, 0, names.size()); row < names.size();
                 row = names.findPrefix(key, row + 1, names.size())) {
                found.push_back(row);
            }
            EXPECT_EQ(found, want) << "typed " << key;
            // Some name starts with each key, but for what code page 932 cannot hold.
            const bool storable = !cp932 || std::string_view(key) != "😀";
            EXPECT_EQ(want.empty(), !storable) << "typed " << key;
        }
    }
}
