#pragma once

// What type-ahead's two scans share, and no other file: the folding tables kept
// between keys, the filter of the search inside names, and the sixteen-byte
// lanes both scan with.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace text::typeahead {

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

inline Lanes loadLanes(const char* at) {
    Lanes v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

inline Lanes everyLane(unsigned char b) {
    Lanes v;
    std::memset(&v, b, sizeof v);
    return v;
}

// The lanes of `m` that are set, as bits.
inline std::uint64_t laneBits(LaneMask m) {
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

inline bool anyLane(LaneMask m) {
    std::uint64_t halves[2];
    std::memcpy(halves, &m, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// The bytes tested in one step: four times sixteen places.
constexpr std::size_t kBlock = 4 * kLanes;

// More forms than this and the bytes are not worth testing form by form.
constexpr std::size_t kMostForms = 16;

// Where findInside looks in the bytes for the key it was made for: a place
// where the forms of the key's first characters stand one after another.
// Every link but the last is a character only ever stored as forms of itself
// (no kana begun by its plain form and a mark), so the next starts right
// after it; the last may be such a plain form, its mark after it.
// A stored form of a character, as the inside search looks for it in the bytes.
struct Form {
    unsigned char bytes[4];
    std::size_t length;
};

struct InsideFilter {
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
struct FoldedCharacters {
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

}  // namespace text::typeahead
