#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Type-ahead in the game list: what the user types matches the start of a
// name whatever the width, kana and letter case of either, since catalogues
// mix half-width katakana (ﾀｰﾎﾞ), full-width katakana (ターボ), hiragana and
// full-width letters for the same words.
namespace text {

// One character as type-ahead compares it: half-width katakana and
// punctuation become full-width, a half-width or combining (semi-)voiced mark
// joins the kana before it (ﾀﾞ is ダ), hiragana become katakana, full-width
// ASCII becomes ASCII, the ideographic space a space, and letters lower case.
// Reads one character of UTF-8 at s[i] (with the mark after it, when it
// joins) and moves i past it; a byte that is not UTF-8 is U+FFFD, one byte.
char32_t nextFolded(std::string_view s, std::size_t& i);

// The kana that a folded character and a folded (semi-)voiced mark after it
// make together (カ and ゛ make ガ), or 0 when they do not join; nextFolded
// joins a pair exactly when this is not 0, and gives this. Only katakana join.
char32_t joinedWithMark(char32_t folded, char32_t mark);

// The folded form of a whole text, one code point a character.
std::u32string foldForSearch(std::string_view utf8);

// A typed prefix, folded once, tested against many names.
class SearchKey {
public:
    SearchKey() = default;
    explicit SearchKey(std::string_view typed) : m_folded(foldForSearch(typed)) {}

    bool empty() const { return m_folded.empty(); }
    // Whether the UTF-8 `name` starts with the key. Folds only as much of the
    // name as the key is long, and stops at the first difference.
    bool isPrefixOf(std::string_view name) const;
    // Whether the UTF-8 `name` holds the key from a character after its
    // first, and does not start with it: the find box's names after those
    // that start with the key.
    bool isInsideOf(std::string_view name) const;

private:
    std::u32string m_folded;
};

}  // namespace text
