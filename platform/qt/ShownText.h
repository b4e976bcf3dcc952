#pragma once

#include <QString>
#include <algorithm>
#include <string_view>

#include "text/Text.h"

namespace platform::qt {

// At most this many bytes of a name or caption are shown. A catalogue line of
// megabytes is still one record, but laying out all of it at every paint would
// stall the window for seconds; the controls show far less than this anyway.
inline constexpr std::size_t kShownBytes = 2048;

// `utf8`, cut to kShownBytes at a character boundary.
inline QString shownText(std::string_view utf8) {
    utf8 = utf8.substr(0, text::cutAtCharacter(utf8, kShownBytes, text::Encoding::kUtf8));
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// `utf8` as shownText gives it, on one line, for a row of the game list: a
// line end (CR LF, CR or LF) becomes one blank, and so does every other
// control character (C0, DEL, C1) and the line and paragraph separators, so
// that a text layout finds nothing to break the row at or to draw as a box.
inline QString shownLine(std::string_view utf8) {
    QString text = shownText(utf8);
    const auto breaks = [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
    };
    if (std::none_of(text.cbegin(), text.cend(), breaks)) return text;
    qsizetype to = 0;
    for (qsizetype from = 0; from < text.size(); ++from) {
        const QChar c = text[from];
        if (c == u'\r' && from + 1 < text.size() && text[from + 1] == u'\n') continue;
        text[to++] = breaks(c) ? QChar(u' ') : c;
    }
    text.truncate(to);
    return text;
}

}  // namespace platform::qt
