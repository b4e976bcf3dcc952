#pragma once

#include <QImage>
#include <memory>
#include <utility>

#include "platform/Controls.h"

namespace platform::qt {

// A picture decoded by Qt's image plugins.
class QtPicture final : public Picture {
public:
    explicit QtPicture(QImage image) : m_image(std::move(image)) {}
    int width() const override { return m_image.width(); }
    int height() const override { return m_image.height(); }
    const QImage& image() const { return m_image; }

private:
    QImage m_image;
};

// Loads BMP and JPEG files with Qt's image readers, by content rather than by
// the file's ending (a ".bmp" that is really a JPEG still loads).
class QtPictureLoader final : public PictureLoader {
public:
    std::shared_ptr<const Picture> load(const std::string& path) const override;
};

}  // namespace platform::qt
