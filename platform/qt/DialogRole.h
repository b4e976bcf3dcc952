#pragma once

class QWidget;

namespace platform::qt {

// Makes the top-level `window` a dialog to assistive tools (role Dialog)
// while it stays the plain QWidget window it is, with its own keys and close
// handling: Qt gives a plain QWidget the role of a client area, whatever its
// window flags, and a QDialog would close on Esc by itself. Called first in
// the window's constructor, before anything can ask for its accessibility
// interface, which Qt makes once and keeps.
void giveDialogRole(QWidget* window);

}  // namespace platform::qt
