#include "ui/Placement.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMargins>
#include <QScreen>
#include <QWidget>

namespace ui {

namespace {

using platform::qt::expectedFrame;
using platform::qt::frameOf;

void place(QWidget* window, const QMargins& frame) {
    const QRect wanted(window->pos(), window->size().grownBy(frame));
    const QScreen* screen = QGuiApplication::screenAt(wanted.topLeft());
    if (!screen) screen = window->screen();
    if (!screen) return;
    // The toolkit scales from each screen's corner, which keeps its place.
    const QPoint corner = screen->geometry().topLeft();
    const QPoint at = placeInside(screen->availableGeometry().translated(-corner),
                                  wanted.translated(-corner), screen->devicePixelRatio()) +
                      corner;
    if (at != wanted.topLeft()) window->move(at);
}

// Places the window again when its real frame turns out other than the one it
// was placed with; then it is done, so a window the user moves stays put.
class FrameWatch final : public QObject {
public:
    FrameWatch(QWidget* window, const QMargins& assumed) : QObject(window), m_assumed(assumed) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize) return false;
        auto* window = static_cast<QWidget*>(watched);
        const QMargins frame = frameOf(window);
        if (frame.isNull() || frame == m_assumed) return false;
        window->removeEventFilter(this);
        place(window, frame);
        deleteLater();
        return false;
    }

private:
    QMargins m_assumed;
};

bool compositorPlacesWindows() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

void keepOnScreen(QWidget* window) {
    if (compositorPlacesWindows()) return;
    // A window sized by its layout (the main window's menu bar and client area)
    // gets its size now rather than when it is shown.
    if (QLayout* layout = window->layout()) layout->activate();
    const QMargins frame = expectedFrame(window);
    place(window, frame);
    new FrameWatch(window, frame);
}

}  // namespace ui
