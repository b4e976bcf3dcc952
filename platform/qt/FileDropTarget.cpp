#include "platform/qt/FileDropTarget.h"

#include <QDragEnterEvent>
#include <QWidget>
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

}  // namespace

FileDropTarget::FileDropTarget(QWidget* target) : QObject(target), m_target(target) {
    target->setAcceptDrops(true);
    // The last filter installed runs first: this one sees the drags before a
    // scroll area's own filter on its viewport hands them to the area.
    target->installEventFilter(this);
}

bool FileDropTarget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_target) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::DragEnter:
            dragEnter(*static_cast<QDragEnterEvent*>(event));
            return true;
        case QEvent::DragMove:
            dragMove(*static_cast<QDragMoveEvent*>(event));
            return true;
        case QEvent::DragLeave:
            setOver(false);
            event->accept();
            return true;
        case QEvent::Drop:
            drop(*static_cast<QDropEvent*>(event));
            return true;
        default:
            return QObject::eventFilter(watched, event);
    }
}

void FileDropTarget::dragEnter(QDragEnterEvent& event) {
    const auto action = fileDropAction(event);
    // The file list is read once a drag: on X11 every read asks the source.
    if (!action || !event.mimeData() || !droppedFiles(*event.mimeData())) {
        event.ignore();
        return;
    }
    event.setDropAction(*action);
    event.accept();
    setOver(true);
}

void FileDropTarget::dragMove(QDragMoveEvent& event) {
    const auto action = fileDropAction(event);
    if (!m_over || !action) {
        event.ignore();
        return;
    }
    event.setDropAction(*action);
    event.accept();
}

void FileDropTarget::drop(QDropEvent& event) {
    setOver(false);
    const auto action = fileDropAction(event);
    auto files = event.mimeData() ? droppedFiles(*event.mimeData()) : std::nullopt;
    if (!action || !files) {
        event.ignore();
        return;
    }
    event.setDropAction(*action);
    event.accept();
    QMetaObject::invokeMethod(
        this, [this, paths = std::move(*files)] { emit filesDropped(paths); },
        Qt::QueuedConnection);
}

void FileDropTarget::setOver(bool over) {
    if (m_over == over) return;
    m_over = over;
    m_target->update();
}

}  // namespace platform::qt
