#pragma once

#include <string>

#include "platform/Dialogs.h"

namespace platform::qt {

// Message boxes with QMessageBox, over the active window. Buttons codes: the
// low four bits choose the buttons (0 OK, 1 OK Cancel, 2 Abort Retry Ignore,
// 3 Yes No Cancel, 4 Yes No, 5 Retry Cancel), 16/32/48/64 the icon (stop,
// question, warning, information), 256 and 512 make the second or third
// button the default. Answers: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore,
// 6 Yes, 7 No.
class QtMsgBox final : public MsgBox {
public:
    int show(const std::string& prompt, int buttons = kMsgOk,
             const std::string& title = std::string()) override;
};

}  // namespace platform::qt
