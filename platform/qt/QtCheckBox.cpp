/*
 * Maps Qt's three check states to 0, 1 and 2 and back, with tristate on only for a greyed box.
 */
#include "platform/qt/QtCheckBox.h"

namespace platform::qt {

QtCheckBox::QtCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {}

int QtCheckBox::value() const {
    switch (checkState()) {
        case Qt::Unchecked:
            return 0;
        case Qt::Checked:
            return 1;
        case Qt::PartiallyChecked:
            break;
    }
    return 2;
}

// Any value but 0 and 2 checks the box, so 5 reads back as 1.
void QtCheckBox::setValue(int value) {
    if (value == 2) {
        setTristate(true);
        setCheckState(Qt::PartiallyChecked);
        return;
    }
    setTristate(false);
    setCheckState(value == 0 ? Qt::Unchecked : Qt::Checked);
}

void QtCheckBox::nextCheckState() {
    const bool wasGreyed = checkState() == Qt::PartiallyChecked;
    setTristate(false);
    // Qt counts a greyed box as checked, so the base's toggle would clear it.
    if (wasGreyed) {
        setCheckState(Qt::Checked);
        return;
    }
    QCheckBox::nextCheckState();
}

}  // namespace platform::qt
