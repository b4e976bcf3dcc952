#pragma once

#include <QWidget>

#include "core/cQVT.h"
#include "platform/Services.h"

class QCloseEvent;
class frmQVT;

namespace platform::qt {
class QtTextBox;
}  // namespace platform::qt

// The add-entry window: one catalogue record typed in four boxes. While it is
// open the main window is hidden; closing it shows the main window again.
class frmWriteCsv final : public QWidget {
    Q_OBJECT
public:
    // Loads the window (Form_Load): binds its own core object to the main
    // window's list and directory.
    frmWriteCsv(const platform::Services& services, frmQVT& main);

    void Form_Load();
    void Command1_Click();  // write

protected:
    void closeEvent(QCloseEvent* event) override;  // Form_Unload

private:
    const platform::Services m_services;
    frmQVT& m_main;
    cQVT m_qvt;
    platform::qt::QtTextBox* m_text1;  // game name
    platform::qt::QtTextBox* m_text2;  // maker
    platform::qt::QtTextBox* m_text3;  // genre
    platform::qt::QtTextBox* m_text4;  // ROM base name
};
