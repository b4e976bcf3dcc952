#pragma once

#include <QIcon>

namespace ui {

// The application's icon, from the program's own resources (so it is there
// without an install), drawn from its SVG at every size asked for. Null when
// Qt's SVG icon engine (libqt6svg6) is missing.
QIcon applicationIcon();

// Makes applicationIcon() the icon of every window once the first window has
// painted. Loading Qt's SVG engine and drawing the icon at each size the
// window system is given took about a millisecond of a start before the list
// showed its names, for an icon nobody looks at before the window is there.
void setWindowIconOnceShown();

}  // namespace ui
