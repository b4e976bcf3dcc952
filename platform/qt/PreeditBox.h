#pragma once

#include <QFrame>
#include <QInputMethodEvent>
#include <QList>
#include <QString>
#include <QTextLayout>

namespace platform::qt {

// What an input method is composing for a widget that has no text of its own
// to show it in (the game list): the preedit, drawn with the input method's
// formats (its segments, the one being converted) over an underline, and its
// cursor. The owner places it and shows it while the preedit is not empty.
class PreeditBox final : public QFrame {
public:
    explicit PreeditBox(QWidget* parent);

    // The preedit and its formats and cursor, as an input method event gives them.
    void setPreedit(const QString& text, const QList<QInputMethodEvent::Attribute>& attributes);
    void clear() { setPreedit({}, {}); }
    const QString& text() const { return m_text; }
    // The cursor, in the box's coordinates: where the input method puts its
    // candidate window.
    QRect cursorRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The preedit laid out on one line, and how far it is shifted left so the
    // cursor stays inside the box.
    void layOut(QTextLayout& layout) const;
    qreal shift(const QTextLayout& layout) const;

    QString m_text;
    QList<QTextLayout::FormatRange> m_formats;
    int m_cursor = 0;
    bool m_cursorShown = true;
};

}  // namespace platform::qt
