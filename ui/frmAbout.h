#pragma once

#include <QWidget>
#include <string>

#include "platform/Services.h"

class QLabel;
class QPaintEvent;

namespace platform::qt {
class QtLabel;
}  // namespace platform::qt

// The version window: the application title, version and disclaimer, and a
// button that starts the system's information tool. It does not block the
// window that opened it, and as that window's dialog it has no task-bar entry
// of its own.
class frmAbout final : public QWidget {
    Q_OBJECT
public:
    // Loads the window (Form_Load). `owner` is the main window.
    frmAbout(const platform::Services& services, QWidget* owner);

    // "ﾊﾞｰｼﾞｮﾝ " and major.minor.revision of the program.
    static std::string versionText();

    void Form_Load();
    void cmdOK_Click();
    void cmdSysInfo_Click();

protected:
    void paintEvent(QPaintEvent* event) override;  // the etched rule Line1

private:
    const platform::Services m_services;
    QLabel* m_picIcon;
    platform::qt::QtLabel* m_lblTitle;
    platform::qt::QtLabel* m_lblVersion;
};
