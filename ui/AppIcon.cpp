#include "ui/AppIcon.h"

#include <QApplication>
#include <QEvent>

namespace ui {

namespace {

// Watches every event until the first paint of a window, then goes.
class IconAfterFirstPaint final : public QObject {
public:
    explicit IconAfterFirstPaint(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && !m_seen) {
            m_seen = true;
            QCoreApplication::instance()->removeEventFilter(this);
            // After this paint is drawn and on the screen, and after what
            // was queued with it.
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
        }
        return false;
    }

    void customEvent(QEvent* event) override {
        if (event->type() != QEvent::User) return;
        QApplication::setWindowIcon(applicationIcon());
        deleteLater();
    }

private:
    bool m_seen = false;
};

}  // namespace

QIcon applicationIcon() { return QIcon(QStringLiteral(":/icons/tarvixlauncher.svg")); }

void setWindowIconOnceShown() {
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new IconAfterFirstPaint(app));
}

}  // namespace ui
