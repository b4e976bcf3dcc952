#include "text/TypeAhead.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <vector>

#include "text/Cp932.h"
#include "text/SearchKey.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace text {
namespace {

constexpr std::size_t kNoCode = 0x10000;

// A byte that is not UTF-8 is shown, and so typed against, as "・".
constexpr char32_t kMiddleDot = 0x30FB;
constexpr char32_t kVoicedMark = 0x309B;  // as the marks fold
constexpr char32_t kSemiVoicedMark = 0x309C;
constexpr char32_t kUnknown = 0xFFFFFFFF;

// What a name's first byte says about the key's first character.
enum FirstByte : std::uint8_t {
    kCannotBegin = 0,  // no character that starts with the byte can begin it
    kMayBegin,         // some can: the character decides
    kUndecided,        // not looked at yet for this key
};

// Sixteen bytes of names, tested at once against one byte each (GCC's and
// Clang's vector types: SSE2 on x86-64, NEON on ARM).
using Lanes = unsigned char __attribute__((vector_size(16)));
using LaneMask = signed char __attribute__((vector_size(16)));  // what comparing Lanes gives
constexpr std::size_t kLanes = sizeof(Lanes);

Lanes loadLanes(const char* at) {
    Lanes v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

Lanes everyLane(unsigned char b) {
    Lanes v;
    std::memset(&v, b, sizeof v);
    return v;
}

// The lanes of `m` that are set, as bits.
std::uint64_t laneBits(LaneMask m) {
#if defined(__SSE2__)
    __m128i v;
    std::memcpy(&v, &m, sizeof v);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(v));
#else
    std::uint64_t bits = 0;
    for (std::size_t j = 0; j < kLanes; ++j) bits |= static_cast<std::uint64_t>(m[j] != 0) << j;
    return bits;
#endif
}

bool anyLane(LaneMask m) {
    std::uint64_t halves[2];
    std::memcpy(halves, &m, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// The bytes tested in one step: four times sixteen places.
constexpr std::size_t kBlock = 4 * kLanes;

// More forms than this and the bytes are not worth testing form by form.
constexpr std::size_t kMostForms = 16;

}  // namespace

// Where findInside looks in the bytes for the key it was made for: a place
// where the forms of the key's first characters stand one after another.
// Every link but the last is a character only ever stored as forms of itself
// (no kana begun by its plain form and a mark), so the next starts right
// after it; the last may be such a plain form, its mark after it.
struct TypeAhead::InsideFilter {
    static constexpr std::size_t kLinks = 3;
    bool made = false;
    std::u32string start;  // the key's first characters it was made for
    // False when the forms cannot be told by their bytes: each name is then
    // read a character at a time.
    bool usable = false;
    std::vector<Form> links[kLinks];  // the first by length
    std::size_t linkCount = 0;
    // The bytes of the first two links' forms, each in every lane, in order;
    // the 16-place tests look for those two, and each place found is tested
    // for the third.
    std::vector<Lanes> firstLanes, secondLanes;
    // The bytes those tests read at one place, from that place on.
    std::size_t reach = 0;
};

// How each character of the names searched folds, found as they are searched
// and kept for later keys; and, for the last key's first folded character,
// which first bytes and which characters can begin it: small tables that a
// search reads for every name.
struct TypeAhead::FoldedCharacters {
    std::vector<char32_t> byCode = std::vector<char32_t>(kNoCode, kUnknown);
    char32_t first = kUnknown;  // the key's first character the tables below are for
    std::uint8_t firstBytes[256] = {};
    // By character: set when it can begin `first`. Read only for characters
    // whose first byte has been decided.
    std::vector<std::uint64_t> begins = std::vector<std::uint64_t>(kNoCode / 64, 0);
    // Code page 932: by a name's first two bytes (the second 0 for a name of
    // one), whether its first character can begin `first`.
    std::vector<std::uint64_t> firstTwo = std::vector<std::uint64_t>(0x10000 / 64, 0);
    InsideFilter inside;
};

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

namespace {

// The UTF-8 bytes of a code point of the BMP, at `out`; their count.
std::size_t utf8Of(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | cp >> 6);
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | cp >> 12);
    out[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
}

}  // namespace

bool TypeAhead::formsOf(char32_t want, bool joins, std::vector<Form>& out) const {
    out.clear();
    const auto take = [&](std::string_view bytes, Character c) {
        const bool fits = joins ? canBegin(bytes, c, want) : foldedCharacter(bytes, c) == want;
        if (!fits) return;
        Form form{};
        std::memcpy(form.bytes, bytes.data(), c.length);
        form.length = c.length;
        out.push_back(form);
    };
    if (m_encoding == Encoding::kCp932) {
        // Every byte alone (a lead byte without its trail is "・") and every pair.
        for (unsigned b = 0; b < 0x100; ++b) {
            const char lead = static_cast<char>(b);
            take({&lead, 1}, {b, 1});
            if (!isCp932Lead(static_cast<unsigned char>(b))) continue;
            for (unsigned t = 0x40; t <= 0xFC; ++t) {
                if (!isCp932Trail(static_cast<unsigned char>(t))) continue;
                const char pair[2] = {lead, static_cast<char>(t)};
                take({pair, 2}, {std::size_t{b} << 8 | t, 2});
            }
        }
        return true;
    }
    // Any byte that is not UTF-8 is "・": no bytes tell where one is.
    if (want == kMiddleDot) return false;
    if (want >= kNoCode) {
        // Past the BMP a character folds to itself alone.
        std::string bytes;
        appendUtf8(bytes, want);
        Form form{};
        std::memcpy(form.bytes, bytes.data(), bytes.size());
        form.length = bytes.size();
        out.push_back(form);
        return true;
    }
    for (char32_t cp = 0; cp < kNoCode; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        char bytes[4];
        const std::size_t length = utf8Of(cp, bytes);
        take({bytes, length}, {cp, length});
    }
    return true;
}

const TypeAhead::InsideFilter& TypeAhead::insideFilter(const Key& key) const {
    InsideFilter& f = m_folded->inside;
    const std::u32string start = key.folded.substr(0, InsideFilter::kLinks);
    if (f.made && f.start == start) return f;
    f = InsideFilter();
    f.made = true;
    f.start = start;
    f.usable = formsOf(start[0], true, f.links[0]);
    if (!f.usable) return f;
    f.linkCount = 1;
    std::size_t forms = f.links[0].size();
    // More links while the one before is stored only as itself: far fewer
    // places hold two or three characters than the first alone.
    for (std::size_t link = 1; link < start.size(); ++link) {
        std::vector<Form> exact;
        std::vector<Form> next;
        formsOf(start[link - 1], false, exact);
        if (exact.size() != f.links[link - 1].size() || !formsOf(start[link], true, next) ||
            forms + next.size() > 2 * kMostForms) {
            break;
        }
        forms += next.size();
        f.links[link] = std::move(next);
        f.linkCount = link + 1;
    }
    // The 16-place tests take at most kMostForms; a third link is tested a place at a time.
    if (f.links[0].size() + f.links[1].size() > kMostForms) {
        if (f.links[0].size() > kMostForms) {
            f.usable = false;
            return f;
        }
        f.links[1].clear();
        f.links[2].clear();
        f.linkCount = 1;
    }
    std::stable_sort(f.links[0].begin(), f.links[0].end(),
                     [](const Form& a, const Form& b) { return a.length < b.length; });
    std::size_t firstReach = 0;
    std::size_t secondReach = 0;
    for (const Form& form : f.links[0]) {
        firstReach = std::max(firstReach, form.length);
        for (std::size_t k = 0; k < form.length; ++k)
            f.firstLanes.push_back(everyLane(form.bytes[k]));
    }
    for (const Form& form : f.links[1]) {
        secondReach = std::max(secondReach, form.length);
        for (std::size_t k = 0; k < form.length; ++k) {
            f.secondLanes.push_back(everyLane(form.bytes[k]));
        }
    }
    f.reach = firstReach + secondReach;
    return f;
}

bool TypeAhead::holdsInside(std::string_view name, const Key& key) const {
    if (name.empty() || startsWith(name, key)) return false;
    std::size_t i = 0;
    foldedAt(name, i);
    while (i < name.size()) {
        const std::string_view rest = name.substr(i);
        if (mayBegin(rest) && startsWith(rest, key)) return true;
        foldedAt(name, i);
    }
    return false;
}

std::size_t TypeAhead::findInside(const NameList& names, std::string_view typed, std::size_t begin,
                                  std::size_t end) const {
    end = std::min(end, names.size());
    if (begin >= end) return end;
    const Key key(typed);
    if (key.folded.empty()) return end;  // every name starts with it
    startKey(key.folded[0]);
    const InsideFilter& filter = insideFilter(key);
    // No stored character is the first.
    if (filter.usable && filter.links[0].empty()) return end;
    const std::uint32_t* const ends = names.narrowEnds();
    if (filter.usable && ends && names.bytes() != 0) {
        return findInsideScan(names, key, filter, begin, end, ends);
    }
    for (std::size_t row = begin; row < end; ++row) {
        if (holdsInside(names[row], key)) return row;
    }
    return end;
}

namespace {

// The row after `row`, below `end`, whose name holds byte `place`: the first
// whose end is past it. Looked for in steps that double, so that a row close
// by is found in a few.
std::size_t rowHolding(const std::uint32_t* ends, std::size_t row, std::size_t end,
                       std::size_t place) {
    std::size_t low = row;  // ends[low] <= place
    std::size_t step = 1;
    while (low + step < end && ends[low + step] <= place) {
        low += step;
        step *= 2;
    }
    const std::size_t high = std::min(low + step, end);
    return static_cast<std::size_t>(std::upper_bound(ends + low + 1, ends + high, place) - ends);
}

}  // namespace

std::size_t TypeAhead::findInsideScan(const NameList& names, const Key& key,
                                      const InsideFilter& filter, std::size_t begin,
                                      std::size_t end, const std::uint32_t* ends) const {
    const char* const data = names.data();
    const std::size_t size = names.bytes();
    const std::size_t stop = ends[end - 1];
    const std::vector<Form>& firsts = filter.links[0];
    const std::vector<Form>& seconds = filter.links[1];
    const Lanes* const firstLanes = filter.firstLanes.data();
    const Lanes* const secondLanes = filter.secondLanes.data();
    const bool pair = filter.linkCount > 1;
    // Whether the first two links are at each of the 64 places from `at`, as bits.
    const auto test64 = [&](const char* at) -> std::uint64_t {
        LaneMask hits[4] = {};
        LaneMask after[4] = {};
        std::size_t afterLength = 0;  // the first's length `after` was tested after
        const Lanes* want = firstLanes;
        for (const Form& form : firsts) {
            LaneMask here[4];
            for (std::size_t q = 0; q < 4; ++q) here[q] = loadLanes(at + q * kLanes) == want[0];
            for (std::size_t k = 1; k < form.length; ++k) {
                for (std::size_t q = 0; q < 4; ++q) {
                    here[q] &= loadLanes(at + q * kLanes + k) == want[k];
                }
            }
            want += form.length;
            if (pair) {
                if (afterLength != form.length) {
                    afterLength = form.length;
                    const Lanes* next = secondLanes;
                    for (std::size_t q = 0; q < 4; ++q) after[q] = LaneMask{};
                    for (const Form& second : seconds) {
                        const char* const from = at + form.length;
                        LaneMask there[4];
                        for (std::size_t q = 0; q < 4; ++q) {
                            there[q] = loadLanes(from + q * kLanes) == next[0];
                        }
                        for (std::size_t k = 1; k < second.length; ++k) {
                            for (std::size_t q = 0; q < 4; ++q) {
                                there[q] &= loadLanes(from + q * kLanes + k) == next[k];
                            }
                        }
                        next += second.length;
                        for (std::size_t q = 0; q < 4; ++q) after[q] |= there[q];
                    }
                }
                for (std::size_t q = 0; q < 4; ++q) here[q] &= after[q];
            }
            for (std::size_t q = 0; q < 4; ++q) hits[q] |= here[q];
        }
        if (!anyLane(hits[0] | hits[1] | hits[2] | hits[3])) return 0;
        return laneBits(hits[0]) | laneBits(hits[1]) << 16 | laneBits(hits[2]) << 32 |
               laneBits(hits[3]) << 48;
    };
    // Whether the links from `link` on are at `at`, a form at a time.
    const auto linksAt = [&](std::size_t at, std::size_t link, const auto& self) -> bool {
        if (link == filter.linkCount) return true;
        for (const Form& form : filter.links[link]) {
            if (at + form.length <= size && std::memcmp(data + at, form.bytes, form.length) == 0 &&
                self(at + form.length, link + 1, self)) {
                return true;
            }
        }
        return false;
    };
    const bool third = filter.linkCount > 2;
    std::size_t row = begin;
    std::size_t at = begin == 0 ? 0 : ends[begin - 1];
    while (at < stop) {
        const std::size_t base = at;
        std::uint64_t hits;
        if (at + kBlock + filter.reach <= size) {
            hits = test64(data + at);
            at += kBlock;
        } else {
            // Near the end of the bytes, a place at a time.
            hits = linksAt(at, 0, linksAt) ? 1 : 0;
            at += 1;
        }
        while (hits != 0) {
            const std::size_t place = base + static_cast<std::size_t>(std::countr_zero(hits));
            hits &= hits - 1;
            if (place >= stop) return end;
            if (third && !linksAt(place, 0, linksAt)) continue;
            if (ends[row] <= place) row = rowHolding(ends, row, end, place);
            // Most places are not the key: the name is read from there first.
            // (Read past its end, a character could join the next name's first.)
            const std::string_view rest(data + place, ends[row] - place);
            if (!mayBegin(rest) || !startsWith(rest, key)) continue;
            const std::size_t start = row == 0 ? 0 : ends[row - 1];
            if (holdsInside({data + start, ends[row] - start}, key)) return row;
            // This name does not hold it (a place inside a character, the name
            // starts with it, or the key runs past its end): on after it.
            at = ends[row];
            hits = 0;
        }
    }
    return end;
}

}  // namespace text
