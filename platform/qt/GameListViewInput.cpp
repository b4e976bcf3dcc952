// The list's keys: the input method and its preedit box, the box of the window's
// own that shares the bottom edge, and the keys the list keeps to itself.
#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QHoverEvent>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/qt/GameListView.h"
#include "platform/qt/PreeditBox.h"

namespace platform::qt {

// ---- The input method, and the boxes over the bottom edge.

void GameListView::setBottomBox(QWidget* box) {
    if (m_bottomBox) m_bottomBox->removeEventFilter(this);
    m_bottomBox = box;
    if (box) {
        box->setParent(this);
        box->installEventFilter(this);
    }
    placeBoxes();
}

bool GameListView::composing() const { return !m_preedit->text().isEmpty(); }

QRect GameListView::boxStrip(int height) const {
    const QRect rows = viewport()->geometry();
    const int below = rows.bottom() + 1 + viewportMargins().bottom();
    return {rows.left(), below - height, rows.width(), height};
}

void GameListView::placeBoxes() {
    const bool box = m_bottomBox && !m_bottomBox->isHidden();
    const bool preedit = composing();
    int height = 0;
    if (box) height = m_bottomBox->sizeHint().height();
    if (preedit) height = std::max(height, m_preedit->sizeHint().height());
    if (viewportMargins().bottom() != height) {
        setViewportMargins(0, 0, 0, height);
        // The row that was in view stays in view above the boxes.
        if (currentIndex().isValid()) scrollTo(currentIndex());
    }
    const QRect strip = boxStrip(height);
    if (box) m_bottomBox->setGeometry(strip);
    if (preedit) {
        m_preedit->setGeometry(strip);
        m_preedit->raise();
    }
    m_preedit->setVisible(preedit);
}

bool GameListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_bottomBox &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        placeBoxes();
    }
    return QListView::eventFilter(watched, event);
}

void GameListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    placeBoxes();
}

QVariant GameListView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImCursorRectangle: {
            // The preedit's cursor; before there is one, where the preedit
            // will show, so the candidate window opens beside it.
            if (composing()) return m_preedit->cursorRect().translated(m_preedit->pos());
            const QRect strip = boxStrip(m_preedit->sizeHint().height());
            return QRect(strip.topLeft(), QSize(1, strip.height()));
        }
        case Qt::ImFont:
            return font();
        case Qt::ImSurroundingText:
        case Qt::ImCurrentSelection:
        case Qt::ImTextBeforeCursor:
        case Qt::ImTextAfterCursor:
            return QString();  // the list has no text of its own around the preedit
        case Qt::ImCursorPosition:
        case Qt::ImAnchorPosition:
            return 0;
        default:
            return QListView::inputMethodQuery(query);
    }
}

void GameListView::inputMethodEvent(QInputMethodEvent* event) {
    // The committed string is one type-ahead search, folded as typed keys are.
    if (!event->commitString().isEmpty()) keyboardSearch(event->commitString());
    m_preedit->setPreedit(event->preeditString(), event->attributes());
    placeBoxes();
    event->accept();
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void GameListView::focusOutEvent(QFocusEvent* event) {
    // The input method ends its composition as the focus leaves.
    if (composing()) {
        m_preedit->clear();
        placeBoxes();
    }
    QListView::focusOutEvent(event);
}

bool GameListView::event(QEvent* event) {
    // While a preedit is open, F2 and Delete are no shortcut of the window's.
    if (event->type() == QEvent::ShortcutOverride && composing()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_F2 || key == Qt::Key_Delete) {
            event->accept();
            return true;
        }
    }
    return QListView::event(event);
}

void GameListView::keyPressEvent(QKeyEvent* event) {
    if (composing() && (event->key() == Qt::Key_F2 || event->key() == Qt::Key_Delete)) {
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (selectionModel() && selectionModel()->hasSelection()) emit launchRequested();
        event->accept();
        return;
    }
    // The view makes the first row current, unselected, when it gets the focus;
    // the first arrow key then selects that row instead of skipping past it.
    const bool moves = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up ||
                       event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp;
    if (moves && selectionModel() && !selectionModel()->hasSelection() &&
        currentIndex().isValid()) {
        selectionModel()->setCurrentIndex(currentIndex(), QItemSelectionModel::ClearAndSelect);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void GameListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid() &&
        selectionModel()->hasSelection()) {
        emit launchRequested();
    }
}

}  // namespace platform::qt
