#include "platform/qt/QtLabel.h"

#include "platform/qt/ShownText.h"

namespace platform::qt {

QtLabel::QtLabel(const QString& caption, QWidget* parent, bool autosize)
    : QLabel(caption, parent), m_autosize(autosize) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void QtLabel::setCaption(const std::string& text) {
    // A caption is one field, on one line as the list shows it: a name typed
    // over two lines would otherwise run over the captions below it.
    setText(shownLine(text));
    if (m_autosize) adjustSize();
}

}  // namespace platform::qt
