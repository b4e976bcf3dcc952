#include "ui/Placement.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QtMath>
#include <algorithm>

namespace ui {

namespace {

// One axis: the start that keeps [start, start + length) inside [low, high),
// also once both are rounded to device pixels; `low` when the length does not
// fit. The work area's own end is rounded down: its size in the toolkit's
// pixels was rounded, and may be half a pixel more than the screen has.
int placeAxis(int start, int length, int low, int high, qreal scale) {
    start = std::max(low, std::min(start, high - length));
    const auto device = [scale](int pixels) { return qRound(pixels * scale); };
    while (start > low && device(start) + device(length) > qFloor(high * scale)) --start;
    return start;
}

// The window manager's frame around `window`; empty while it is not known.
QMargins frameOf(const QWidget* window) {
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// The frame `window` will get: its own once known, else that of another
// window on screen, since the window manager frames them all alike.
QMargins expectedFrame(const QWidget* window) {
    if (window->testAttribute(Qt::WA_WState_Created)) {
        if (const QMargins own = frameOf(window); !own.isNull()) return own;
    }
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || !other->isVisible() || !other->isWindow()) continue;
        if (const QMargins frame = frameOf(other); !frame.isNull()) return frame;
    }
    return {};
}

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

QPoint placeInside(const QRect& available, const QRect& frame, qreal scale) {
    return {placeAxis(frame.x(), frame.width(), available.left(), available.right() + 1, scale),
            placeAxis(frame.y(), frame.height(), available.top(), available.bottom() + 1, scale)};
}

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
