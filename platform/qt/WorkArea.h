#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

class QWidget;

// A window's frame in a screen's work area: what the launcher's windows and the
// dialogs it opens share to lie inside the screen at every scale factor.
namespace platform::qt {

// Where a window's frame goes in a screen's work area (`available`: the screen
// without its panels). A frame that fits stays where `frame` asks, or moves just
// far enough to come inside; one wider or taller than the work area starts at
// its left or top edge, so its title bar and top-left corner stay on the screen.
// Both are in the toolkit's pixels, measured from the screen's top-left corner;
// `scale` is the screen's device pixels to one of those. At a fractional scale
// the position and the size are each rounded to device pixels, which can put
// the far edge one device pixel past the work area's: the frame then moves one
// pixel further in.
QPoint placeInside(const QRect& available, const QRect& frame, qreal scale = 1.0);

// The window manager's frame around `window`, a top-level window; empty while
// it is not known.
QMargins frameOf(const QWidget* window);

// The frame `window` will get: its own once known, else that of another
// window on screen, since the window manager frames them all alike; empty when
// none is known.
QMargins expectedFrame(const QWidget* window);

}  // namespace platform::qt
