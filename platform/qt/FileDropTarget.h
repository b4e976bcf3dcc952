#pragma once

#include <QObject>
#include <string>
#include <vector>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QWidget;

namespace platform::qt {

// Takes drops of files from a file manager on one widget. A drag that carries a
// file list is accepted anywhere on the widget, whatever lies under the
// pointer; anything else is not; a drop is never taken as a move. It filters
// the widget's events and keeps every drag event to itself, so the widget's
// own drag handlers never run.
class FileDropTarget final : public QObject {
    Q_OBJECT
public:
    // Watches `target`, the widget the drags arrive at (a view's viewport), and
    // has it take drops; `target` is this object's parent.
    explicit FileDropTarget(QWidget* target);

    // True while a drag with a file list is over the target. The target is
    // drawn again when this changes, so it can show it.
    bool fileDragOver() const { return m_over; }

signals:
    // Files were dropped: their local paths, in the order given. Sent after the
    // drop has been answered, so the file manager is not kept waiting while a
    // question about the files is open.
    void filesDropped(const std::vector<std::string>& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dragEnter(QDragEnterEvent& event);
    void dragMove(QDragMoveEvent& event);
    void drop(QDropEvent& event);
    void setOver(bool over);

    QWidget* m_target;
    bool m_over = false;
};

}  // namespace platform::qt
