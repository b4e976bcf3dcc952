/*
 * Shows plain text at the top left; later captions pass through shownText, the constructor's goes
 * to QLabel as given.
 */
#include "platform/qt/QtLabel.h"

#include "platform/qt/ShownText.h"

namespace platform::qt {

QtLabel::QtLabel(const QString& caption, QWidget* parent, bool autosize)
    : QLabel(caption, parent), m_autosize(autosize) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void QtLabel::setCaption(const std::string& text) {
    setText(shownText(text));
    if (m_autosize) adjustSize();
}

}  // namespace platform::qt
