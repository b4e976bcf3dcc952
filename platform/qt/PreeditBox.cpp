/*
 * Shows text under composition on a single line and reports where its cursor stands. setPreedit
 * stores the text, formats and cursor and asks for a repaint. Painting and cursorRect each build a
 * fresh layout from that state and move it left by the same shift, so the reported cursor agrees
 * with the drawn one.
 */
#include "platform/qt/PreeditBox.h"

#include <QPainter>
#include <QTextCharFormat>
#include <algorithm>

namespace platform::qt {

namespace {

constexpr int kMargin = 3;  // pixels between the frame and the text

}  // namespace

PreeditBox::PreeditBox(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setForegroundRole(QPalette::Text);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("入力中の文字"));
    hide();
}

void PreeditBox::setPreedit(const QString& text,
                            const QList<QInputMethodEvent::Attribute>& attributes) {
    m_text = text;
    m_formats.clear();
    // Without a Cursor attribute the cursor stands, visible, after the last character; an empty
    // text puts it at 0.
    m_cursor = static_cast<int>(text.size());
    m_cursorShown = true;
    for (const QInputMethodEvent::Attribute& a : attributes) {
        if (a.type == QInputMethodEvent::Cursor) {
            // Kept within the text: a start of 7 in a text of 3 gives 3.
            m_cursor = std::clamp(a.start, 0, static_cast<int>(text.size()));
            // An input method hides the cursor by giving it length 0.
            m_cursorShown = a.length != 0;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = a.value.value<QTextFormat>().toCharFormat();
            if (format.isValid() && a.length > 0) m_formats.append({a.start, a.length, format});
        }
    }
    // A screen reader reads what is being composed from here.
    setAccessibleDescription(text);
    update();
}

void PreeditBox::layOut(QTextLayout& layout) const {
    // The whole preedit underlined, as text that is not yet typed is shown;
    // the input method's formats over that.
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    QList<QTextLayout::FormatRange> formats{{0, static_cast<int>(m_text.size()), underline}};
    formats += m_formats;
    layout.setFormats(formats);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // One line is made, so it must be wide enough for the whole preedit: text that wrapped would
    // be left out.
    if (line.isValid()) line.setLineWidth(1e6);
    layout.endLayout();
}

// The last pixel of the room is kept for the cursor itself. In a contents width of 100 the room is
// 100 - 6 - 1 = 93: a cursor at 120 shifts the text by 27, one at 50 by nothing.
qreal PreeditBox::shift(const QTextLayout& layout) const {
    if (layout.lineCount() == 0) return 0;
    const qreal room = contentsRect().width() - 2 * kMargin - 1;
    const qreal cursor = layout.lineAt(0).cursorToX(m_cursor);
    return std::max<qreal>(0, cursor - room);
}

QRect PreeditBox::cursorRect() const {
    QTextLayout layout(m_text, font());
    layOut(layout);
    const QRect area = contentsRect();
    const qreal x = layout.lineCount() ? layout.lineAt(0).cursorToX(m_cursor) - shift(layout) : 0;
    return {area.left() + kMargin + static_cast<int>(x), area.top(), 1, area.height()};
}

QSize PreeditBox::sizeHint() const {
    const int height = fontMetrics().height() + 2 * kMargin + 2 * frameWidth();
    return {fontMetrics().horizontalAdvance(m_text) + 2 * kMargin + 2 * frameWidth(), height};
}

void PreeditBox::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(kMargin, 0, -kMargin, 0);
    // Shifted text starts left of the area; the clip keeps it off the margin and frame.
    painter.setClipRect(area);
    painter.setPen(palette().color(QPalette::Text));
    QTextLayout layout(m_text, font());
    layOut(layout);
    const qreal top = area.top() + (area.height() - fontMetrics().height()) / 2.0;
    const QPointF at(area.left() - shift(layout), top);
    layout.draw(&painter, at);
    if (m_cursorShown) layout.drawCursor(&painter, at, m_cursor);
}

}  // namespace platform::qt
