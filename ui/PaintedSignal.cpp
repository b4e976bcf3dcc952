#include "ui/PaintedSignal.h"

#include <unistd.h>

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <cstdlib>

void PaintedSignal::installFromEnvironment(QWidget* widget) {
    const char* value = std::getenv("TARVIX_BENCH_PAINTED_FD");
    if (!value || !*value || !widget) return;
    char* end = nullptr;
    const long fd = std::strtol(value, &end, 10);
    if (*end != '\0' || fd < 0 || fd > 1'000'000) return;
    new PaintedSignal(widget, static_cast<int>(fd));  // owned by the widget
}

PaintedSignal::PaintedSignal(QWidget* widget, int fd) : QObject(widget), m_fd(fd) {
    widget->installEventFilter(this);
}

bool PaintedSignal::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !m_painted) {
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
