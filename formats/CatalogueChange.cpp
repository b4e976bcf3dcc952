#include "formats/CatalogueChange.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "formats/CatalogueWriting.h"
#include "text/Text.h"

namespace formats::catalogue {

using text::Encoding;

namespace {

bool endsField(char c) { return c == ',' || isLineEnd(c); }

// Where a file's text lies, as the reader (CatalogueInput.h) takes it: after
// the byte-order mark, before a final Ctrl-Z (not in UTF-16, whose reader
// takes none), a UTF-16 file's odd last byte left out.
struct Text {
    Encoding encoding = Encoding::kCp932;
    bool mark = false;  // a byte-order mark begins the file
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// Where the text of a code page 932 or UTF-8 file ends: its size, or its final
// Ctrl-Z when only line ends follow it.
std::uint64_t textEndOf(std::string_view whole) {
    std::size_t end = whole.size();
    while (end > 0 && isLineEnd(whole[end - 1])) --end;
    return end > 0 && whole[end - 1] == kEofMark ? end - 1 : whole.size();
}

Text textOf(std::string_view whole) {
    Text t;
    t.encoding = text::detect(whole);
    if (text::isUtf16(t.encoding)) {
        t.mark = true;
        t.begin = text::utf16Bom(t.encoding).size();
        t.end = whole.size() & ~std::uint64_t{1};
        return t;
    }
    t.mark = t.encoding == Encoding::kUtf8 && whole.starts_with(text::kUtf8Bom);
    t.begin = t.mark ? text::kUtf8Bom.size() : 0;
    t.end = std::max(textEndOf(whole), t.begin);
    return t;
}

// The text's code units, each seen as the ASCII character it is, or as 0x80
// when it is none: bytes in code page 932 and UTF-8, whose delimiters are
// never part of another character; UTF-16 units in the file's order. An ASCII
// unit is the very byte it becomes in the UTF-8 the reader parses, and no
// other unit becomes an ASCII byte, so the units give the reader's boundaries
// at file offsets, without a conversion.
template <unsigned kWidth, bool kBigEndian>
struct Units {
    std::string_view whole;
    char at(std::uint64_t i) const {
        if constexpr (kWidth == 1) {
            return whole[i];
        } else {
            const auto lo = static_cast<unsigned char>(whole[kBigEndian ? i + 1 : i]);
            const auto hi = static_cast<unsigned char>(whole[kBigEndian ? i : i + 1]);
            return hi == 0 && lo < 0x80 ? static_cast<char>(lo) : '\x80';
        }
    }
    // The first unit from `i` that is a double quote, or `end`.
    std::uint64_t findQuote(std::uint64_t i, std::uint64_t end) const {
        if constexpr (kWidth == 1) {
            const void* q = std::memchr(whole.data() + i, '"', static_cast<std::size_t>(end - i));
            return q ? static_cast<std::uint64_t>(static_cast<const char*>(q) - whole.data()) : end;
        } else {
            while (i < end && at(i) != '"') i += kWidth;
            return i;
        }
    }
};

// The reading rules of CatalogueRecord.h, as the general parser applies them,
// over units from `pos` (where record `n` is read from) to `end`: the span of
// record `index`, none when the text ends first.
template <unsigned kWidth, bool kBigEndian>
std::optional<RecordSpan> scan(std::string_view whole, std::uint64_t pos, std::uint64_t end,
                               std::size_t n, std::size_t index) {
    const Units<kWidth, kBigEndian> units{whole};
    // Past blanks (and line ends when `lines`); false at the end.
    const auto skip = [&](bool lines) {
        for (; pos < end; pos += kWidth) {
            const char c = units.at(pos);
            if (!text::isBlank(c) && !(lines && isLineEnd(c))) return true;
        }
        return false;
    };
    // To the next comma or line end; false at the end.
    const auto toEndOfField = [&] {
        while (pos < end && !endsField(units.at(pos))) pos += kWidth;
        return pos < end;
    };
    for (;; ++n) {
        if (!skip(true)) return std::nullopt;
        RecordSpan span{pos, end, end};
        bool afterComma = false;
        // Where the line end that ended the field before starts, if one did.
        std::optional<std::uint64_t> lineEnd;
        for (unsigned k = 0; k < 4; ++k) {
            // The text ends inside the record: the rest of its fields are empty.
            if (k > 0 && !skip(!afterComma)) {
                span.ending = lineEnd.value_or(end);
                break;
            }
            if (units.at(pos) == '"') {
                pos = units.findQuote(pos + kWidth, end);
                if (pos == end) break;  // a quote left open
                pos += kWidth;          // what follows the closing quote is dropped
            }
            // Also a line end right after a comma: an empty field.
            if (!toEndOfField()) break;
            const std::uint64_t at = pos;
            const char c = units.at(pos);
            pos += kWidth;
            if (c == '\r' && pos < end && units.at(pos) == '\n') pos += kWidth;
            afterComma = c == ',';
            lineEnd = afterComma ? std::nullopt : std::optional(at);
            if (k == 3) span = {span.begin, at, pos};
        }
        if (n == index) return span;
    }
}

std::optional<RecordSpan> locate(std::string_view whole, const Text& t, std::size_t index,
                                 const Marks* marks) {
    std::uint64_t from = t.begin;
    std::size_t n = 0;
    // Marks of this version: they were taken where the reader began the
    // record, in the same encoding; none in UTF-16.
    if (marks && !text::isUtf16(t.encoding) && marks->encoding == t.encoding &&
        marks->utf8Bom == t.mark) {
        const std::size_t k = std::min(index / Marks::kEvery, marks->starts.size());
        if (k > 0 && marks->starts[k - 1] >= t.begin && marks->starts[k - 1] <= t.end) {
            from = marks->starts[k - 1];
            n = k * Marks::kEvery;
        }
    }
    switch (t.encoding) {
        case Encoding::kUtf16Le:
            return scan<2, false>(whole, from, t.end, n, index);
        case Encoding::kUtf16Be:
            return scan<2, true>(whole, from, t.end, n, index);
        case Encoding::kCp932:
        case Encoding::kUtf8:
            break;
    }
    return scan<1, false>(whole, from, t.end, n, index);
}

// A change that the rest of the file would not survive, and why.
std::string refusedChange(bool edit, std::string_view because) {
    return std::string(edit ? "この内容で書き換えると、" : "このゲームを削除すると、") +
           std::string(because) + (edit ? "書き換えられません。" : "削除できません。");
}

// The file `whole` with record `index` changed, into `out`: empty, or the
// refusal (changedCatalogue's, without the copy of a Result).
std::string changeInto(std::string_view whole, std::size_t index, const Record* replacement,
                       const Marks* marks, std::string& out) {
    const Text t = textOf(whole);
    std::string line;
    if (replacement) {
        if (std::string r = writing::refusalOfText(*replacement); !r.empty()) return r;
        const bool utf16 = text::isUtf16(t.encoding);
        if (std::string r =
                writing::writtenForm(*replacement, utf16 ? Encoding::kUtf8 : t.encoding, line);
            !r.empty()) {
            return r;
        }
        if (utf16) line = text::utf8ToUtf16(line, t.encoding);
    }
    const std::optional<RecordSpan> span = locate(whole, t, index, marks);
    if (!span) return "カタログに " + std::to_string(index + 1) + " 番目のゲームがありません。";

    const auto begin = static_cast<std::size_t>(span->begin);
    const auto rest = static_cast<std::size_t>(replacement ? span->ending : span->end);
    out.clear();
    out.reserve(begin + line.size() + (whole.size() - rest));
    out.append(whole.substr(0, begin));
    out += line;
    out.append(whole.substr(rest));

    // A byte-order mark keeps the encoding, and the mark stays. Without one
    // the encoding is the whole text's, which a change can turn: a code page
    // 932 record that was the file's only one not valid UTF-8, or bytes of
    // code page 932 that read as UTF-8 in a file that is ASCII elsewhere.
    if (!t.mark) {
        const Encoding now = text::detect(out);
        if ((now != t.encoding || out.starts_with(text::kUtf8Bom)) && !text::isAscii(out)) {
            if (replacement && t.encoding == Encoding::kCp932 &&
                writing::turnsAsciiIntoUtf8(line)) {
                return writing::readsAsUtf8Refusal();
            }
            return refusedChange(replacement != nullptr,
                                 "カタログ全体が別の文字コードと読み違えられるため");
        }
    }
    // The text ends where it did, moved by what the change added or took: a
    // delete must not leave a Ctrl-Z inside a record as the file's last byte,
    // which would end the text before it. (UTF-16 has no end mark.)
    const std::uint64_t shift = out.size() - whole.size();  // modulo 2^64: may be "negative"
    if (!text::isUtf16(t.encoding) && textEndOf(out) != t.end + shift) {
        return refusedChange(replacement != nullptr, "カタログのほかのゲームの読み方が変わるため");
    }
    return {};
}

}  // namespace

std::optional<RecordSpan> findRecord(std::string_view whole, std::size_t index,
                                     const Marks* marks) {
    return locate(whole, textOf(whole), index, marks);
}

platform::Result<std::string> changedCatalogue(std::string_view whole, std::size_t index,
                                               const Record* replacement, const Marks* marks) {
    std::string out;
    if (std::string refusal = changeInto(whole, index, replacement, marks, out); !refusal.empty()) {
        return platform::Status::failure(std::move(refusal));
    }
    return out;
}

Changed changeRecord(const std::string& path, const platform::files::FileState& shown,
                     std::size_t index, const Record* replacement, const Marks* marks) {
    // Refused before the file is touched, as an append refuses it.
    if (replacement) {
        if (std::string r = writing::refusalOfText(*replacement); !r.empty()) {
            return {ChangeOutcome::kRefused, platform::Status::failure(std::move(r))};
        }
    }
    bool stale = false;
    std::string refusal;
    // Called under the lock every append takes, with the file's bytes as they
    // are: no append can come between this look and the rename.
    const auto change = [&](const platform::files::FileState& state,
                            std::string old) -> std::optional<std::string> {
        if (state != shown) {
            stale = true;
            return std::nullopt;
        }
        std::string out;
        refusal = changeInto(old, index, replacement,
                             marks && marks->state == shown ? marks : nullptr, out);
        if (!refusal.empty()) return std::nullopt;
        return out;
    };
    // A link stays a link; a read-only file stays read-only even for root; a
    // file that cannot be read is not replaced; one that must be written in
    // place changes only from its first changed byte, signals held off.
    const platform::files::Replaced replaced =
        platform::files::replaceFile(path, change, {.appendLock = true, .guardInPlace = true});
    if (replaced.error != 0) {
        const std::string name = "カタログ" + platform::quoted(path);
        const platform::Status failed =
            replacement
                ? writing::replaceFailure(
                      replaced, name + "のゲームを書き換えられません",
                      name + "のゲームを書き換えましたが、ディスクへの書き込みを確認できません")
                : writing::replaceFailure(
                      replaced, name + "からゲームを削除できません",
                      name + "からゲームを削除しましたが、ディスクへの書き込みを確認できません");
        return {ChangeOutcome::kFailed, failed};
    }
    if (stale) return {ChangeOutcome::kStale, {}};
    if (!refusal.empty()) return {ChangeOutcome::kRefused, platform::Status::failure(refusal)};
    return {ChangeOutcome::kChanged, {}};
}

}  // namespace formats::catalogue
