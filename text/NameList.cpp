#include "text/NameList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "text/Cp932.h"
#include "text/SearchKey.h"

namespace text {
namespace {

// realloc that throws, as new does.
template <typename T>
T* grow(T* block, std::size_t count) {
    void* grown = std::realloc(block, count * sizeof(T));
    if (!grown) throw std::bad_alloc();
    return static_cast<T*>(grown);
}

}  // namespace

NameList::~NameList() {
    std::free(m_data);
    std::free(m_ends);
}

NameList::NameList(const NameList& other) { append(other); }

NameList& NameList::operator=(const NameList& other) {
    if (this != &other) {
        clear();
        append(other);
    }
    return *this;
}

NameList::NameList(NameList&& other) noexcept { swap(other); }

NameList& NameList::operator=(NameList&& other) noexcept {
    NameList gone(std::move(other));
    swap(gone);
    return *this;
}

void NameList::swap(NameList& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_ends, other.m_ends);
    std::swap(m_count, other.m_count);
    std::swap(m_endsCapacity, other.m_endsCapacity);
    m_highs.swap(other.m_highs);
}

std::size_t NameList::highOf(std::size_t i) const {
    const auto after = std::upper_bound(m_highs.begin(), m_highs.end(), i,
                                        [](std::size_t at, const High& h) { return at < h.first; });
    return after == m_highs.begin() ? 0 : std::prev(after)->high;
}

void NameList::reserveBytes(std::size_t more) {
    if (m_capacity - m_size >= more) return;
    // Doubling keeps appends amortised constant; a large block grows by
    // realloc, which the C library does by remapping pages, not copying them.
    const std::size_t capacity = std::max({m_capacity * 2, m_size + more, std::size_t{4096}});
    m_data = grow(m_data, capacity);
    m_capacity = capacity;
}

void NameList::growEnds() {
    const std::size_t capacity = std::max(m_endsCapacity * 2, std::size_t{1024});
    m_ends = grow(m_ends, capacity);
    m_endsCapacity = capacity;
}

void NameList::pushHigh(std::size_t high) {
    if (high != (m_highs.empty() ? 0 : m_highs.back().high)) m_highs.push_back({m_count, high});
}

void NameList::reserve(std::size_t bytes, std::size_t names, BlockAdvice advise) {
    if (bytes > m_capacity) {
        if (void* room = std::realloc(m_data, bytes)) {
            m_data = static_cast<char*>(room);
            m_capacity = bytes;
            if (advise) advise(m_data, m_capacity);
        }
    }
    if (names > m_endsCapacity && names <= SIZE_MAX / sizeof(std::uint32_t)) {
        if (void* room = std::realloc(m_ends, names * sizeof(std::uint32_t))) {
            m_ends = static_cast<std::uint32_t*>(room);
            m_endsCapacity = names;
            if (advise) advise(m_ends, m_endsCapacity * sizeof(std::uint32_t));
        }
    }
}

void NameList::append(const NameList& other) {
    if (other.empty()) return;
    reserveBytes(other.m_size);
    std::memcpy(m_data + m_size, other.m_data, other.m_size);
    const std::size_t base = m_size;
    m_size += other.m_size;
    for (std::size_t i = 0; i < other.m_count; ++i) pushEnd(base + other.endOf(i));
}

void NameList::shrinkToFit() {
    if (m_size != m_capacity && m_size != 0) {
        if (void* smaller = std::realloc(m_data, m_size)) {
            m_data = static_cast<char*>(smaller);
            m_capacity = m_size;
        }
    }
    if (m_count != m_endsCapacity && m_count != 0) {
        if (void* smaller = std::realloc(m_ends, m_count * sizeof(std::uint32_t))) {
            m_ends = static_cast<std::uint32_t*>(smaller);
            m_endsCapacity = m_count;
        }
    }
    m_highs.shrink_to_fit();
}

void NameList::clear() {
    m_size = 0;
    m_count = 0;
    m_highs.clear();
}

char* NameList::beginName(std::size_t room) {
    reserveBytes(room);
    return m_data + m_size;
}

void NameList::endName(const char* end) {
    m_size = static_cast<std::size_t>(end - m_data);
    pushEnd(m_size);
}

// ---- EncodedNameList

namespace {

// One character of a stored name: a number below 65,536 that stands for it
// (a code page 932 byte or pair, or a UTF-8 code point of the BMP), or
// kNoCode for a code point above the BMP; and its length in bytes.
struct Character {
    std::size_t code;
    std::size_t length;
};
constexpr std::size_t kNoCode = 0x10000;

// As the decoder reads them: a lead byte and a trail byte are one character.
Character cp932At(std::string_view name, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(name[i]);
    if (isCp932Lead(b0) && i + 1 < name.size() &&
        isCp932Trail(static_cast<unsigned char>(name[i + 1]))) {
        return {static_cast<std::size_t>(b0) << 8 | static_cast<unsigned char>(name[i + 1]), 2};
    }
    return {b0, 1};
}

// A byte that is not UTF-8 is shown, and so typed against, as "・".
constexpr char32_t kMiddleDot = 0x30FB;

Character utf8At(std::string_view name, std::size_t i) {
    char32_t cp = 0;
    std::size_t length = 0;
    std::size_t at = i;
    if (!nextCodePoint(name, at, cp, length)) return {kMiddleDot, 1};
    return {cp < kNoCode ? cp : kNoCode, length};
}

// The folded form of one character given as UTF-8 (text::nextFolded on it
// alone), and of a folded character followed by a (semi-)voiced mark: their
// joined form, or 0 when they do not join.
char32_t foldedAlone(std::string_view utf8) {
    std::size_t i = 0;
    return nextFolded(utf8, i);
}

char32_t joinedWith(char32_t folded, char32_t mark) {
    std::string both;
    appendUtf8(both, folded);
    const std::size_t first = both.size();
    appendUtf8(both, mark);
    std::size_t i = 0;
    const char32_t joined = nextFolded(both, i);
    return i > first ? joined : 0;
}

constexpr char32_t kVoicedMark = 0x309B;  // as the marks fold
constexpr char32_t kSemiVoicedMark = 0x309C;
constexpr char32_t kUnknown = 0xFFFFFFFF;

}  // namespace

// How each character of this list's names folds, found as the names are
// searched and kept for later keys; and which first characters can begin the
// last key's first folded character, in two small tables a search reads for
// nearly every name.
struct EncodedNameList::FoldedCharacters {
    std::vector<char32_t> byCode = std::vector<char32_t>(kNoCode, kUnknown);
    char32_t first = kUnknown;  // the key's first character the bits below are for
    std::vector<std::uint64_t> looked = std::vector<std::uint64_t>(kNoCode / 64, 0);
    std::vector<std::uint64_t> begins = std::vector<std::uint64_t>(kNoCode / 64, 0);
    // Kana joined with a voiced (0) or semi-voiced (1) mark, for U+3000..U+30FF.
    std::vector<char32_t> joined[2] = {std::vector<char32_t>(0x100, kUnknown),
                                       std::vector<char32_t>(0x100, kUnknown)};
};

EncodedNameList::EncodedNameList() = default;

EncodedNameList::EncodedNameList(NameList stored, Encoding encoding)
    : m_stored(std::move(stored)), m_encoding(encoding) {}

EncodedNameList::~EncodedNameList() = default;
EncodedNameList::EncodedNameList(EncodedNameList&& other) noexcept = default;
EncodedNameList& EncodedNameList::operator=(EncodedNameList&& other) noexcept = default;

void EncodedNameList::decode(std::size_t i, std::string& out) const {
    decode(m_stored[i], m_encoding, out);
}

void EncodedNameList::decode(std::string_view name, Encoding encoding, std::string& out) {
    out.clear();
    if (encoding == Encoding::kCp932) {
        out.resize(cp932::decodedBound(name.size()));
        out.resize(static_cast<std::size_t>(cp932::decodeTo(name, out.data()) - out.data()));
    } else {
        appendSanitized(name, out);
    }
}

std::string EncodedNameList::decoded(std::size_t i) const {
    std::string out;
    decode(i, out);
    return out;
}

char32_t EncodedNameList::foldedCharacter(std::string_view name, std::size_t at, std::size_t code,
                                          std::size_t length) const {
    std::vector<char32_t>& byCode = m_folded->byCode;
    if (code < kNoCode && byCode[code] != kUnknown) return byCode[code];
    // Decoded as the whole name would be: a character decodes alike whatever
    // follows it.
    char utf8[8];
    std::string_view character;
    if (m_encoding == Encoding::kCp932) {
        character = {
            utf8, static_cast<std::size_t>(cp932::decodeTo(name.substr(at, length), utf8) - utf8)};
    } else if (code == kMiddleDot && length == 1) {
        character = "\xE3\x83\xBB";
    } else {
        character = name.substr(at, length);
    }
    const char32_t folded = foldedAlone(character);
    if (code < kNoCode) byCode[code] = folded;
    return folded;
}

char32_t EncodedNameList::joined(char32_t folded, char32_t mark) const {
    if (folded < 0x3000 || folded >= 0x3100) return joinedWith(folded, mark);
    char32_t& kept = m_folded->joined[mark == kSemiVoicedMark][folded - 0x3000];
    if (kept == kUnknown) kept = joinedWith(folded, mark);
    return kept;
}

bool EncodedNameList::canBegin(std::string_view name, char32_t want) const {
    FoldedCharacters& f = *m_folded;
    const bool cp932 = m_encoding == Encoding::kCp932;
    const Character c = cp932 ? cp932At(name, 0) : utf8At(name, 0);
    if (c.code < kNoCode) {
        const std::uint64_t bit = std::uint64_t{1} << (c.code % 64);
        if (f.looked[c.code / 64] & bit) return (f.begins[c.code / 64] & bit) != 0;
    }
    // Alone, or joined with a mark that follows it.
    const char32_t folded = foldedCharacter(name, 0, c.code, c.length);
    const bool can = folded == want || joined(folded, kVoicedMark) == want ||
                     joined(folded, kSemiVoicedMark) == want;
    if (c.code < kNoCode) {
        const std::uint64_t bit = std::uint64_t{1} << (c.code % 64);
        f.looked[c.code / 64] |= bit;
        if (can) f.begins[c.code / 64] |= bit;
    }
    return can;
}

char32_t EncodedNameList::foldedAt(std::string_view name, std::size_t& i) const {
    const bool cp932 = m_encoding == Encoding::kCp932;
    const std::vector<char32_t>& byCode = m_folded->byCode;
    // An ASCII byte is one character in both encodings, and its fold is kept
    // from the first search on: most of a name typed in letters is read so.
    const auto at = [&](std::size_t where) {
        const auto b = static_cast<unsigned char>(name[where]);
        if (b < 0x80) return Character{b, 1};
        return cp932 ? cp932At(name, where) : utf8At(name, where);
    };
    const auto fold = [&](std::size_t where, Character c) {
        return c.code < 0x80 ? byCode[c.code] : foldedCharacter(name, where, c.code, c.length);
    };
    const Character c = at(i);
    const char32_t folded = fold(i, c);
    i += c.length;
    if (i >= name.size()) return folded;
    // A (semi-)voiced mark after a kana joins it, as text::nextFolded joins them.
    const Character next = at(i);
    const char32_t mark = fold(i, next);
    if (mark != kVoicedMark && mark != kSemiVoicedMark) return folded;
    const char32_t both = joined(folded, mark);
    if (both == 0) return folded;
    i += next.length;
    return both;
}

std::size_t EncodedNameList::findPrefix(std::string_view typed, std::size_t begin,
                                        std::size_t end) const {
    end = std::min(end, size());
    if (begin >= end) return end;
    const std::u32string key = foldForSearch(typed);
    if (key.empty()) return begin;  // an empty key starts every name
    if (!m_folded) {
        m_folded = std::make_unique<FoldedCharacters>();
        for (unsigned code = 0; code < 0x80; ++code) {
            const char ascii = static_cast<char>(code);
            foldedCharacter({&ascii, 1}, 0, code, 1);
        }
    }
    if (m_folded->first != key[0]) {
        m_folded->first = key[0];
        std::fill(m_folded->looked.begin(), m_folded->looked.end(), 0);
        std::fill(m_folded->begins.begin(), m_folded->begins.end(), 0);
    }
    const bool cp932 = m_encoding == Encoding::kCp932;
    const std::uint64_t* const looked = m_folded->looked.data();
    const std::uint64_t* const begins = m_folded->begins.data();
    const char32_t* const byCode = m_folded->byCode.data();
    // Each name folded a character at a time from its stored bytes, as
    // text::SearchKey folds decoded text, up to its first difference: most
    // names differ at their first character, which the tables above decide.
    for (std::size_t row = begin; row < end; ++row) {
        const std::string_view name = m_stored[row];
        if (name.empty()) continue;
        const auto b0 = static_cast<unsigned char>(name[0]);
        const Character first = b0 < 0x80 ? Character{b0, 1}
                                : cp932   ? cp932At(name, 0)
                                          : utf8At(name, 0);
        if (first.code < kNoCode) {
            const std::uint64_t bit = std::uint64_t{1} << (first.code % 64);
            if (looked[first.code / 64] & bit) {
                if (!(begins[first.code / 64] & bit)) continue;
            } else if (!canBegin(name, key[0])) {
                continue;
            }
        } else if (!canBegin(name, key[0])) {
            continue;
        }
        std::size_t i = 0;
        std::size_t k = 0;
        while (k < key.size() && i < name.size()) {
            // An ASCII byte, and after it the end or an ASCII character that
            // is no mark: a character of its own, nothing to join.
            const auto b = static_cast<unsigned char>(name[i]);
            const auto after = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
            char32_t folded;
            if (b < 0x80 && after < 0x80 &&
                (i + 1 == name.size() ||
                 (byCode[after] != kVoicedMark && byCode[after] != kSemiVoicedMark))) {
                folded = byCode[b];
                ++i;
            } else {
                folded = foldedAt(name, i);
            }
            if (folded != key[k]) break;
            ++k;
        }
        if (k == key.size()) return row;
    }
    return end;
}

}  // namespace text
