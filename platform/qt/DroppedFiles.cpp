/*
 * Extracts a drag's URI list as raw bytes and leaves its parsing to formats::parseUriList.
 */
#include "platform/qt/DroppedFiles.h"

#include <QMimeData>
#include <string_view>

#include "formats/UriList.h"

namespace platform::qt {

std::optional<std::vector<std::string>> droppedFiles(const QMimeData& data) {
    const QString format = QStringLiteral("text/uri-list");
    if (!data.hasFormat(format)) return std::nullopt;
    const QByteArray bytes = data.data(format);
    // The view borrows from `bytes`, so that local must live until parsing returns.
    return formats::parseUriList(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace platform::qt
