#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Byte classes, letter-case folding and the Unicode encodings that the files
// may use. One copy, so that file names and settings names fold alike.
namespace text {

// Code page 932 puts ASCII letters, "\", "[", "]" and friends into the second
// byte of double-byte characters; only these tell where a character starts.
constexpr bool isCp932Lead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr bool isCp932Trail(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// The blanks that the settings file and the catalogue trim around names,
// values and fields.
constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The length of the UTF-8 sequence that lead byte `b` starts, by its bit
// pattern alone (1 to 4); 0 for a continuation byte or 0xF8 and above. Whether
// the sequence is valid (no overlong form, no surrogate) is the caller's check.
constexpr std::size_t utf8Length(unsigned char b) {
    return b < 0x80             ? 1
           : (b & 0xE0) == 0xC0 ? 2
           : (b & 0xF0) == 0xE0 ? 3
           : (b & 0xF8) == 0xF0 ? 4
                                : 0;
}
constexpr bool isUtf8Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

constexpr char foldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal but for the case of ASCII letters (URI schemes, host and registry names).
constexpr bool equalsAsciiFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    }
    return true;
}

// Folds, in UTF-8 text, the letters Windows matches without regard to case in
// code page 932: ASCII and the full-width Latin letters (U+FF21..FF3A to
// U+FF41..FF5A).
void foldCase(std::string& utf8);
std::string folded(std::string_view utf8);

bool isAscii(std::string_view bytes);

// The encodings a settings file or a catalogue may be in.
enum class Encoding {
    kCp932,    // everything else, and every new file
    kUtf8,     // valid UTF-8 holding a non-ASCII character, or a UTF-8 byte-order mark
    kUtf16Le,  // a UTF-16 little-endian byte-order mark
    kUtf16Be,  // a UTF-16 big-endian byte-order mark
};

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
inline constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
inline constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

constexpr bool isUtf16(Encoding e) { return e == Encoding::kUtf16Le || e == Encoding::kUtf16Be; }

// Checks UTF-8 a block at a time; a character cut by the end of a block is
// completed by the next.
class Utf8Check {
public:
    // False once the bytes so far are not UTF-8; then for good.
    bool feed(std::string_view bytes);
    // At the end of the text: whether all of it was UTF-8.
    bool finish() const { return m_valid && m_pending == 0; }
    bool sawNonAscii() const { return m_nonAscii; }

private:
    bool m_valid = true;
    bool m_nonAscii = false;
    unsigned m_pending = 0;  // continuation bytes still due
    unsigned char m_lead = 0;
    bool m_firstContinuation = false;
};

// Whether all of `bytes` is UTF-8.
bool isUtf8(std::string_view bytes);

// Reads the UTF-8 character at s[i] (no overlong form, surrogate or code point
// past U+10FFFF): its code point and length, and moves i past it. False, i
// unmoved, where there is none.
bool nextCodePoint(std::string_view s, std::size_t& i, char32_t& cp, std::size_t& length);

// The encoding of a whole file's text.
Encoding detect(std::string_view whole);

// Appends UTF-8 text, each byte that is not part of a valid UTF-8 character
// taken as U+30FB "・", as code page 932 decoding does.
void appendSanitized(std::string_view bytes, std::string& out);

// Appends the UTF-8 form of one code point.
void appendUtf8(std::string& out, char32_t cp);

// UTF-16 LE to UTF-8 and back, losslessly: an unpaired surrogate is carried as
// its three-byte form, and an odd final byte is left in `rest`.
std::string utf16LeToUtf8(std::string_view bytes, std::string* rest = nullptr);
std::string utf8ToUtf16Le(std::string_view utf8);
// The same in the byte order of `encoding`, kUtf16Le or kUtf16Be; no mark.
std::string utf16ToUtf8(std::string_view bytes, Encoding encoding, std::string* rest = nullptr);
std::string utf8ToUtf16(std::string_view utf8, Encoding encoding);
// The byte-order mark of a UTF-16 encoding, "" for any other.
constexpr std::string_view utf16Bom(Encoding e) {
    return e == Encoding::kUtf16Le ? kUtf16LeBom : e == Encoding::kUtf16Be ? kUtf16BeBom : "";
}

// The longest start of `bytes` that is at most `cap` bytes and ends on a
// character boundary of `encoding`.
std::size_t cutAtCharacter(std::string_view bytes, std::size_t cap, Encoding encoding);

}  // namespace text
