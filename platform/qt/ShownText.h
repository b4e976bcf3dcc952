#pragma once

#include <QString>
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

}  // namespace platform::qt
