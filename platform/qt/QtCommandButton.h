#pragma once

#include <QPushButton>
#include <string>

#include "platform/Controls.h"

class QShortcut;

namespace platform::qt {

// A push button. Default and cancel are window-wide shortcuts (Enter, Esc) that
// click it, since a plain window has no dialog's default-button handling.
// Enter (Return or the keypad's) on the focused button presses that button,
// as Space does, before any window-wide shortcut for the key.
class QtCommandButton final : public QPushButton, public CommandButton {
public:
    explicit QtCommandButton(const QString& caption, QWidget* parent = nullptr);
    void setCaption(const std::string& text) override;
    void setDefaultButton(bool on) override;
    void setCancelButton(bool on) override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QShortcut* m_enter = nullptr;
    QShortcut* m_keypadEnter = nullptr;
    QShortcut* m_escape = nullptr;
};

}  // namespace platform::qt
