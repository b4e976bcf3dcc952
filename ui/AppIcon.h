#pragma once

#include <QIcon>

namespace ui {

// The application's icon, from the program's own resources (so it is there
// without an install), drawn from its SVG at every size asked for. Null when
// Qt's SVG icon engine (libqt6svg6) is missing.
QIcon applicationIcon();

}  // namespace ui
