#pragma once

#include <QRect>
#include <QString>

#include "platform/qt/QtFonts.h"

namespace ui {

// Window geometry is laid out in twips: 1/1440 inch, 15 to a pixel at 96 dpi.
constexpr int twips(int t) { return (t + 7) / 15; }

constexpr QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

// Sets up a control of the settings and add-entry windows: names it (tests and
// accessibility tools find it by its control name), places it and gives it
// their controls' font.
template <typename Widget>
Widget* setUpControl(Widget* widget, const char* name, const QRect& geometry) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    widget->setFont(platform::qt::japaneseFont(11.25));
    return widget;
}

}  // namespace ui
