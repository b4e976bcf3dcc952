/*
 * Paints a picture stretched over the widget from a cached pixmap. A new picture or size only
 * drops the pixmap and the next paint rebuilds it, so several resizes between paints cost one
 * scaling.
 */
#include "platform/qt/QtImage.h"

#include <QPainter>

#include "platform/qt/QtPicture.h"

namespace platform::qt {

QtImage::QtImage(QWidget* parent) : QWidget(parent) {}

void QtImage::setPicture(std::shared_ptr<const Picture> picture) {
    // Null, or a Picture of another class, leaves a null image and nothing is drawn.
    const auto* qtPicture = dynamic_cast<const QtPicture*>(picture.get());
    m_image = qtPicture ? qtPicture->image() : QImage();
    m_scaled = QPixmap();
    update();
}

void QtImage::resizeEvent(QResizeEvent* event) {
    m_scaled = QPixmap();
    QWidget::resizeEvent(event);
}

void QtImage::paintEvent(QPaintEvent*) {
    if (m_image.isNull()) return;
    if (m_scaled.isNull() || m_scaled.size() != size()) {
        m_scaled = QPixmap::fromImage(
            m_image.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_scaled);
}

}  // namespace platform::qt
