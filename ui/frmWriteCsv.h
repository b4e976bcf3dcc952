#pragma once

#include <QWidget>
#include <string>

#include "core/GameList.h"
#include "core/cQVT.h"
#include "platform/Services.h"

class QCloseEvent;

namespace platform::qt {
class QtTextBox;
}  // namespace platform::qt

// The add-entry window: one catalogue record typed in four boxes. It says what
// happened through saved() and closed(); the window that opened it decides what
// follows (the main window hides while it is open).
class frmWriteCsv final : public QWidget {
    Q_OBJECT
public:
    // Loads the window (Form_Load): binds its own core object to `list` (the
    // main window's, which a write reloads) and to the launcher's directory `dir`.
    // With `editing` (the selected row's record), the window edits that record
    // instead of adding one: its boxes hold the record's fields, and the write
    // replaces it.
    frmWriteCsv(const platform::Services& services, core::GameList& list, std::string dir,
                const formats::catalogue::Record* editing = nullptr);

    void Form_Load();
    void Command1_Click();  // write

signals:
    // With closed(), the window's report to whoever opened it: the record was
    // appended (or replaced) and the list reloaded with its row selected; sent
    // before closed().
    void saved();
    // The window closed: after a write, or by its close box.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;  // Form_Unload

private:
    const platform::Services m_services;
    const std::string m_dir;
    const bool m_editing;
    cQVT m_qvt;
    platform::qt::QtTextBox* m_text1;  // game name
    platform::qt::QtTextBox* m_text2;  // maker
    platform::qt::QtTextBox* m_text3;  // genre
    platform::qt::QtTextBox* m_text4;  // ROM base name
};
