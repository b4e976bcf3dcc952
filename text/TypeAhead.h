#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/NameList.h"
#include "text/Text.h"

namespace text {

// Type-ahead's tables, kept between keys (TypeAheadTables.h).
namespace typeahead {
struct Form;
struct InsideFilter;
struct FoldedCharacters;
}  // namespace typeahead

// Type-ahead over names as a catalogue stores them, in one encoding (code
// page 932, or UTF-8): finds the first name that starts with what was typed,
// as text::SearchKey compares decoded text, by folding the stored bytes
// without decoding a name. What it learns of how characters fold is kept for
// the next key. The find box's search for a text further in a name is here
// too, over the same bytes and with the same folding.
class TypeAhead {
public:
    explicit TypeAhead(Encoding encoding);
    ~TypeAhead();
    TypeAhead(TypeAhead&& other) noexcept;
    TypeAhead& operator=(TypeAhead&& other) noexcept;

    // The first of `names` in [begin, end) that starts with the UTF-8 text
    // `typed`; `end` (at most names.size()) when there is none. Stops at a
    // name's first difference.
    std::size_t findPrefix(const NameList& names, std::string_view typed, std::size_t begin,
                           std::size_t end) const;
    // The first of `names` in [begin, end) that holds the UTF-8 text `typed`
    // from a character after its first, and does not start with it (that
    // name is findPrefix's); `end` when there is none, or when `typed` is
    // empty. Only a name whose bytes hold the stored forms of the key's
    // first characters, one after another, is read a character at a time.
    std::size_t findInside(const NameList& names, std::string_view typed, std::size_t begin,
                           std::size_t end) const;

private:
    using FoldedCharacters = typeahead::FoldedCharacters;
    // A typed key, folded, and its characters up to the first that is not
    // ASCII, as bytes.
    struct Key {
        explicit Key(std::string_view typed);
        std::u32string folded;
        std::string asciiStart;
    };
    // One character of a stored name: a number below 65,536 that stands for
    // it (a code page 932 byte or pair, or a UTF-8 code point of the BMP), or
    // 0x10000 for a code point above the BMP; and its length in bytes.
    struct Character {
        std::size_t code;
        std::size_t length;
    };
    Character characterAt(std::string_view name, std::size_t i) const;
    // The folded character at name[i] (joined with a mark after it, as
    // text::nextFolded does), moving i past what it took.
    char32_t foldedAt(std::string_view name, std::size_t& i) const;
    // The character `c`, whose bytes begin `bytes`, folded alone.
    char32_t foldedCharacter(std::string_view bytes, Character c) const;
    // Whether the character `c`, whose bytes begin `bytes`, can begin the
    // folded character `want`: alone, or joined with a mark after it.
    bool canBegin(std::string_view bytes, Character c, char32_t want) const;
    // Readies the tables of the characters that can begin `want`.
    void startKey(char32_t want) const;
    // Decides, for every character a name can begin with whose first byte is
    // `b`, whether it can begin the key's first character.
    void decideFirstByte(unsigned char b) const;
    // Whether the first character of the non-empty name can begin the key's.
    bool mayBegin(std::string_view name) const;
    // Whether the name starts with the folded key.
    bool startsWith(std::string_view name, const Key& key) const;
    // findPrefix over code page 932 names below 4 GiB, every character
    // decided by startKey.
    std::size_t findPrefixCp932(const NameList& names, const Key& key, std::size_t begin,
                                std::size_t end, const std::uint32_t* ends) const;

    using Form = typeahead::Form;
    using InsideFilter = typeahead::InsideFilter;
    // Every stored form of a character that folds to `want` (or, when `joins`,
    // that can begin it joined with a mark after it); false when a form
    // cannot be told by its bytes (a byte that is not UTF-8 is "・").
    bool formsOf(char32_t want, bool joins, std::vector<Form>& out) const;
    // The filter for the key, made when its first two characters change.
    const InsideFilter& insideFilter(const Key& key) const;
    // Whether the name holds the key from a character after its first and
    // does not start with it.
    bool holdsInside(std::string_view name, const Key& key) const;
    // findInside through the filter, over names below 4 GiB.
    std::size_t findInsideScan(const NameList& names, const Key& key, const InsideFilter& filter,
                               std::size_t begin, std::size_t end, const std::uint32_t* ends) const;

    Encoding m_encoding;
    // How the characters met in searches fold: a table by character, made on
    // the first search (a quarter of a MiB), and what can begin the last key.
    mutable std::unique_ptr<FoldedCharacters> m_folded;
};

}  // namespace text
