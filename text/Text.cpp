/*
 * Folds letter case, checks and decodes UTF-8, picks a file's encoding, and cuts or repairs text
 * at character boundaries. There are two UTF-8 readers. nextCodePoint decodes one character from a
 * string held whole and refuses one cut by its end; appendSanitized runs on it. Utf8Check keeps
 * its state between calls, so a character may span two blocks; isUtf8 and detect run on it. Its
 * feed returns true even with a character still incomplete, so finish has to be asked after the
 * last block.
 */
#include "text/Text.h"

#include <cstdint>
#include <cstring>

namespace text {

void foldCase(std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i] = foldAscii(s[i]);
        // Both cases take three bytes, so the text is folded in place, but the lower-case letters
        // run over into the next second byte: "Ａ" is EF BC A1 and "ａ" is EF BD 81.
        if (s[i] == '\xEF' && i + 2 < s.size() && s[i + 1] == '\xBC') {
            const auto c = static_cast<unsigned char>(s[i + 2]);
            if (c >= 0xA1 && c <= 0xBA) {
                s[i + 1] = '\xBD';
                s[i + 2] = static_cast<char>(c - 0xA1 + 0x81);
            }
            i += 2;
        }
    }
}

std::string folded(std::string_view utf8) {
    std::string out(utf8);
    foldCase(out);
    return out;
}

bool isAscii(std::string_view bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, bytes.data() + i, sizeof eight);
        // The mask holds the top bit of each of the eight bytes, so the test gives the same answer
        // in either byte order; memcpy allows an unaligned start.
        if (eight & 0x8080808080808080u) return false;
    }
    for (; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    }
    return true;
}

namespace {

// The continuation bytes a lead byte needs; 0 for one that cannot lead: 0xC0
// and 0xC1 start only overlong forms, 0xF5 and above only code points past
// U+10FFFF.
unsigned continuations(unsigned char b) {
    if (b < 0xC2 || b > 0xF4) return 0;
    return static_cast<unsigned>(utf8Length(b)) - 1;
}

// The range the first continuation byte after `lead` must lie in: no overlong
// form, no surrogate, nothing above U+10FFFF.
bool firstContinuationFits(unsigned char lead, unsigned char b) {
    switch (lead) {
        case 0xE0:
            return b >= 0xA0 && b <= 0xBF;
        case 0xED:
            return b >= 0x80 && b <= 0x9F;
        case 0xF0:
            return b >= 0x90 && b <= 0xBF;
        case 0xF4:
            return b >= 0x80 && b <= 0x8F;
        default:
            return b >= 0x80 && b <= 0xBF;
    }
}

// The bits of the code point that a lead byte holds, by sequence length.
constexpr char32_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};

}  // namespace

// Needs i < s.size(), as s[i] is read unchecked. On false, cp and length may already have been
// overwritten, so only i can still be relied on.
bool nextCodePoint(std::string_view s, std::size_t& i, char32_t& cp, std::size_t& length) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    length = utf8Length(b0);
    if (length == 0 || i + length > s.size()) return false;
    cp = b0 & kLeadBits[length];
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (!isUtf8Continuation(b)) return false;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // The least value for each length rules out overlong forms: C1 81 decodes to 0x41, below the
    // 0x80 that two bytes must reach.
    if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
    return true;
}

bool isUtf8(std::string_view bytes) {
    Utf8Check check;
    return check.feed(bytes) && check.finish();
}

bool Utf8Check::feed(std::string_view bytes) {
    if (!m_valid) return false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (m_pending == 0) {
            // Eight ASCII bytes are skipped at once only between characters; while continuation
            // bytes are due, each byte has to be looked at.
            if (i + 8 <= bytes.size()) {
                std::uint64_t eight;
                std::memcpy(&eight, bytes.data() + i, sizeof eight);
                if ((eight & 0x8080808080808080u) == 0) {
                    i += 8;
                    continue;
                }
            }
            const auto b = static_cast<unsigned char>(bytes[i++]);
            if (b < 0x80) continue;
            m_nonAscii = true;
            m_pending = continuations(b);
            if (m_pending == 0) return m_valid = false;
            m_lead = b;
            m_firstContinuation = true;
            continue;
        }
        const auto b = static_cast<unsigned char>(bytes[i++]);
        // Checking the first continuation against its lead refuses bad code points without
        // decoding them: ED A0 would start a surrogate, and ED allows only 80 to 9F.
        const bool fits =
            m_firstContinuation ? firstContinuationFits(m_lead, b) : (b >= 0x80 && b <= 0xBF);
        if (!fits) return m_valid = false;
        m_firstContinuation = false;
        --m_pending;
    }
    return true;
}

Encoding detect(std::string_view whole) {
    if (whole.starts_with(kUtf16LeBom)) return Encoding::kUtf16Le;
    if (whole.starts_with(kUtf16BeBom)) return Encoding::kUtf16Be;
    if (whole.starts_with(kUtf8Bom)) return Encoding::kUtf8;
    Utf8Check check;
    check.feed(whole);
    // The result of feed can be ignored because finish also reports an earlier failure. Pure ASCII
    // and empty text come out as kCp932.
    return check.finish() && check.sawNonAscii() ? Encoding::kUtf8 : Encoding::kCp932;
}

void appendSanitized(std::string_view bytes, std::string& out) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t start = i;
        char32_t cp = 0;
        std::size_t n = 0;
        if (nextCodePoint(bytes, i, cp, n)) {
            out.append(bytes.substr(start, n));
        } else {
            out += "\xE3\x83\xBB";
            // A failed read leaves i in place, so this step is what ends the loop; E3 81 at the
            // end of the text gives two "・".
            ++i;
        }
    }
}

std::size_t cutAtCharacter(std::string_view bytes, std::size_t cap, Encoding encoding) {
    if (bytes.size() <= cap) return bytes.size();
    if (encoding != Encoding::kCp932) {
        // Back to the start of the character that the cap cuts.
        std::size_t n = cap;
        while (n > 0 && isUtf8Continuation(static_cast<unsigned char>(bytes[n]))) --n;
        return n;
    }
    // Scanned from the start, since a trail byte can look like a lead. With 82 A0 82 A0 and a cap
    // of 3, the second character would end at 4, so the cut is at 2.
    std::size_t i = 0;
    while (i < cap) {
        const std::size_t step =
            isCp932Lead(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
        if (i + step > cap) break;
        i += step;
    }
    return i;
}

}  // namespace text
