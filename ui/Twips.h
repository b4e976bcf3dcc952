#pragma once

#include <QRect>
#include <QString>

#include "platform/qt/QtFonts.h"
#include "platform/qt/QtLabel.h"
#include "platform/qt/QtTextBox.h"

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

// A caption and the text box it names: the label is the box's buddy, so
// assistive tools name the box by the caption.
inline platform::qt::QtTextBox* labelledTextBox(QWidget* parent, const QString& caption,
                                                const char* labelName, const QRect& labelGeometry,
                                                const char* boxName, const QRect& boxGeometry) {
    auto* label =
        setUpControl(new platform::qt::QtLabel(caption, parent), labelName, labelGeometry);
    auto* box = setUpControl(new platform::qt::QtTextBox(parent), boxName, boxGeometry);
    label->setBuddy(box);
    return box;
}

}  // namespace ui
