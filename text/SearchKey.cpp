#include "text/SearchKey.h"

#include "text/Text.h"

namespace text {
namespace {

// U+FF61..U+FF9F, the half-width katakana and punctuation of code page 932's
// single bytes 0xA1..0xDF, as their full-width forms.
constexpr char16_t kHalfWidthKana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
    0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
    0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C,
};
static_assert(sizeof kHalfWidthKana / sizeof kHalfWidthKana[0] == 0xFF9F - 0xFF61 + 1);

constexpr char32_t kVoicedMark = 0x309B;      // ゛, also U+3099 and U+FF9E
constexpr char32_t kSemiVoicedMark = 0x309C;  // ゜, also U+309A and U+FF9F

// Width, kana and case of one code point; marks stay marks.
char32_t foldOne(char32_t cp) {
    if (cp >= 0xFF61 && cp <= 0xFF9F) return kHalfWidthKana[cp - 0xFF61];
    if (cp >= 0xFF01 && cp <= 0xFF5E) cp -= 0xFEE0;  // full-width ASCII
    if (cp == 0x3000) return U' ';
    if (cp == 0x3099) return kVoicedMark;
    if (cp == 0x309A) return kSemiVoicedMark;
    // Hiragana, with ゝ and ゞ, as katakana.
    if ((cp >= 0x3041 && cp <= 0x3096) || cp == 0x309D || cp == 0x309E) return cp + 0x60;
    if (cp >= U'A' && cp <= U'Z') return cp - U'A' + U'a';
    return cp;
}

// The katakana that `kana` and a (semi-)voiced mark make together, or 0.
char32_t joined(char32_t kana, char32_t mark) {
    if (mark == kVoicedMark) {
        // カ キ ク ケ コ サ シ ス セ ソ タ チ: each voiced form follows it.
        if (kana >= 0x30AB && kana <= 0x30C1 && (kana - 0x30AB) % 2 == 0) return kana + 1;
        if (kana == 0x30C4 || kana == 0x30C6 || kana == 0x30C8) return kana + 1;  // ツ テ ト
        if (kana >= 0x30CF && kana <= 0x30DB && (kana - 0x30CF) % 3 == 0) return kana + 1;
        if (kana == 0x30A6) return 0x30F4;                                          // ヴ
        if (kana == 0x30EF || (kana >= 0x30F0 && kana <= 0x30F2)) return kana + 8;  // ヷ..ヺ
        if (kana == 0x30FD) return 0x30FE;                                          // ヾ
        return 0;
    }
    if (mark == kSemiVoicedMark && kana >= 0x30CF && kana <= 0x30DB && (kana - 0x30CF) % 3 == 0) {
        return kana + 2;  // ハ ヒ フ ヘ ホ
    }
    return 0;
}

char32_t nextRaw(std::string_view s, std::size_t& i) {
    char32_t cp = 0;
    std::size_t length = 0;
    if (nextCodePoint(s, i, cp, length)) return cp;
    ++i;
    return 0xFFFD;
}

}  // namespace

char32_t joinedWithMark(char32_t folded, char32_t mark) { return joined(folded, mark); }

char32_t nextFolded(std::string_view s, std::size_t& i) {
    const char32_t folded = foldOne(nextRaw(s, i));
    if (i >= s.size()) return folded;
    std::size_t after = i;
    const char32_t mark = foldOne(nextRaw(s, after));
    if (const char32_t both = joined(folded, mark)) {
        i = after;
        return both;
    }
    return folded;
}

std::u32string foldForSearch(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) out += nextFolded(utf8, i);
    return out;
}

bool SearchKey::isPrefixOf(std::string_view name) const {
    std::size_t i = 0;
    for (const char32_t want : m_folded) {
        if (i >= name.size() || nextFolded(name, i) != want) return false;
    }
    return true;
}

bool SearchKey::isInsideOf(std::string_view name) const {
    if (m_folded.empty() || name.empty() || isPrefixOf(name)) return false;
    std::size_t i = 0;
    nextFolded(name, i);
    while (i < name.size()) {
        if (isPrefixOf(name.substr(i))) return true;
        nextFolded(name, i);
    }
    return false;
}

}  // namespace text
