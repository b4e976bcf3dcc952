#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <memory>

#include "platform/Controls.h"

namespace platform::qt {

// Shows a picture stretched to the control's size, or nothing.
class QtImage final : public QWidget, public ImageControl {
public:
    explicit QtImage(QWidget* parent = nullptr);
    void setPicture(std::shared_ptr<const Picture> picture) override;
    // What is shown; null when nothing is.
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_image;
    QPixmap m_scaled;  // m_image at the control's size, made once per picture and size
};

}  // namespace platform::qt
