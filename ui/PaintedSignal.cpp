#include "ui/PaintedSignal.h"

#include <unistd.h>

#include <QAbstractItemView>
#include <QEvent>
#include <QTimer>
#include <cerrno>
#include <cstdlib>

namespace ui {

void PaintedSignal::installFromEnvironment(QAbstractItemView* list) {
    const char* value = std::getenv("TARVIX_BENCH_PAINTED_FD");
    if (!value || !*value || !list) return;
    char* end = nullptr;
    const long fd = std::strtol(value, &end, 10);
    if (*end != '\0' || fd < 0 || fd > 1'000'000) return;
    new PaintedSignal(list, static_cast<int>(fd));  // owned by the list
}

PaintedSignal::PaintedSignal(QAbstractItemView* list, int fd)
    : QObject(list), m_list(list), m_fd(fd) {
    list->viewport()->installEventFilter(this);
}

bool PaintedSignal::showsRows() const {
    const QAbstractItemModel* model = m_list->model();
    if (!model || model->rowCount(m_list->rootIndex()) == 0) return true;
    // The top row placed: a list that places its rows after the first paint
    // paints an empty frame first.
    const QRect area = m_list->viewport()->rect();
    if (!m_list->indexAt(area.topLeft()).isValid()) return false;
    const QModelIndex current = m_list->currentIndex();
    return !current.isValid() || area.intersects(m_list->visualRect(current));
}

bool PaintedSignal::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !m_painted && showsRows()) {
        m_painted = true;
        watched->removeEventFilter(this);
        // The paint is drawn and flushed to the window in the same pass of the
        // event loop; the signal goes after it.
        QTimer::singleShot(0, this, &PaintedSignal::signal);
    }
    return false;
}

void PaintedSignal::signal() {
    const char byte = 'p';
    while (::write(m_fd, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(m_fd);
    m_fd = -1;
}

}  // namespace ui
