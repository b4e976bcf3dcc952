#pragma once

#include <QObject>
#include <functional>
#include <optional>

#include "platform/ProcessStart.h"

class QSocketNotifier;

namespace platform::qt {

// Waits, without blocking the event loop, for a launch watch's report; then
// reaps the watch's process, hands the report and the watch to `done` and
// deletes itself later. Deleted before (its parent closing), it gives the
// watch up: the program runs on.
class LaunchNotifier final : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const std::optional<LaunchEnd>& end, const LaunchWatch& watch)>;
    LaunchNotifier(LaunchWatch watch, Done done, QObject* parent);

private:
    void reportReady();
    LaunchWatch m_watch;
    Done m_done;
    QSocketNotifier* m_notifier;
};

}  // namespace platform::qt
