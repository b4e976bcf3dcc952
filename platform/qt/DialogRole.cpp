#include "platform/qt/DialogRole.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace platform::qt {

namespace {

constexpr char kDialogRole[] = "tarvixDialogRole";

// Qt asks the factories for an object's interface by each of its class names,
// the object's own first; the window answers to the first.
QAccessibleInterface* dialogInterface(const QString&, QObject* object) {
    if (!object || !object->isWidgetType() || !object->property(kDialogRole).toBool())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Dialog);
}

}  // namespace

void giveDialogRole(QWidget* window) {
    static const bool installed = [] {
        QAccessible::installFactory(&dialogInterface);
        return true;
    }();
    static_cast<void>(installed);
    window->setProperty(kDialogRole, true);
}

}  // namespace platform::qt
