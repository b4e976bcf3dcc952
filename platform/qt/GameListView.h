#pragma once

#include <QAccessible>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <string>
#include <vector>

namespace platform::qt {

class ExtentDelegate;
class FileDropTarget;
class PreeditBox;

// The list of game names: one column, file order, one selected row at most.
// Every row has the size of one (uniform rows): the last one's width and the
// height of one line of the list's font, whatever any name holds. So where a
// row lies follows from its number: a million names need no layout pass and
// no memory a row, and the first paint shows the rows. Scrolling goes a row at
// a time, as in a list box. Enter on the selected row and a double click on a
// row ask for a launch. Files dropped on it are taken by a FileDropTarget on
// its viewport and handed on as filesDropped; the list is framed while a drag
// with a file list is over it.
//
// An assistive tool (a screen reader) hears of the rows through Qt's
// accessibility interface for lists, whose child i is row i (one column, no
// header): each selected and deselected row is told as it changes, and while
// the list has the keyboard focus the row the user is on is told as the
// accessibility focus, named by its text: after each move or selection (keys,
// a click, type-ahead, a refill), and after the list itself gets the focus, so
// the row comes after the list. Only the rows concerned are asked for; nothing
// of this runs while no tool listens.
//
// It stays a QListView for Qt's accessibility interface for lists, which Qt
// picks by that class. QListView's layout engine, a pass that places every row
// and keeps a position a row, is switched off piece by piece; what of
// QListView is kept and what replaced (Qt 6.4):
//
// Replaced, QListView's never called, since each reads or draws its layout:
//   visualRect, indexAt, scrollTo, horizontalOffset, verticalOffset,
//   scrollContentsBy, moveCursor, setSelection, visualRegionForSelection:
//     worked out from the row number and one row size;
//   isIndexHidden: no row is hidden (setRowHidden has no effect here);
//   paintEvent: the rows in the rectangle, drawn as QListView draws its rows
//     (it would also draw a drop indicator and a rubber band, never shown here);
//   selectionChanged, currentChanged: QListView's tell accessibility of a row
//     by its place in the layout (its private visualIndex), which is never
//     made here, so their events would name the list, not the row; ours tell
//     it the row by its number, then call QAbstractItemView's.
// Called past QListView, to QAbstractItemView's:
//   doItemsLayout: QListView's is the layout pass; QAbstractItemView's cancels
//     a posted layout, calls updateGeometries and repaints;
//   updateGeometries: QListView's sets the scroll ranges from its layout;
//     ours sets them from the row count, then QAbstractItemView's places open
//     editors and has the model fetch more rows later.
// Extended around the base's:
//   reset: QListView's, which drops its layout and hidden rows, then
//     QAbstractItemView's (resets the root index and the selection, tells
//     accessibility the model was reset);
//   keyPressEvent, mouseDoubleClickEvent, viewportEvent, focusInEvent:
//     QListView has none of its own, so these are QAbstractItemView's (moving
//     through our moveCursor, type-ahead; double-click; hover, tooltips, the
//     posted layout run before a paint; the first row made current when none
//     is).
// QListView's, run as they are:
//   the constructor (list mode: top-to-bottom flow, static items, no wrap,
//     fixed resize mode; single selection);
//   initViewItemOption: list mode's options (decoration on the left), which
//     itemSize and paintEvent start from;
//   event: passes on to QAbstractItemView's;
//   setRootIndex (from QAbstractItemView::reset), rowsInserted,
//     rowsAboutToBeRemoved: drop QListView's layout and ask for a delayed
//     doItemsLayout, which is ours; dataChanged: in list mode only
//     QAbstractItemView's;
//   resizeEvent: without wrapping and in fixed resize mode it calls
//     QAbstractItemView's (updateGeometries), and nothing while a layout is
//     posted;
//   wheelEvent: with top-to-bottom flow and no wrap the wheel goes to the
//     vertical scroll bar;
//   mouseMoveEvent, mouseReleaseEvent: the rubber band is off in list mode,
//     so only QAbstractItemView's;
//   timerEvent: its batched layout never starts, so only QAbstractItemView's;
//   selectedIndexes: the selected rows of the model column (0, the one
//     shown), by our isIndexHidden;
//   viewportSizeHint: read only by a size adjust policy, and it is
//     AdjustIgnored.
// Never reached: dragMoveEvent, dragLeaveEvent, dropEvent (the FileDropTarget
// keeps the viewport's drag events; the drags that reach the view itself, on
// its frame, QAbstractScrollArea::event turns away) and startDrag (no drags
// start here). QListView's layout settings (viewMode, flow, wrapping,
// spacing, gridSize, resizeMode, layoutMode, batchSize, itemAlignment,
// modelColumn) stay as its constructor leaves them: the rows here ignore them,
// and what of QListView still runs is described above for those values only.
// rectForIndex and setPositionForIndex act on the layout that is never made.
//
// The list takes an input method (Qt::WA_InputMethodEnabled, and ImEnabled
// answered true; QAbstractItemView's currentChanged and focusInEvent clear the
// attribute for a row that cannot be edited, so ours set it again), so with
// one active its keys go to it: inputMethodQuery
// answers for the list, and inputMethodEvent, QAbstractItemView's replaced,
// shows the preedit in a PreeditBox over the list's bottom edge and hands a
// committed string to type-ahead (keyboardSearch) whole. Without an input
// method the keys arrive as key events, as they always did. While a preedit is
// open, F2 and Delete stop at the list (event takes their ShortcutOverride,
// keyPressEvent drops them). The bottom edge also holds a box of the window's
// (setBottomBox, the find box): while either is shown, the viewport's bottom
// margin makes room for it, so the rows end above it; resizeEvent (QListView's
// first) and eventFilter (QAbstractItemView's after) place them again.
class GameListView final : public QListView {
    Q_OBJECT
public:
    explicit GameListView(QWidget* parent = nullptr);

    // The width, in pixels, that the rows scroll across; 0 fits the view.
    void setHorizontalExtent(int pixels);

    // True while a drag with a file list is over the list.
    bool fileDragOver() const;

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;
    void reset() override;

    // A box of the window's (a child of this list) that the list shows over
    // its bottom edge while the box is not hidden: the rows end above it, and
    // the list's place in the window stays. The input method's preedit is
    // shown in the same place, over it.
    void setBottomBox(QWidget* box);
    // Whether an input method is composing text in the list: its preedit is shown.
    bool composing() const;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void launchRequested();
    // Files were dropped: their local paths, in the order given. Sent after the
    // drop has been answered, so the file manager is not kept waiting while a
    // question about the files is open.
    void filesDropped(const std::vector<std::string>& paths);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

    int horizontalOffset() const override;
    int verticalOffset() const override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    bool isIndexHidden(const QModelIndex& index) const override;

private:
    int rowCount() const;
    // Every row's size: the last row's size hint (one line high), measured
    // once a layout.
    QSize itemSize() const;
    int rowHeight() const;
    // The rows' width: the hint's, or the viewport's when that is wider.
    int rowWidth() const;
    // The rows that fit whole in the viewport, at least one.
    int rowsInView() const;
    // The rows, first and last, that a viewport rectangle meets; false when none.
    bool rowsIn(const QRect& rect, int& first, int& last) const;
    // Accessibility: `type` for the row `index`, as the child of the list that it is.
    void tellAccessibility(QAccessible::Event type, const QModelIndex& index);
    // Tells the current row as the accessibility focus once the event under way
    // is done: a move sends a current and a selection change, or only one, and
    // the row is told once, after Qt has told of the list's own focus.
    void tellCurrentRowSoon();
    void tellCurrentRow();
    void takeInputMethod();
    // Makes room at the bottom for the boxes shown there, and places them.
    void placeBoxes();
    // Where the boxes go: below the rows, as high as the taller shown.
    QRect boxStrip(int height) const;

    ExtentDelegate* m_delegate;
    mutable QSize m_itemSize;  // invalid until measured
    FileDropTarget* m_drop;
    // The row under the mouse, for paintEvent: QAbstractItemView keeps its own,
    // but privately.
    QPersistentModelIndex m_hover;
    // The row last told as the accessibility focus, and whether it was
    // selected then: told again when another row is current, or when this one
    // has become selected.
    QPersistentModelIndex m_toldRow;
    bool m_toldSelected = false;
    bool m_tellPending = false;
    PreeditBox* m_preedit;
    QPointer<QWidget> m_bottomBox;
};

}  // namespace platform::qt
