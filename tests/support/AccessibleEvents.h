#pragma once

// Qt's accessibility switched on for a test, and the events it sends, as an
// assistive tool would get them. On the offscreen platform nothing listens, so
// Qt sends no event until the platform's accessibility is made active, which
// only its private interface can do.

#include <gtest/gtest.h>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessible>
#include <string>
#include <vector>

namespace guitest {

// One event, with what its interface said when it was sent: the interface of a
// list row lives only as long as the model keeps the row.
struct AccessibleEvent {
    QAccessible::Event type;
    QObject* object;  // the widget that sent it
    int child;        // the child of the widget's interface it names; -1 the widget itself
    QAccessible::Role role;
    std::string name;  // UTF-8
    int row = -1;      // for a table cell (a list row), its row
};

// While it lives, accessibility is on and every event is recorded here
// instead of going to the platform; one at a time.
class AccessibleEvents {
public:
    AccessibleEvents() {
        EXPECT_EQ(s_current, nullptr);
        s_current = this;
        m_previous = QAccessible::installUpdateHandler(&record);
        platformAccessibility()->setActive(true);
    }
    ~AccessibleEvents() {
        platformAccessibility()->setActive(false);
        QAccessible::installUpdateHandler(m_previous);
        s_current = nullptr;
    }
    AccessibleEvents(const AccessibleEvents&) = delete;
    AccessibleEvents& operator=(const AccessibleEvents&) = delete;

    static QPlatformAccessibility* platformAccessibility() {
        return QGuiApplicationPrivate::platformIntegration()->accessibility();
    }

    // The events of one type, in the order sent.
    std::vector<AccessibleEvent> of(QAccessible::Event type) const {
        std::vector<AccessibleEvent> found;
        for (const AccessibleEvent& e : events) {
            if (e.type == type) found.push_back(e);
        }
        return found;
    }
    // The last event of a type; a default one (no type, no name) when none was sent.
    AccessibleEvent last(QAccessible::Event type) const {
        const std::vector<AccessibleEvent> found = of(type);
        return found.empty() ? AccessibleEvent{QAccessible::InvalidEvent,
                                               nullptr,
                                               -1,
                                               QAccessible::NoRole,
                                               {}}
                             : found.back();
    }

    std::vector<AccessibleEvent> events;

private:
    static void record(QAccessibleEvent* event) {
        if (!s_current) return;
        AccessibleEvent e{event->type(), event->object(), event->child(), QAccessible::NoRole, {}};
        if (QAccessibleInterface* iface = event->accessibleInterface()) {
            e.role = iface->role();
            e.name = iface->text(QAccessible::Name).toStdString();
            if (QAccessibleTableCellInterface* cell = iface->tableCellInterface())
                e.row = cell->rowIndex();
        }
        s_current->events.push_back(e);
    }

    static inline AccessibleEvents* s_current = nullptr;
    QAccessible::UpdateHandler m_previous = nullptr;
};

}  // namespace guitest
