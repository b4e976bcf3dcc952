// Code page 932 both ways. Decoding never fails and gives UTF-8; valid code
// page 932 decodes and encodes back to the same bytes (where the code page has
// two codes for one character, to the one Windows writes, which decodes the
// same); encoding never accepts text that does not decode back to itself,
// apart from the JIS forms it takes as their Windows forms.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "text/Cp932.h"
#include "text/Text.h"

namespace {

// The JIS forms Linux input methods type, and the Windows forms stored for them.
std::string windowsForms(std::string_view utf8) {
    static const std::pair<std::string_view, std::string_view> kForms[] = {
        {"\u301C", "\uFF5E"}, {"\u2212", "\uFF0D"}, {"\u2016", "\u2225"}, {"\u2014", "\u2015"},
        {"\u00A2", "\uFFE0"}, {"\u00A3", "\uFFE1"}, {"\u00AC", "\uFFE2"},
    };
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        bool replaced = false;
        for (const auto& [jis, windows] : kForms) {
            if (utf8.substr(i).starts_with(jis)) {
                out += windows;
                i += jis.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += utf8[i++];
    }
    return out;
}

// Rows where the code page has a second code for a character it also has
// elsewhere (NEC and IBM extensions, and the symbols they repeat).
bool inDuplicateRow(unsigned char lead) {
    return lead == 0x81 || lead == 0x87 || (lead >= 0xED && lead <= 0xEE) ||
           (lead >= 0xFA && lead <= 0xFC);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using text::cp932::decode;
    using text::cp932::encode;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string text = decode(bytes);
    FUZZ_CHECK(text::isUtf8(text));

    // Character by character, as the decoder splits them: a lead byte takes
    // the byte after it when that may be a trail byte.
    bool valid = true;
    bool canonical = true;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t n = text::isCp932Lead(lead) && i + 1 < bytes.size() &&
                                      text::isCp932Trail(static_cast<unsigned char>(bytes[i + 1]))
                                  ? 2
                                  : 1;
        const std::string_view one = bytes.substr(i, n);
        i += n;
        const std::string character = decode(one);
        if (character == text::cp932::kReplacement && one != "\x81\x45") {
            valid = false;  // not code page 932
            continue;
        }
        std::string back;
        FUZZ_CHECK(encode(character, back).empty());
        FUZZ_CHECK(decode(back) == character);
        if (back != one) {
            if (std::getenv("TARVIX_FUZZ_VERBOSE")) {
                std::fprintf(stderr, "%02X %02X -> %zu bytes %02X %02X\n", lead,
                             n == 2 ? static_cast<unsigned char>(one[1]) : 0u, back.size(),
                             static_cast<unsigned char>(back[0]),
                             back.size() > 1 ? static_cast<unsigned char>(back[1]) : 0u);
            }
            FUZZ_CHECK(n == 2 && inDuplicateRow(lead));
            canonical = false;
        }
    }
    if (valid) {
        std::string back;
        FUZZ_CHECK(encode(text, back).empty());
        FUZZ_CHECK(decode(back) == text);
        if (canonical) FUZZ_CHECK(back == bytes);
    }

    // The input as UTF-8 text to encode.
    std::string encoded;
    const std::string refusal = encode(bytes, encoded);
    if (refusal.empty()) {
        FUZZ_CHECK(text::isUtf8(bytes));
        FUZZ_CHECK(decode(encoded) == windowsForms(bytes));
    } else {
        FUZZ_CHECK(encoded.empty() && !refusal.empty());
    }
    return 0;
}
