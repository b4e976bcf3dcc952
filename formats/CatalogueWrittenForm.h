#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/CatalogueRecord.h"

// The fast path of the catalogue reader: a record in the written form,
// "name","maker","rom","genre" and a line end, whole in the block being read,
// which is nearly every record of a catalogue. writtenRecord() finds its eight
// quotes in a few steps or says no; it guarantees that a record it accepts has
// exactly the fields the general parser (CatalogueParser.h) would read from
// those bytes, and ends where that parser would end it: its fields hold no
// quote and are joined by exactly a quote, a comma and a quote, so both rules
// give the bytes between the quotes, and it is far shorter than the field cap
// (256 bytes at most). Everything else
// goes to the general parser, so the two paths read alike by construction;
// the tests CatalogueReader.AgreesWithThePlainRulesOnRandomCatalogues and
// CatalogueReader.RecordsCutAtEveryOffsetOfABufferEnd, and the fuzz target
// catalogue_read, hold it against a plain reading of the rules.
// Header-only, so that the record loop inlines it into each of its versions.
namespace formats::catalogue::written {

// The first double quote in [p, end), or null.
inline const char* findQuote(const char* p, const char* end) {
    return static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
}

#if defined(__SSE2__)
// Bit i set when p[i] is a double quote, for 64 bytes from p.
[[gnu::always_inline]] inline std::uint64_t quoteBits(const char* p) {
    const __m128i quote = _mm_set1_epi8('"');
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, quote)));
        bits |= static_cast<std::uint64_t>(hits) << (16 * i);
    }
    return bits;
}

// For 64 bytes from p: bit i set when p[i] is a double quote, a comma, a line end.
struct ByteClasses {
    std::uint64_t quote = 0, comma = 0, line = 0;
};
[[gnu::always_inline]] inline ByteClasses classify(const char* p) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    ByteClasses c;
    for (int i = 0; i < 4; ++i) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const auto bits = [&](__m128i hits) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)))
                   << (16 * i);
        };
        c.quote |= bits(_mm_cmpeq_epi8(block, quote));
        c.comma |= bits(_mm_cmpeq_epi8(block, comma));
        c.line |= bits(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
    }
    return c;
}

template <typename Word>
[[gnu::always_inline]] inline int countBits(Word w) {
    if constexpr (sizeof(Word) == 8) {
        return __builtin_popcountll(w);
    } else {
        return __builtin_popcountll(static_cast<std::uint64_t>(w)) +
               __builtin_popcountll(static_cast<std::uint64_t>(w >> 64));
    }
}
template <typename Word>
[[gnu::always_inline]] inline int lowestBit(Word w) {
    if constexpr (sizeof(Word) == 8) {
        return __builtin_ctzll(w);
    } else {
        const auto low = static_cast<std::uint64_t>(w);
        return low != 0 ? __builtin_ctzll(low)
                        : 64 + __builtin_ctzll(static_cast<std::uint64_t>(w >> 64));
    }
}

// The quotes of a record "name","maker","rom","genre" that ends at bit `e`,
// the first line end, in bits of the bytes from its start: exactly eight
// quotes before it, the first at 0, the last just before it, and the three
// between fields each a quote, a comma and a quote. The test is on whole
// words, so the next record's start (after `e`) waits on no chain of steps.
template <typename Word>
[[gnu::always_inline]] inline bool writtenQuotes(Word quote, Word comma, int e, int (&at)[8]) {
    const Word before = quote & ((Word{1} << e) - 1);
    const Word between = before & (comma >> 1) & (before >> 2);
    const Word expected = Word{1} | (Word{1} << (e - 1)) | between | (between << 2);
    if (before != expected || countBits(before) != 8 || countBits(between) != 3) return false;
    Word rest = between;
    for (int k = 1; k < 7; k += 2) {
        at[k] = lowestBit(rest);
        at[k + 1] = at[k] + 2;
        rest &= rest - 1;
    }
    at[0] = 0;
    at[7] = e - 1;
    return true;
}
#endif

// The quotes of a record in the written form with no line end inside its
// fields that ends within 128 bytes of `pos`: nearly every record. False for
// anything else, which eightQuotes then reads.
[[gnu::always_inline]] inline bool shortRecord(const char* pos, const char* end,
                                               const char* (&quotes)[8]) {
#if defined(__SSE2__)
    if (end - pos < 128) return false;
    int at[8];
    const ByteClasses low = classify(pos);
    if (low.line != 0) {
        if (!writtenQuotes(low.quote, low.comma, __builtin_ctzll(low.line), at)) return false;
    } else {
        const ByteClasses high = classify(pos + 64);
        if (high.line == 0) return false;
        __extension__ typedef unsigned __int128 Wide;
        const auto join = [](std::uint64_t lo, std::uint64_t hi) {
            return static_cast<Wide>(lo) | static_cast<Wide>(hi) << 64;
        };
        if (!writtenQuotes(join(low.quote, high.quote), join(low.comma, high.comma),
                           64 + __builtin_ctzll(high.line), at)) {
            return false;
        }
    }
    for (int k = 0; k < 8; ++k) quotes[k] = pos + at[k];
    return true;
#else
    static_cast<void>(pos);
    static_cast<void>(end);
    static_cast<void>(quotes);
    return false;
#endif
}

// The first eight double quotes from `pos`, when they lie inside the block and
// within a short record's reach; longer records take the general path.
[[gnu::always_inline]] inline bool eightQuotes(const char* pos, const char* end,
                                               const char* (&quotes)[8]) {
    constexpr std::ptrdiff_t kReach = 256;
    const char* const limit = end - pos > kReach ? pos + kReach : end;
    int found = 0;
    const char* p = pos;
#if defined(__SSE2__)
    // Whole 64-byte blocks of quote bits: with a search per field, the
    // search's own loop mispredicted on most fields.
    for (; found < 8 && limit - p >= 64; p += 64) {
        for (std::uint64_t bits = quoteBits(p); bits != 0 && found < 8; bits &= bits - 1) {
            quotes[found++] = p + __builtin_ctzll(bits);
        }
    }
#endif
    while (found < 8 && (p = findQuote(p, limit)) != nullptr) quotes[found++] = p++;
    return found == 8;
}

// The record at `pos` (its opening quote) when it is in the written form and
// whole in [pos, end): its eight quotes, the last followed by its line end.
// False for anything else.
[[gnu::always_inline]] inline bool writtenRecord(const char* pos, const char* end,
                                                 const char* (&quotes)[8]) {
    if (shortRecord(pos, end, quotes)) return true;
    if (!eightQuotes(pos, end, quotes)) return false;
    // quotes[0] is `pos`. Between fields exactly ",", after the last a line end.
    for (unsigned k = 1; k < 7; k += 2) {
        if (quotes[k][1] != ',' || quotes[k + 1] != quotes[k] + 2) return false;
    }
    return end - quotes[7] >= 2 && isLineEnd(quotes[7][1]);
}

}  // namespace formats::catalogue::written
