#include "platform/qt/GameListView.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <optional>
#include <utility>

#include "platform/qt/DroppedFiles.h"

namespace platform::qt {

namespace {

// The action a file drop is taken with. Never a move: after a move the file
// manager deletes its file, and the catalogue only names the archive. Nothing
// when the source offers only that.
std::optional<Qt::DropAction> fileDropAction(const QDropEvent& event) {
    if (event.possibleActions() & Qt::CopyAction) return Qt::CopyAction;
    if (event.possibleActions() & Qt::LinkAction) return Qt::LinkAction;
    return std::nullopt;
}

constexpr int kLayoutBatch = 1000;  // rows a slice: far more than a screen, a fraction of a ms

}  // namespace

// Gives every row the list's scroll width. With uniform item sizes only the
// first row is measured, so a long name further down would otherwise be cut
// with nothing to scroll to.
class ExtentDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (width > 0) size.setWidth(width);
        return size;
    }
    int width = 0;
};

GameListView::GameListView(QWidget* parent)
    : QListView(parent), m_delegate(new ExtentDelegate(this)) {
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    // Laid out in slices between paints: the first rows of 100,000 show as
    // soon as they are placed, and the rest follow in later passes of the
    // event loop instead of holding the first paint back.
    setLayoutMode(QListView::Batched);
    setBatchSize(kLayoutBatch);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Names are clipped at the row's end as in a plain list box, not elided.
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Drags arrive at the viewport, which hands them to the handlers below.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

void GameListView::setHorizontalExtent(int pixels) {
    m_delegate->width = std::max(0, pixels);
    // The cached uniform row size is measured again at the next layout.
    scheduleDelayedItemsLayout();
}

void GameListView::finishLayout() {
    if (layoutMode() != QListView::Batched || !model()) return;
    const int rows = model()->rowCount(rootIndex());
    if (rows == 0 || rectForIndex(model()->index(rows - 1, 0, rootIndex())).isValid()) return;
    // The rest in one pass; the slice timer then finds nothing left to do.
    setLayoutMode(QListView::SinglePass);
    doItemsLayout();
    setLayoutMode(QListView::Batched);
}

void GameListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    finishLayout();
    QListView::scrollTo(index, hint);
}

void GameListView::keyPressEvent(QKeyEvent* event) {
    // End, Page Down or a typed name may go to a row not yet laid out.
    finishLayout();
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

void GameListView::dragEnterEvent(QDragEnterEvent* event) {
    const auto action = fileDropAction(*event);
    // The file list is read once a drag: on X11 every read asks the source.
    if (!action || !event->mimeData() || !droppedFiles(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(*action);
    event->accept();
    setFileDragOver(true);
}

void GameListView::dragMoveEvent(QDragMoveEvent* event) {
    // The whole list is one target, whatever row is under the pointer.
    const auto action = fileDropAction(*event);
    if (!m_fileDragOver || !action) {
        event->ignore();
        return;
    }
    event->setDropAction(*action);
    event->accept();
}

void GameListView::dragLeaveEvent(QDragLeaveEvent* event) {
    setFileDragOver(false);
    event->accept();
}

void GameListView::dropEvent(QDropEvent* event) {
    setFileDragOver(false);
    const auto action = fileDropAction(*event);
    auto files = event->mimeData() ? droppedFiles(*event->mimeData()) : std::nullopt;
    if (!action || !files) {
        event->ignore();
        return;
    }
    event->setDropAction(*action);
    event->accept();
    QMetaObject::invokeMethod(
        this, [this, paths = std::move(*files)] { emit filesDropped(paths); },
        Qt::QueuedConnection);
}

void GameListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (!m_fileDragOver) return;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
}

void GameListView::setFileDragOver(bool over) {
    if (m_fileDragOver == over) return;
    m_fileDragOver = over;
    viewport()->update();
}

}  // namespace platform::qt
