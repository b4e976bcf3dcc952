#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <string>
#include <vector>

namespace platform::qt {

class ExtentDelegate;

// The list of game names: one column, file order, one selected row at most.
// Every row is as high as the last one's size hint (uniform rows), so where a
// row lies follows from its number: a million names need no layout pass and
// no memory a row, and the first paint shows the rows. Scrolling goes a row at
// a time, as in a list box. Enter on the selected row and a double click on a
// row ask for a launch. It takes drops of files from a file manager: a drag
// that carries a file list is accepted (the list is framed while it is over
// it), anything else is not.
class GameListView final : public QListView {
    Q_OBJECT
public:
    explicit GameListView(QWidget* parent = nullptr);

    // The width, in pixels, that the rows scroll across; 0 fits the view.
    void setHorizontalExtent(int pixels);

    // True while a drag with a file list is over the list.
    bool fileDragOver() const { return m_fileDragOver; }

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;
    void reset() override;

signals:
    void launchRequested();
    // Files were dropped: their local paths, in the order given. Sent after the
    // drop has been answered, so the file manager is not kept waiting while a
    // question about the files is open.
    void filesDropped(const std::vector<std::string>& paths);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;

    int horizontalOffset() const override;
    int verticalOffset() const override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    bool isIndexHidden(const QModelIndex& index) const override;

private:
    void setFileDragOver(bool over);
    int rowCount() const;
    // Every row's size: the last row's size hint, measured once a layout.
    QSize itemSize() const;
    int rowHeight() const;
    // The rows' width: the hint's, or the viewport's when that is wider.
    int rowWidth() const;
    // The rows that fit whole in the viewport, at least one.
    int rowsInView() const;
    // The rows, first and last, that a viewport rectangle meets; false when none.
    bool rowsIn(const QRect& rect, int& first, int& last) const;

    ExtentDelegate* m_delegate;
    mutable QSize m_itemSize;  // invalid until measured
    QPersistentModelIndex m_hover;
    bool m_fileDragOver = false;
};

}  // namespace platform::qt
