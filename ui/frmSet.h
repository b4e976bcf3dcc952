#pragma once

#include <QWidget>
#include <array>

#include "core/cQVT.h"
#include "platform/Services.h"

class QCloseEvent;
class frmQVT;

namespace platform::qt {
class QtCheckBox;
class QtTextBox;
}  // namespace platform::qt

// The settings window: the three directories and the five launch switches of
// QVT.ini. While it is open the main window is hidden; closing it shows the
// main window again.
class frmSet final : public QWidget {
    Q_OBJECT
public:
    // Loads the window (Form_Load): binds its own core object to the main
    // window's list and directory, and fills the boxes from the settings file.
    frmSet(const platform::Services& services, frmQVT& main);

    void Form_Load();
    void Command1_Click();  // save
    // Browse for Text1, Text2, Text3.
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();

protected:
    void closeEvent(QCloseEvent* event) override;  // Form_Unload

private:
    void browse(platform::qt::QtTextBox& box);
    [[nodiscard]] platform::Status save();

    const platform::Services m_services;
    frmQVT& m_main;
    cQVT m_qvt;
    platform::qt::QtTextBox* m_text1;
    platform::qt::QtTextBox* m_text2;
    platform::qt::QtTextBox* m_text3;
    // Check1 to Check5: VSync, VGA, Joy, ModeX, Analyse.
    std::array<platform::qt::QtCheckBox*, 5> m_checks{};
};
