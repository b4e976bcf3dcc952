#pragma once

#include <QCheckBox>

#include "platform/Controls.h"

namespace platform::qt {

// Values 0, 1 and 2 (greyed). Only the program greys a box; a click on a greyed
// box checks it, and from there clicks toggle between checked and cleared.
class QtCheckBox final : public QCheckBox, public CheckBox {
public:
    explicit QtCheckBox(const QString& caption, QWidget* parent = nullptr);
    int value() const override;
    void setValue(int value) override;

protected:
    void nextCheckState() override;
};

}  // namespace platform::qt
