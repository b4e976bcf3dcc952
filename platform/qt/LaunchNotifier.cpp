/*
 * Turns a readable report descriptor into one call of a callback, then schedules the object's own
 * deletion.
 */
#include "platform/qt/LaunchNotifier.h"

#include <QSocketNotifier>
#include <utility>

namespace platform::qt {

LaunchNotifier::LaunchNotifier(LaunchWatch watch, Done done, QObject* parent)
    : QObject(parent),
      m_watch(std::move(watch)),
      m_done(std::move(done)),
      m_notifier(new QSocketNotifier(m_watch.reportFd(), QSocketNotifier::Read, this)) {
    connect(m_notifier, &QSocketNotifier::activated, this, &LaunchNotifier::reportReady);
}

void LaunchNotifier::reportReady() {
    // Once: the descriptor is closed by the read.
    m_notifier->setEnabled(false);
    const std::optional<LaunchEnd> end = m_watch.takeReport();
    if (m_done) m_done(end, m_watch);
    // Deferred because m_notifier, a child of this object, is still emitting the signal that led
    // here.
    deleteLater();
}

}  // namespace platform::qt
