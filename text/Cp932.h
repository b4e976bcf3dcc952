#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Code page 932 (Windows-31J), the encoding of the settings file and the
// catalogue. The mapping is glibc's "CP932", which agrees with Windows.
namespace text::cp932 {

// U+30FB, what Windows shows for bytes that are not code page 932.
inline constexpr std::string_view kReplacement = "\xE3\x83\xBB";

// Appends the UTF-8 form of `bytes` to `out`. Never fails: a lead byte and the
// byte after it are one character even when the pair is unassigned; a lone or
// final lead byte and an undefined single byte become kReplacement.
void decodeAppend(std::string_view bytes, std::string& out);
std::string decode(std::string_view bytes);

// The most bytes decodeTo writes for `n` bytes: three of UTF-8 a byte, and one
// more that it may write past the end of the text (and not count).
constexpr std::size_t decodedBound(std::size_t n) { return 3 * n + 1; }
// Decodes as decodeAppend does, to `dst`, which must have room for
// decodedBound(bytes.size()) bytes. Returns the end of the text written.
char* decodeTo(std::string_view bytes, char* dst);

// Encodes UTF-8 text. The JIS forms Linux input methods type (U+301C, U+2212,
// ...) are taken as their code page 932 forms; anything else that would not
// decode back to the same text is refused: the result is then the message for
// the user, naming the character, and `out` is left empty. Empty when taken.
[[nodiscard]] std::string encode(std::string_view utf8, std::string& out);

// Makes the decoding table that every decode uses, from glibc's converter,
// now rather than at the first decode. A program that will decode on a thread
// of its own calls this before starting it: glibc's converter reads the
// process's locale, which the toolkit sets (setlocale) as it starts, and that
// must not race with another thread.
void prepare();

// Whether glibc's CP932 converter is there and maps as code page 932 does:
// empty when it does, else the message for the user. Without it every Japanese
// text would read as "・": the program checks this at start-up and stops with
// the message when it fails.
[[nodiscard]] std::string available();

}  // namespace text::cp932
