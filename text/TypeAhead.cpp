#include "text/TypeAhead.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <vector>

#include "text/Cp932.h"
#include "text/SearchKey.h"
#include "text/TypeAheadTables.h"

namespace text {

using namespace typeahead;

TypeAhead::TypeAhead(Encoding encoding) : m_encoding(encoding) {}

TypeAhead::~TypeAhead() = default;
TypeAhead::TypeAhead(TypeAhead&& other) noexcept = default;
TypeAhead& TypeAhead::operator=(TypeAhead&& other) noexcept = default;

TypeAhead::Character TypeAhead::characterAt(std::string_view name, std::size_t i) const {
    const auto b0 = static_cast<unsigned char>(name[i]);
    if (b0 < 0x80) return {b0, 1};
    if (m_encoding == Encoding::kCp932) {
        // As the decoder reads them: a lead byte and a trail byte are one character.
        if (isCp932Lead(b0) && i + 1 < name.size() &&
            isCp932Trail(static_cast<unsigned char>(name[i + 1]))) {
            return {static_cast<std::size_t>(b0) << 8 | static_cast<unsigned char>(name[i + 1]), 2};
        }
        return {b0, 1};
    }
    char32_t cp = 0;
    std::size_t length = 0;
    std::size_t at = i;
    if (!nextCodePoint(name, at, cp, length)) return {kMiddleDot, 1};
    return {cp < kNoCode ? cp : kNoCode, length};
}

char32_t TypeAhead::foldedCharacter(std::string_view bytes, Character c) const {
    std::vector<char32_t>& byCode = m_folded->byCode;
    if (c.code < kNoCode && byCode[c.code] != kUnknown) return byCode[c.code];
    // Decoded as the whole name would be: a character decodes alike whatever
    // follows it.
    char utf8[8];
    std::string_view character;
    if (m_encoding == Encoding::kCp932) {
        character = {utf8, static_cast<std::size_t>(
                               cp932::decodeTo(bytes.substr(0, c.length), utf8) - utf8)};
    } else if (c.code == kMiddleDot && c.length == 1) {
        character = "\xE3\x83\xBB";
    } else {
        character = bytes.substr(0, c.length);
    }
    std::size_t i = 0;
    const char32_t folded = nextFolded(character, i);
    if (c.code < kNoCode) byCode[c.code] = folded;
    return folded;
}

bool TypeAhead::canBegin(std::string_view bytes, Character c, char32_t want) const {
    const char32_t folded = foldedCharacter(bytes, c);
    return folded == want || joinedWithMark(folded, kVoicedMark) == want ||
           joinedWithMark(folded, kSemiVoicedMark) == want;
}

void TypeAhead::startKey(char32_t want) const {
    if (!m_folded) {
        m_folded = std::make_unique<FoldedCharacters>();
        for (unsigned code = 0; code < 0x80; ++code) {
            const char ascii = static_cast<char>(code);
            foldedCharacter({&ascii, 1}, {code, 1});
        }
    }
    FoldedCharacters& f = *m_folded;
    if (f.first == want) return;
    f.first = want;
    std::fill(std::begin(f.firstBytes), std::end(f.firstBytes), kUndecided);
    std::fill(f.begins.begin(), f.begins.end(), 0);
    if (m_encoding == Encoding::kCp932) {
        // Every byte and pair at once (about 11,500 characters, their folds
        // kept): the scan then reads one bit a name.
        for (unsigned b = 0; b < 0x100; ++b) decideFirstByte(static_cast<unsigned char>(b));
        // And by a name's first two bytes, whatever they are.
        std::fill(f.firstTwo.begin(), f.firstTwo.end(), 0);
        for (std::size_t first = 0; first < 0x100; ++first) {
            for (std::size_t second = 0; second < 0x100; ++second) {
                const bool pair = isCp932Lead(static_cast<unsigned char>(first)) &&
                                  isCp932Trail(static_cast<unsigned char>(second));
                const std::size_t code = pair ? first << 8 | second : first;
                const std::size_t index = first << 8 | second;
                f.firstTwo[index / 64] |= (f.begins[code / 64] >> code % 64 & 1) << index % 64;
            }
        }
    } else if (canBegin({}, {kMiddleDot, 1}, want)) {
        // What a byte that is not UTF-8 stands for, whatever byte it is.
        f.begins[kMiddleDot / 64] |= std::uint64_t{1} << kMiddleDot % 64;
    }
}

void TypeAhead::decideFirstByte(unsigned char b) const {
    FoldedCharacters& f = *m_folded;
    bool any = false;
    // Every character that a name starting with `b` can start with.
    const auto consider = [&](std::string_view bytes, Character c) {
        if (!canBegin(bytes, c, f.first)) return;
        any = true;
        if (c.code < kNoCode) f.begins[c.code / 64] |= std::uint64_t{1} << c.code % 64;
    };
    const char lead = static_cast<char>(b);
    if (m_encoding == Encoding::kCp932) {
        // The byte alone (a lead byte without its trail is one character too),
        // and with each trail byte after a lead byte.
        consider({&lead, 1}, {b, 1});
        if (isCp932Lead(b)) {
            for (unsigned t = 0x40; t <= 0xFC; ++t) {
                if (!isCp932Trail(static_cast<unsigned char>(t))) continue;
                const char pair[2] = {lead, static_cast<char>(t)};
                consider({pair, 2}, {std::size_t{b} << 8 | t, 2});
            }
        }
    } else if (b < 0x80) {
        consider({&lead, 1}, {b, 1});
    } else {
        // A sequence that is not UTF-8 is "・", decided in startKey.
        any = (f.begins[kMiddleDot / 64] >> kMiddleDot % 64 & 1) != 0;
        const std::size_t length = utf8Length(b);
        if (length == 4) {
            any = true;  // past the BMP, each character is folded as it is met
        } else if (length == 2 || length == 3) {
            const char32_t low = length == 2 ? (b & 0x1Fu) << 6 : (b & 0x0Fu) << 12;
            const char32_t count = length == 2 ? 0x40 : 0x1000;
            for (char32_t cp = low; cp < low + count; ++cp) {
                if (cp < (length == 2 ? 0x80u : 0x800u) || (cp >= 0xD800 && cp <= 0xDFFF)) {
                    continue;  // overlong, or a surrogate: not UTF-8, so "・"
                }
                std::string bytes;
                appendUtf8(bytes, cp);
                consider(bytes, {cp, length});
            }
        }
    }
    f.firstBytes[b] = any ? kMayBegin : kCannotBegin;
}

char32_t TypeAhead::foldedAt(std::string_view name, std::size_t& i) const {
    const Character c = characterAt(name, i);
    const char32_t folded = foldedCharacter(name.substr(i), c);
    i += c.length;
    if (i >= name.size()) return folded;
    // A (semi-)voiced mark after a kana joins it, as text::nextFolded joins them.
    const Character next = characterAt(name, i);
    const char32_t mark = foldedCharacter(name.substr(i), next);
    if (mark != kVoicedMark && mark != kSemiVoicedMark) return folded;
    const char32_t both = joinedWithMark(folded, mark);
    if (both == 0) return folded;
    i += next.length;
    return both;
}

namespace {

// Eight ASCII bytes with their letters in lower case, as they fold.
std::uint64_t lowerAscii8(std::uint64_t x) {
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    // The high bit of each byte: whether it is at least "A", above "Z".
    const std::uint64_t fromA = x + 0x3F3F3F3F3F3F3F3Fu;
    const std::uint64_t pastZ = x + 0x2525252525252525u;
    return x | (fromA & ~pastZ & kHigh) >> 2;
}

}  // namespace

TypeAhead::Key::Key(std::string_view typed) : folded(foldForSearch(typed)) {
    for (const char32_t c : folded) {
        if (c >= 0x80) break;
        asciiStart += static_cast<char>(c);
    }
}

bool TypeAhead::startsWith(std::string_view name, const Key& key) const {
    std::size_t i = 0;
    std::size_t k = 0;
    // While the key is ASCII, eight bytes of the name at a time when they are
    // all ASCII: one character each.
    while (k + 8 <= key.asciiStart.size() && i + 8 <= name.size()) {
        std::uint64_t bytes;
        std::memcpy(&bytes, name.data() + i, sizeof bytes);
        if (bytes & 0x8080808080808080u) break;
        std::uint64_t want;
        std::memcpy(&want, key.asciiStart.data() + k, sizeof want);
        if (lowerAscii8(bytes) != want) return false;
        i += 8;
        k += 8;
    }
    const char32_t* const byCode = m_folded->byCode.data();
    const std::u32string& folded = key.folded;
    while (k < folded.size() && i < name.size()) {
        // An ASCII byte is one character in both encodings, and folds to
        // ASCII, which no mark joins: most of a name typed in letters is read so.
        const auto b = static_cast<unsigned char>(name[i]);
        char32_t c;
        if (b < 0x80) {
            c = byCode[b];
            ++i;
        } else {
            c = foldedAt(name, i);
        }
        if (c != folded[k]) return false;
        ++k;
    }
    return k == folded.size();
}

bool TypeAhead::mayBegin(std::string_view name) const {
    FoldedCharacters& f = *m_folded;
    const auto b0 = static_cast<unsigned char>(name[0]);
    if (f.firstBytes[b0] == kUndecided) decideFirstByte(b0);
    if (f.firstBytes[b0] == kCannotBegin) return false;
    const Character first = characterAt(name, 0);
    if (first.code < kNoCode) return (f.begins[first.code / 64] >> first.code % 64 & 1) != 0;
    return canBegin(name, first, f.first);
}

std::size_t TypeAhead::findPrefix(const NameList& names, std::string_view typed, std::size_t begin,
                                  std::size_t end) const {
    end = std::min(end, names.size());
    if (begin >= end) return end;
    const Key key(typed);
    if (key.folded.empty()) return begin;  // an empty key starts every name
    startKey(key.folded[0]);
    // Most names differ from the key at their first character, which the
    // tables decide as the names are walked in order; only the others are
    // folded a character at a time, as text::SearchKey folds decoded text, up
    // to their first difference.
    const std::uint32_t* const ends = names.narrowEnds();
    if (m_encoding == Encoding::kCp932 && ends && names.bytes() != 0) {
        return findPrefixCp932(names, key, begin, end, ends);
    }
    for (std::size_t row = begin; row < end; ++row) {
        const std::string_view name = names[row];
        if (!name.empty() && mayBegin(name) && startsWith(name, key)) return row;
    }
    return end;
}

std::size_t TypeAhead::findPrefixCp932(const NameList& names, const Key& key, std::size_t begin,
                                       std::size_t end, const std::uint32_t* ends) const {
    const char* const data = names.data();
    const std::size_t last = names.bytes() - 1;
    const std::uint64_t* const firstTwo = m_folded->firstTwo.data();
    // 64 names at a time, without a branch a name: a bit each for whether
    // its first character can begin the key, then the names with a bit set.
    std::size_t at = begin == 0 ? 0 : ends[begin - 1];
    for (std::size_t block = begin; block < end; block += 64) {
        const std::size_t count = std::min<std::size_t>(64, end - block);
        std::uint64_t candidates = 0;
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t stop = ends[block + j];
            const std::size_t length = stop - at;
            // An empty name reads a byte that is there and is not taken; a
            // name of one byte reads its second as 0, which is no trail byte.
            const std::size_t from = std::min(at, last);
            const std::size_t two = length > 1;
            const std::size_t first = static_cast<unsigned char>(data[from]);
            const std::size_t second = static_cast<unsigned char>(data[from + two]) & (0 - two);
            const std::size_t index = first << 8 | second;
            const std::uint64_t can = firstTwo[index / 64] >> index % 64 & (length != 0);
            candidates |= can << j;
            at = stop;
        }
        while (candidates != 0) {
            const std::size_t row = block + static_cast<std::size_t>(std::countr_zero(candidates));
            candidates &= candidates - 1;
            const std::size_t from = row == 0 ? 0 : ends[row - 1];
            if (startsWith({data + from, ends[row] - from}, key)) return row;
        }
    }
    return end;
}

}  // namespace text
