#pragma once

#include <QWidget>
#include <array>
#include <iterator>
#include <string>

#include "core/GameList.h"
#include "core/QvtIni.h"
#include "core/cQVT.h"
#include "platform/Services.h"

class QCloseEvent;

namespace platform::qt {
class QtCheckBox;
class QtTextBox;
}  // namespace platform::qt

// The settings window: the three directories and the five launch switches of
// QVT.ini. It says what happened through saved() and closed(); the window that
// opened it decides what follows (the main window hides while it is open).
class frmSet final : public QWidget {
    Q_OBJECT
public:
    // Loads the window (Form_Load): binds its own core object to `list` (the
    // main window's, which a save reloads) and to the launcher's directory
    // `dir`, and fills the boxes from the settings file. `firstStart`: the
    // launcher started without a settings file, so the settings must be saved
    // before the window may close by its No answer.
    frmSet(const platform::Services& services, core::GameList& list, std::string dir,
           bool firstStart);

    void Form_Load();
    void Command1_Click();  // save
    // Browse for Text1, Text2, Text3.
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();

signals:
    // With closed(), the window's report to whoever opened it: the settings
    // file was written and the list reloaded; sent before closed(). The main
    // window acts on closed() alone.
    void saved();
    // The window closed: after a save or a No answer, or by its close box.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;  // Form_Unload

private:
    void browse(platform::qt::QtTextBox& box);
    [[nodiscard]] platform::Status save();
    // Whether to write: yes when every directory set exists (relative ones
    // taken from the launcher's directory), else the user's answer to the
    // question that names the missing ones.
    bool missingDirectoriesAccepted();

    const platform::Services m_services;
    const std::string m_dir;
    const bool m_firstStart;
    cQVT m_qvt;
    platform::qt::QtTextBox* m_text1;
    platform::qt::QtTextBox* m_text2;
    platform::qt::QtTextBox* m_text3;
    // The launch switches' check boxes (Check1 to Check5), in the order of
    // core::ini::kSwitches.
    std::array<platform::qt::QtCheckBox*, std::size(core::ini::kSwitches)> m_checks{};
};
