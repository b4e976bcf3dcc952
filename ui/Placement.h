#pragma once

#include <QPoint>
#include <QRect>

#include "platform/qt/WorkArea.h"

class QWidget;

namespace ui {

// Where a window's frame goes in a screen's work area: platform::qt's
// placeInside, which the dialogs of platform/qt share.
inline QPoint placeInside(const QRect& available, const QRect& frame, qreal scale = 1.0) {
    return platform::qt::placeInside(available, frame, scale);
}

// Keeps `window`, a top-level window already moved and sized to its place, inside
// the work area of the screen its position falls on (the primary screen when it
// falls on none). Called at the end of the window's constructor, before it is
// shown, so it opens in its place. The frame the window manager adds is known
// only once the window is on screen: until then the frame of a window already
// shown is taken as its size, and when the real one differs the window is placed
// once more. On Wayland the compositor places windows and this does nothing.
void keepOnScreen(QWidget* window);

}  // namespace ui
