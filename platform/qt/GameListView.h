#pragma once

#include <QListView>
#include <string>
#include <vector>

namespace platform::qt {

class ExtentDelegate;

// The list of game names: one column, file order, uniform rows (so 100,000
// names are laid out without measuring each one), laid out in slices (so the
// first rows paint before the last are placed), one selected row at most.
// Enter on the selected row and a double click on a row ask for a launch.
// It takes drops of files from a file manager: a drag that carries a file list
// is accepted (the list is framed while it is over it), anything else is not.
class GameListView final : public QListView {
    Q_OBJECT
public:
    explicit GameListView(QWidget* parent = nullptr);

    // The width, in pixels, that the rows scroll across; 0 fits the view.
    void setHorizontalExtent(int pixels);

    // True while a drag with a file list is over the list.
    bool fileDragOver() const { return m_fileDragOver; }
    // Reaching a row not yet laid out lays out the rest first.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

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

private:
    void setFileDragOver(bool over);
    // Lays out every row now, when slices are still to come.
    void finishLayout();

    ExtentDelegate* m_delegate;
    bool m_fileDragOver = false;
};

}  // namespace platform::qt
