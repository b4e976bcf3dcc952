#include "platform/qt/GameListView.h"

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

#include "platform/qt/FileDropTarget.h"
#include "platform/qt/PreeditBox.h"

namespace platform::qt {

namespace {

// A coordinate of a row far down a long list, kept within what a QRect holds.
int clampToInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN / 2, INT_MAX / 2));
}

}  // namespace

// Gives every row the list's scroll width and the height of one line. With
// uniform item sizes only one row is measured, so a long name further down
// would otherwise be cut with nothing to scroll to; and the height is that of
// a sample line, not of the name measured, so no name makes every row taller.
// The sample holds the scripts that names are written in (Latin, kana, kanji),
// whose fonts may differ in height.
class ExtentDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem row = option;
        initStyleOption(&row, index);
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        QSize size = width > 0 ? QSize(width, 0)
                               : style->sizeFromContents(QStyle::CT_ItemViewItem, &row, {}, widget);
        row.features |= QStyleOptionViewItem::HasDisplay;
        row.text = QStringLiteral("Ag あア漢");
        size.setHeight(style->sizeFromContents(QStyle::CT_ItemViewItem, &row, {}, widget).height());
        return size;
    }
    int width = 0;
};

GameListView::GameListView(QWidget* parent)
    : QListView(parent),
      m_delegate(new ExtentDelegate(this)),
      m_drop(new FileDropTarget(viewport())),
      m_preedit(new PreeditBox(this)) {
    m_preedit->setObjectName(QStringLiteral("ListPreedit"));
    // Keys go to the input method when one is active; without one they
    // arrive as key events all the same.
    setAttribute(Qt::WA_InputMethodEnabled);
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    // A row at a time, as a list box scrolls.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Names are clipped at the row's end as in a plain list box, not elided.
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Files are dropped on the list; the drags arrive at the viewport, where
    // m_drop takes them.
    setAcceptDrops(true);
    connect(m_drop, &FileDropTarget::filesDropped, this, &GameListView::filesDropped);
}

bool GameListView::fileDragOver() const { return m_drop->fileDragOver(); }

void GameListView::setHorizontalExtent(int pixels) {
    m_delegate->width = std::max(0, pixels);
    // The row size is measured again at the next layout.
    scheduleDelayedItemsLayout();
}

// ---- Geometry. QListView would place each row in a pass over all of them and
// keep a position a row; here a row's place follows from its number.

int GameListView::rowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }

QSize GameListView::itemSize() const {
    if (!m_itemSize.isValid()) {
        const int rows = rowCount();
        if (rows == 0) return QSize(0, 1);
        // The last row, as QListView measures uniform rows: it is likely the
        // longest. Its height is one line's, whatever the name (ExtentDelegate).
        const QModelIndex sample = model()->index(rows - 1, 0, rootIndex());
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QAbstractItemDelegate* delegate = itemDelegateForIndex(sample);
        QSize size = delegate ? delegate->sizeHint(option, sample) : QSize();
        size.setHeight(std::max(size.height(), 1));
        size.setWidth(std::max(size.width(), 0));
        m_itemSize = size;
    }
    return m_itemSize;
}

int GameListView::rowHeight() const { return itemSize().height(); }

int GameListView::rowWidth() const { return std::max(itemSize().width(), viewport()->width()); }

int GameListView::rowsInView() const { return std::max(1, viewport()->height() / rowHeight()); }

bool GameListView::rowsIn(const QRect& rect, int& first, int& last) const {
    const int rows = rowCount();
    if (rows == 0 || rect.isEmpty()) return false;
    const int h = rowHeight();
    const std::int64_t left = std::int64_t{rect.left()} + horizontalOffset();
    const std::int64_t right = std::int64_t{rect.right()} + horizontalOffset();
    if (right < 0 || left >= rowWidth()) return false;
    const std::int64_t top = std::max<std::int64_t>(std::int64_t{rect.top()} + verticalOffset(), 0);
    const std::int64_t bottom = std::int64_t{rect.bottom()} + verticalOffset();
    if (bottom < top || top >= std::int64_t{rows} * h) return false;
    first = static_cast<int>(top / h);
    last = static_cast<int>(std::min<std::int64_t>(bottom / h, rows - 1));
    return true;
}

QRect GameListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
        index.column() != 0) {
        return {};
    }
    const int h = rowHeight();
    const std::int64_t top = std::int64_t{index.row()} * h - verticalOffset();
    return {-horizontalOffset(), clampToInt(top), rowWidth(), h};
}

QModelIndex GameListView::indexAt(const QPoint& point) const {
    int first = 0;
    int last = 0;
    if (!rowsIn(QRect(point, QSize(1, 1)), first, last)) return {};
    return model()->index(first, 0, rootIndex());
}

int GameListView::horizontalOffset() const {
    const QScrollBar* bar = horizontalScrollBar();
    return isRightToLeft() ? bar->maximum() - bar->value() : bar->value();
}

int GameListView::verticalOffset() const {
    return clampToInt(std::int64_t{verticalScrollBar()->value()} * rowHeight());
}

void GameListView::scrollContentsBy(int, int) {
    // The vertical value counts rows; the rows in view are drawn again.
    viewport()->update();
}

void GameListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex()) return;
    const QRect rect = visualRect(index);
    const QRect area = viewport()->rect();
    if (hint == EnsureVisible && area.contains(rect)) {
        viewport()->update(rect);
        return;
    }
    // The range follows the rows at once: right after a refill Qt has not
    // yet asked for it, and a row past the old range would be cut to it.
    updateGeometries();
    // Rows only: the list never scrolls sideways to show a row.
    const int row = index.row();
    const int fit = rowsInView();
    QScrollBar* bar = verticalScrollBar();
    if (hint == PositionAtTop || (hint == EnsureVisible && rect.top() < area.top())) {
        bar->setValue(row);
    } else if (hint == PositionAtBottom ||
               (hint == EnsureVisible && rect.bottom() > area.bottom())) {
        bar->setValue(row - fit + 1);
    } else if (hint == PositionAtCenter) {
        bar->setValue(row - fit / 2);
    }
}

QModelIndex GameListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int rows = rowCount();
    if (rows == 0) return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return model()->index(0, 0, rootIndex());
    const int row = current.row();
    // A page is the rows in view less one, as QListView moves.
    const int page = std::max(1, (viewport()->height() - rowHeight()) / rowHeight());
    int to = row;
    switch (action) {
        case MoveUp:
        case MovePrevious:
            to = row - 1;
            break;
        case MoveDown:
        case MoveNext:
            to = row + 1;
            break;
        case MovePageUp:
            to = row - page;
            break;
        case MovePageDown:
            to = row + page;
            break;
        case MoveHome:
            to = 0;
            break;
        case MoveEnd:
            to = rows - 1;
            break;
        case MoveLeft:
        case MoveRight:
            break;
    }
    if (action == MoveUp || action == MovePrevious || action == MoveDown || action == MoveNext) {
        if (to < 0 || to >= rows) return current;
    }
    return model()->index(std::clamp(to, 0, rows - 1), 0, rootIndex());
}

void GameListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!selectionModel()) return;
    QItemSelection selection;
    int first = 0;
    int last = 0;
    if (rowsIn(rect.normalized(), first, last)) {
        selection.select(model()->index(first, 0, rootIndex()),
                         model()->index(last, 0, rootIndex()));
    }
    selectionModel()->select(selection, command);
}

QRegion GameListView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    int firstShown = 0;
    int lastShown = 0;
    if (!rowsIn(viewport()->rect(), firstShown, lastShown)) return region;
    const int h = rowHeight();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex()) continue;
        const int top = std::max(range.top(), firstShown);
        const int bottom = std::min(range.bottom(), lastShown);
        if (top > bottom) continue;
        const QRect first = visualRect(model()->index(top, 0, rootIndex()));
        region += QRect(first.left(), first.top(), first.width(), (bottom - top + 1) * h);
    }
    return region;
}

void GameListView::updateGeometries() {
    const int rows = rowCount();
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    if (geometry().isEmpty() || rows == 0) {
        horizontal->setRange(0, 0);
        vertical->setRange(0, 0);
    } else {
        const QSize item = itemSize();
        const int height = viewport()->height();
        vertical->setSingleStep(1);
        if (std::int64_t{rows} * item.height() > height) {
            // The last row in view at the end, whole.
            const int fit = rowsInView();
            vertical->setPageStep(fit);
            vertical->setRange(0, rows - fit);
        } else {
            vertical->setPageStep(rows + 1);
            vertical->setRange(0, 0);
        }
        horizontal->setSingleStep(std::max(item.width(), 1));
        horizontal->setPageStep(viewport()->width());
        horizontal->setRange(0, std::max(0, item.width() - viewport()->width()));
    }
    // QListView's own would measure its layout, which is not made.
    QAbstractItemView::updateGeometries();
}

void GameListView::doItemsLayout() {
    m_itemSize = QSize();
    // The scroll ranges and a repaint; QListView's pass over the rows is not made.
    QAbstractItemView::doItemsLayout();
}

void GameListView::reset() {
    m_itemSize = QSize();
    m_hover = QPersistentModelIndex();
    QListView::reset();
}

bool GameListView::isIndexHidden(const QModelIndex&) const { return false; }

// ---- Accessibility. Qt's interface for a list numbers its children cell by
// cell, row after row; with one column and no header, row i is child i.

void GameListView::tellAccessibility(QAccessible::Event type, const QModelIndex& index) {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
        index.column() != 0) {
        return;
    }
    QAccessibleEvent event(this, type);
    event.setChild(index.row());
    QAccessible::updateAccessibility(&event);
}

void GameListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (QAccessible::isActive()) tellCurrentRowSoon();
    QAbstractItemView::currentChanged(current, previous);
    takeInputMethod();
}

// The item views switch the input method off with every current row that
// cannot be edited, which is every row here; the list takes one all the same,
// for its type-ahead.
void GameListView::takeInputMethod() {
    if (!testAttribute(Qt::WA_InputMethodEnabled)) setAttribute(Qt::WA_InputMethodEnabled);
}

void GameListView::selectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected) {
    if (QAccessible::isActive()) {
        // A range's first row, as single selection has one row at most: the
        // rows of a range are never listed.
        if (!deselected.isEmpty())
            tellAccessibility(QAccessible::SelectionRemove, deselected.first().topLeft());
        if (!selected.isEmpty())
            tellAccessibility(QAccessible::SelectionAdd, selected.first().topLeft());
        tellCurrentRowSoon();
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}

void GameListView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    takeInputMethod();
    if (QAccessible::isActive()) {
        // Qt tells of the list's focus when this returns; the row follows it,
        // told again since the tool has heard of the list after it.
        m_toldRow = QPersistentModelIndex();
        tellCurrentRowSoon();
    }
}

void GameListView::tellCurrentRowSoon() {
    if (m_tellPending) return;
    m_tellPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_tellPending = false;
            tellCurrentRow();
        },
        Qt::QueuedConnection);
}

void GameListView::tellCurrentRow() {
    if (!QAccessible::isActive() || !(hasFocus() || viewport()->hasFocus())) return;
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return;
    // A row told again when it becomes selected: the first arrow key selects
    // the row that the focus made current, and the user hears it then.
    const bool selected = selectionModel() && selectionModel()->isSelected(current);
    if (m_toldRow == current && (m_toldSelected || !selected)) return;
    m_toldRow = current;
    m_toldSelected = selected;
    tellAccessibility(QAccessible::Focus, current);
}

bool GameListView::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::HoverLeave: {
            const QModelIndex now =
                event->type() == QEvent::HoverLeave
                    ? QModelIndex()
                    : indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
            if (now != m_hover) {
                if (m_hover.isValid()) viewport()->update(visualRect(m_hover));
                m_hover = now;
                if (now.isValid()) viewport()->update(visualRect(now));
            }
            break;
        }
        default:
            break;
    }
    return QListView::viewportEvent(event);
}

// The rows in the rectangle, drawn as QListView draws its rows.
void GameListView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    int first = 0;
    int last = 0;
    if (itemDelegate() && rowsIn(event->rect(), first, last)) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QStyle::State base = option.state;
        const bool enabled = (base & QStyle::State_Enabled) != 0;
        const QModelIndex current = currentIndex();
        const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
        const QItemSelectionModel* selections = selectionModel();
        for (int row = first; row <= last; ++row) {
            const QModelIndex index = model()->index(row, 0, rootIndex());
            option.rect = visualRect(index);
            option.state = base;
            if (selections && selections->isSelected(index)) option.state |= QStyle::State_Selected;
            if (enabled) {
                const bool itemEnabled = (model()->flags(index) & Qt::ItemIsEnabled) != 0;
                if (!itemEnabled) option.state &= ~QStyle::State_Enabled;
                option.palette.setCurrentColorGroup(itemEnabled ? QPalette::Normal
                                                                : QPalette::Disabled);
            }
            if (focus && index == current) {
                option.state |= QStyle::State_HasFocus;
                if (state() == EditingState) option.state |= QStyle::State_Editing;
            }
            option.state.setFlag(QStyle::State_MouseOver, index == m_hover);
            if (alternatingRowColors()) {
                option.features.setFlag(QStyleOptionViewItem::Alternate, (row & 1) != 0);
                const QStyle::State drawn = option.state;
                option.state &= ~QStyle::State_Selected;
                style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
                option.state = drawn;
            }
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
    }
    if (!fileDragOver()) return;
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
}

}  // namespace platform::qt
