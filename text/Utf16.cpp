/*
 * Writes code points as UTF-8 and converts whole strings between UTF-8 and UTF-16. The public
 * converters only choose the byte order; the templates fromUtf16 and toUtf16 do the work, the
 * first by way of appendUtf8. Neither reports failure. Because lone surrogates are carried
 * through, UTF-8 made here can be refused by isUtf8 and nextCodePoint. A byte-order mark gets no
 * special treatment and is converted as U+FEFF.
 */
#include <string>
#include <string_view>

#include "text/Text.h"

// UTF-8 from code points, and UTF-16 in both byte orders. A unit of its own:
// placed ahead of the UTF-8 checks in Text.cpp, which every catalogue read
// runs, this code moved them and made a UTF-8 catalogue read measurably
// slower; appendUtf8 is here so that the UTF-16 loops inline it.
namespace text {

// Does not check cp: surrogates are written like other three-byte values, and the caller keeps it
// within U+10FFFF. U+30FB becomes E3 83 BB.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

template <bool kBigEndian>
std::string fromUtf16(std::string_view bytes, std::string* rest) {
    std::string out;
    // Enough for the worst case: a two-byte unit gives at most three bytes, and a four-byte
    // surrogate pair gives four.
    out.reserve(bytes.size() * 3 / 2);
    const std::size_t units = bytes.size() / 2;
    const auto unit = [&](std::size_t k) {
        const auto first = static_cast<unsigned char>(bytes[2 * k]);
        const auto second = static_cast<unsigned char>(bytes[2 * k + 1]);
        return static_cast<char32_t>(kBigEndian ? (first << 8) | second : (second << 8) | first);
    };
    for (std::size_t k = 0; k < units; ++k) {
        char32_t cp = unit(k);
        if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < units) {
            const char32_t low = unit(k + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. A high surrogate without a
                // low one after it stays as it is, and the next unit is read on its own.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++k;
            }
        }
        appendUtf8(out, cp);
    }
    // Set to empty when the length is even. Only an odd byte is held back; a high surrogate at the
    // end has already been written as unpaired.
    if (rest) rest->assign(bytes.substr(units * 2));
    return out;
}

template <bool kBigEndian>
std::string toUtf16(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    const auto put = [&out](char32_t u) {
        const auto high = static_cast<char>((u >> 8) & 0xFF);
        const auto low = static_cast<char>(u & 0xFF);
        out += kBigEndian ? high : low;
        out += kBigEndian ? low : high;
    };
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The three-byte form of a lone surrogate comes back as that surrogate.
        const std::size_t n = utf8Length(b);
        // A byte that cannot lead, or a sequence cut by the end, costs one byte and gives one
        // U+FFFD, so reading resumes at the very next byte.
        if (n == 0 || i + n > s.size()) {
            put(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
        for (std::size_t k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
        i += n;
        if (cp >= 0x10000) {
            // Leaves 20 bits, ten for each surrogate: U+1F600 becomes 0xF600, which splits into
            // D83D and DE00.
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

}  // namespace

std::string utf16LeToUtf8(std::string_view bytes, std::string* rest) {
    return fromUtf16<false>(bytes, rest);
}

std::string utf8ToUtf16Le(std::string_view s) { return toUtf16<false>(s); }

std::string utf16ToUtf8(std::string_view bytes, Encoding encoding, std::string* rest) {
    return encoding == Encoding::kUtf16Be ? fromUtf16<true>(bytes, rest)
                                          : fromUtf16<false>(bytes, rest);
}

std::string utf8ToUtf16(std::string_view s, Encoding encoding) {
    return encoding == Encoding::kUtf16Be ? toUtf16<true>(s) : toUtf16<false>(s);
}

}  // namespace text
