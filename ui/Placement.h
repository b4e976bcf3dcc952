#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace ui {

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

// Keeps `window`, a top-level window already moved and sized to its place, inside
// the work area of the screen its position falls on (the primary screen when it
// falls on none). Called at the end of the window's constructor, before it is
// shown, so it opens in its place. The frame the window manager adds is known
// only once the window is on screen: until then the frame of a window already
// shown is taken as its size, and when the real one differs the window is placed
// once more. On Wayland the compositor places windows and this does nothing.
void keepOnScreen(QWidget* window);

}  // namespace ui
