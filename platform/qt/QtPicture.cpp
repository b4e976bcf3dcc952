#include "platform/qt/QtPicture.h"

#include <QImageReader>
#include <QString>

namespace platform::qt {

std::shared_ptr<const Picture> QtPictureLoader::load(const std::string& path) const {
    QImageReader reader(QString::fromStdString(path));
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    // Only the two formats the catalogue's pictures come in.
    if (format != "bmp" && format != "jpeg") return nullptr;
    QImage image = reader.read();
    if (image.isNull()) return nullptr;
    return std::make_shared<QtPicture>(std::move(image));
}

}  // namespace platform::qt
