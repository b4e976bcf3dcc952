#include "text/Cp932.h"

#include <iconv.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "text/Text.h"

namespace text::cp932 {
namespace {

// The UTF-8 form of one decoded character packed in a word: the bytes in memory
// order in the low three bytes (code page 932 maps into the BMP only), the
// length in the top byte.
using Utf8 = std::uint32_t;
constexpr int kLengthShift = std::endian::native == std::endian::little ? 24 : 0;

using text::appendUtf8;
using text::isCp932Lead;
using text::isCp932Trail;
using text::nextCodePoint;
using text::utf8Length;

Utf8 toUtf8(std::string_view s) {
    if (s.empty() || s.size() > 3) return 0;
    unsigned char bytes[4] = {};
    std::memcpy(bytes, s.data(), s.size());
    bytes[3] = static_cast<unsigned char>(s.size());
    Utf8 word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

const Utf8 kReplacementWord = toUtf8(kReplacement);

// Converts one code page 932 sequence with iconv; empty when glibc has no mapping.
std::string convertOne(iconv_t cd, const char* in, std::size_t inLength) {
    char out[8];
    char* inPtr = const_cast<char*>(in);  // iconv's signature is not const-correct
    char* outPtr = out;
    std::size_t inLeft = inLength;
    std::size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        inLeft != 0) {
        return {};
    }
    return std::string(out, static_cast<std::size_t>(outPtr - out));
}

// The whole decoding table, taken from glibc once: per-character iconv calls
// would dominate reading a large catalogue.
struct Table {
    // Row 0 is the single bytes, a lead byte there being kReplacementWord (a lead
    // byte read on its own); rows 1 to 60 are the lead bytes' pairs, by trail byte.
    std::array<std::array<Utf8, 256>, 61> rows{};
    // The row of a lead byte's pairs; 0 for any other byte.
    std::array<std::uint8_t, 256> leadRow{};
    // 1 for a byte that may follow a lead byte, else 0.
    std::array<std::uint8_t, 256> trail{};

    Table() {
        iconv_t cd = iconv_open("UTF-8", "CP932");
        // Without the converter every character is "・"; available() is
        // how the program finds that out before it shows anything.
        const bool haveConverter = cd != reinterpret_cast<iconv_t>(-1);
        auto& single = rows[0];
        std::uint8_t row = 0;
        std::string singles;  // every byte that is a character by itself, but NUL
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            trail[byte] = isCp932Trail(byte) ? 1 : 0;
            if (isCp932Lead(byte)) {
                leadRow[byte] = ++row;
                single[byte] = kReplacementWord;
            } else if (b == 0) {
                single[0] = toUtf8(std::string_view("\0", 1));
            } else {
                singles += static_cast<char>(b);
            }
        }
        std::string utf8[256];
        fill(cd, haveConverter, singles, 1, utf8);
        for (std::size_t k = 0; k < singles.size(); ++k) {
            single[static_cast<unsigned char>(singles[k])] =
                utf8[k].empty() ? kReplacementWord : toUtf8(utf8[k]);
        }
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            const std::uint8_t r = leadRow[static_cast<std::size_t>(lead)];
            if (r == 0) continue;
            std::string pairs;
            for (int t = 0; t < 256; ++t) {
                if (!isCp932Trail(static_cast<unsigned char>(t))) continue;
                pairs += static_cast<char>(lead);
                pairs += static_cast<char>(t);
            }
            fill(cd, haveConverter, pairs, 2, utf8);
            for (std::size_t k = 0; k < pairs.size() / 2; ++k) {
                // An unassigned pair is still one character, as Windows reads it.
                rows[r][static_cast<unsigned char>(pairs[2 * k + 1])] =
                    utf8[k].empty() ? kReplacementWord : toUtf8(utf8[k]);
            }
        }
        if (haveConverter) iconv_close(cd);
    }

    // The UTF-8 of each `width`-byte sequence of `in`, empty when glibc has no
    // mapping: a row in a few iconv calls, one a sequence only when the output
    // does not come as one character a sequence.
    static void fill(iconv_t cd, bool haveConverter, const std::string& in, std::size_t width,
                     std::string* out) {
        const std::size_t count = in.size() / width;
        if (!haveConverter) {
            for (std::size_t k = 0; k < count; ++k) out[k].clear();
            return;
        }
        if (convertMany(cd, in.data(), count, width, out)) return;
        for (std::size_t k = 0; k < count; ++k)
            out[k] = convertOne(cd, in.data() + k * width, width);
    }

    // Converts `count` sequences laid end to end, passing over the unmapped
    // ones. False when the output cannot be split into one character a sequence.
    static bool convertMany(iconv_t cd, const char* in, std::size_t count, std::size_t width,
                            std::string* out) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::size_t k = 0;
        while (k < count) {
            char buf[4096];
            const char* start = in + k * width;
            char* inPtr = const_cast<char*>(start);  // iconv's signature is not const-correct
            std::size_t inLeft = (count - k) * width;
            char* outPtr = buf;
            std::size_t outLeft = sizeof buf;
            const std::size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
            const int error = errno;
            const auto done = static_cast<std::size_t>(inPtr - start);
            if (done % width != 0) return false;
            const std::string_view produced(buf, static_cast<std::size_t>(outPtr - buf));
            std::size_t at = 0;
            for (std::size_t j = 0; j < done / width; ++j) {
                const std::size_t length =
                    at < produced.size() ? utf8Length(static_cast<unsigned char>(produced[at])) : 0;
                if (length == 0 || at + length > produced.size()) return false;
                out[k + j].assign(produced.substr(at, length));
                at += length;
            }
            if (at != produced.size()) return false;
            k += done / width;
            if (result == static_cast<std::size_t>(-1)) {
                if (error == E2BIG && done > 0) continue;
                if (error != EILSEQ && error != EINVAL) return false;
                // This sequence has no mapping; the rest goes on after it.
                out[k++].clear();
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return true;
    }
};

const Table& table() {
    static const Table t;
    return t;
}

// Linux input methods type the JIS forms of these; Windows stores the code page
// 932 forms, which mean the same character.
char32_t windowsForm(char32_t cp) {
    switch (cp) {
        case 0x301C:
            return 0xFF5E;  // wave dash -> fullwidth tilde
        case 0x2212:
            return 0xFF0D;  // minus sign -> fullwidth hyphen-minus
        case 0x2016:
            return 0x2225;  // double vertical line -> parallel to
        case 0x2014:
            return 0x2015;  // em dash -> horizontal bar
        case 0x00A2:
            return 0xFFE0;
        case 0x00A3:
            return 0xFFE1;
        case 0x00AC:
            return 0xFFE2;
        default:
            return cp;
    }
}

std::string refusal(char32_t cp) {
    std::string ch;
    appendUtf8(ch, cp);
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
    return "「" + ch + "」(" + code + ") はシフトJIS（コードページ932）で保存できない文字です。";
}

}  // namespace

namespace {

#if defined(__SSE2__)
// Byte masks of the lead bytes (0x81-0x9F, 0xE0-0xFC) and the trail bytes
// (0x40-0x7E, 0x80-0xFC) among 16: unsigned range tests by min and max.
inline __m128i inRange(__m128i v, unsigned char lo, unsigned char hi) {
    const __m128i low = _mm_set1_epi8(static_cast<char>(lo));
    const __m128i high = _mm_set1_epi8(static_cast<char>(hi));
    return _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, low), v),
                         _mm_cmpeq_epi8(_mm_min_epu8(v, high), v));
}

// Bit i set when byte i starts a lead-trail pair at an even position.
inline unsigned pairBits(__m128i v) {
    // XOR 0x20 puts both lead ranges side by side: 0xA1-0xBF and 0xC0-0xDC.
    const __m128i lead = inRange(_mm_xor_si128(v, _mm_set1_epi8(0x20)), 0xA1, 0xDC);
    const __m128i trail =
        _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)), inRange(v, 0x40, 0xFC));
    const auto l = static_cast<unsigned>(_mm_movemask_epi8(lead));
    const auto t = static_cast<unsigned>(_mm_movemask_epi8(trail));
    return l & (t >> 1) & 0x5555u;
}

// 8 when the 16 bytes at p are eight lead-trail pairs, else 0.
inline unsigned leadTrailPairs16(const unsigned char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return pairBits(v) == 0x5555u ? 8 : 0;
}

// 4 when the 8 bytes at p are four lead-trail pairs, else 0.
inline unsigned leadTrailPairs8(const unsigned char* p) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return (pairBits(v) & 0x55u) == 0x55u ? 4 : 0;
}
#endif

// Decodes `n` bytes to `dst`, which must have room for 3 * n + 1 bytes: each byte
// gives at most three bytes of UTF-8, and one more lets every character be
// stored as a whole four-byte word, the length then deciding where the next one
// goes. Returns the end of what was written.
char* decodeTo(const unsigned char* p, std::size_t n, char* dst) {
    const Table& t = table();
    std::size_t i = 0;
    // Up to the last byte there is always a next byte to look at, so one lookup
    // of both bytes replaces the separate lead, trail and end tests: the row is
    // nonzero only for a lead byte with a valid trail, and row 0 holds every
    // single byte, a lead byte without a trail included. (A fully branch-free
    // step measured slower: the branch predicts well and the chain is shorter.)
    while (i + 1 < n) {
        // Eight ASCII bytes at once. `i` is always at the start of a character,
        // so none of them is a trail byte, and each maps to itself.
        if (i + 8 <= n) {
            std::uint64_t eight;
            std::memcpy(&eight, p + i, sizeof eight);
            if ((eight & 0x8080808080808080u) == 0) {
                std::memcpy(dst, &eight, sizeof eight);
                dst += 8;
                i += 8;
                continue;
            }
        }
#if defined(__SSE2__)
        // Eight or four double-byte characters at once, when the bytes from `i`
        // alternate lead and trail bytes: then each pair is one character, as
        // the step below would find, and their lookups need not wait for each
        // other. Most Japanese names are such runs.
        if (i + 8 <= n) {
            const bool whole = i + 16 <= n;
            const unsigned pairs = whole ? leadTrailPairs16(p + i) : leadTrailPairs8(p + i);
            if (pairs != 0) {
                for (unsigned k = 0; k < pairs; ++k) {
                    const unsigned lead = p[i + 2 * k];
                    const unsigned trail = p[i + 2 * k + 1];
                    const Utf8 word = t.rows[t.leadRow[lead]][trail];
                    std::memcpy(dst, &word, sizeof word);
                    dst += (word >> kLengthShift) & 0xFFu;
                }
                i += 2 * pairs;
                continue;
            }
        }
#endif
        const unsigned b = p[i];
        const unsigned next = p[i + 1];
        const unsigned row = t.leadRow[b] * t.trail[next];
        const Utf8 word = t.rows[row][row != 0 ? next : b];
        i += row != 0 ? 2 : 1;
        std::memcpy(dst, &word, sizeof word);
        dst += (word >> kLengthShift) & 0xFFu;
    }
    if (i < n) {
        // The last byte on its own: a lead byte here is one unknown character.
        const Utf8 word = t.rows[0][p[i]];
        std::memcpy(dst, &word, sizeof word);
        dst += (word >> kLengthShift) & 0xFFu;
    }
    return dst;
}

}  // namespace

void decodeAppend(std::string_view bytes, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const std::size_t start = out.size();
    out.resize(start + decodedBound(n));
    char* const base = out.data() + start;
    out.resize(start + static_cast<std::size_t>(decodeTo(p, n, base) - base));
}

char* decodeTo(std::string_view bytes, char* dst) {
    return decodeTo(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), dst);
}

std::string decode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    decodeAppend(bytes, out);
    return out;
}

std::string encode(std::string_view utf8, std::string& out) {
    out.clear();
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return "シフトJIS（コードページ932）の変換表がありません。";
    }
    std::string encoded;
    encoded.reserve(utf8.size());
    std::string one;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t start = i;
        char32_t cp = 0;
        std::size_t length = 0;
        if (!nextCodePoint(utf8, i, cp, length)) {
            iconv_close(cd);
            char where[32];
            std::snprintf(where, sizeof where, "%zu", start);
            return std::string("文字列の ") + where + " バイト目が正しい UTF-8 ではありません。";
        }
        if (cp < 0x80) {
            encoded += static_cast<char>(cp);
            continue;
        }
        one.clear();
        appendUtf8(one, windowsForm(cp));
        const std::string bytes = convertOne(cd, one.data(), one.size());
        // Keep only what reads back as the same character: glibc would store
        // U+00A5 as 0x5C, which every reader takes for a backslash.
        if (bytes.empty() || decode(bytes) != one) {
            iconv_close(cd);
            return refusal(cp);
        }
        encoded += bytes;
    }
    iconv_close(cd);
    out = std::move(encoded);
    return {};
}

void prepare() { table(); }

std::string available() {
    // The table every decode uses, built from that converter: without it every
    // character is "・", and a converter under that name that is not code page
    // 932 gives other characters.
    if (decode("\x83\x41\x87\x40") == "\xE3\x82\xA2\xE2\x91\xA0") return {};
    return "シフトJIS（コードページ932）の変換表（glibc の "
           "CP932）が見つからないため、起動できません。"
           "glibc の変換モジュール（Debian では libc6 の gconv）を確認してください。";
}

}  // namespace text::cp932
