#pragma once

#include <QString>
#include <string_view>

namespace platform {

// At most this many bytes of a name or caption are shown. A catalogue line of
// megabytes is still one record, but laying out all of it at every paint would
// stall the window for seconds; the controls show far less than this anyway.
inline constexpr std::size_t kShownBytes = 2048;

// `utf8`, cut to kShownBytes at a character boundary.
inline QString shownText(std::string_view utf8) {
    if (utf8.size() > kShownBytes) {
        std::size_t end = kShownBytes;
        while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
        utf8 = utf8.substr(0, end);
    }
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace platform
