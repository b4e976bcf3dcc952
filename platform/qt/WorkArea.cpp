#include "platform/qt/WorkArea.h"

#include <QApplication>
#include <QWidget>
#include <QtMath>
#include <algorithm>

namespace platform::qt {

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

}  // namespace

QPoint placeInside(const QRect& available, const QRect& frame, qreal scale) {
    return {placeAxis(frame.x(), frame.width(), available.left(), available.right() + 1, scale),
            placeAxis(frame.y(), frame.height(), available.top(), available.bottom() + 1, scale)};
}

QMargins frameOf(const QWidget* window) {
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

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

}  // namespace platform::qt
