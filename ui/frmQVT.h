#pragma once

#include <QMainWindow>
#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include "core/GameList.h"
#include "core/cGetFileExist.h"
#include "core/cQVT.h"
#include "formats/LastGame.h"
#include "platform/Services.h"
#include "platform/qt/QtImage.h"
#include "platform/qt/QtLabel.h"
#include "platform/qt/QtListBox.h"

namespace platform::qt {
class FindBox;
}

class frmAbout;
class frmSet;
class frmWriteCsv;

// The main window: the game list, the selected game's details and picture, the
// launch button and the menus. Its core object lives as long as the window.
class frmQVT final : public QMainWindow {
    Q_OBJECT
public:
    explicit frmQVT(const platform::Services& services, QWidget* parent = nullptr);
    ~frmQVT() override;

    // Loads the window (Form_Load) and shows it, unless the load found no
    // settings file and opened the settings window instead. The load's refresh
    // takes `ahead`'s reading when it is the one it would make.
    void start(core::CatalogueReadAhead* ahead = nullptr);

    // 1 when the settings file was missing at start-up; never cleared.
    int INIExist = 0;

    // The path of the hidden directory list Dir1: the current directory at load,
    // which every window binds its core object to. Its bytes as the system
    // gives them: a name that is not UTF-8 (unpacked from a Windows archive)
    // must still open the files in it.
    const std::string& Dir1Path() const { return m_dir1Path; }
    // List1, which the other windows bind their core objects to.
    platform::ListBox& List1() { return m_list; }
    cQVT& core() { return m_qvt; }

    void Form_Load();
    void List1_Click();
    void Command1_Click();
    void Command2_Click();
    void mnSet_Click();
    void mnVer_Click();
    void Refresh_Click();
    void mnExit_Click();
    void mnBmp_Click();
    // The selected game: its record edited in the add-entry window's edit form,
    // or deleted after a question; with none, the launch's message.
    void mnEdit_Click();
    void mnDelete_Click();
    // Adds every archive of the ROM folder the catalogue does not name, as
    // --add-roms does, and tells the result; the first added game is selected.
    void mnAddRoms_Click();
    // Files dropped on the list: their local paths, in the order given.
    void List1_OLEDragDrop(const std::vector<std::string>& files);

private:
    // Frame1 and its six labels; the last three show the selected game.
    struct GameInfo {
        platform::qt::QtLabel* name;
        platform::qt::QtLabel* maker;
        platform::qt::QtLabel* genre;
    };
    // Sets the window's font, which all its controls use, and makes the client
    // area: the controls are made in that font, never first in the default one.
    QWidget* makeClientArea();
    static GameInfo makeFrame1(QWidget* parent);
    // The find box and its keys: Ctrl+F opens it; while it is open, F3 and
    // Shift+F3 go to the next and the previous match, wherever the focus is
    // in the window.
    void makeFindBox();

    // Opens `window`, the add-entry window or with `editing` its edit form, in
    // place of this one; made when it is not open yet.
    void openCsvWindow(QPointer<frmWriteCsv>& window, const formats::catalogue::Record* editing);
    // A child window closed: this window shows again with the list focused, so
    // the arrow keys and Enter work at once.
    void childClosed();
    // After the first start's settings were saved: when the ROM folder holds
    // archives the catalogue does not name, asks once whether to add them.
    void offerRomFolder();
    // The directory the ROM folder fill works on: Dir1's path, "." when unknown.
    std::string launcherDir() const;
    void focusList();
    // Remembers the game shown, when it changed, for the next start in this
    // directory.
    void rememberShownGame();
    void showMessage(const platform::Status& status);
    // Shows `message` once no other box is open.
    void showWhenFree(const std::string& message);

    const platform::Services m_services;
    // The controls, made in on-screen order (the tab order) before the core
    // object that is bound to them.
    QWidget* m_central;  // the client area
    platform::qt::QtListBox m_list;
    platform::qt::QtImage* m_image;
    GameInfo m_info;
    core::GameList m_gameList;  // List1 as every window's core object shares it
    cQVT m_qvt;
    cGetFileExist m_probe;
    std::string m_dir1Path;
    std::string m_stateDir;                         // where the game last selected is kept
    std::optional<formats::LastGame> m_remembered;  // as the state file has it
    bool m_openedSettings = false;
    bool m_offerRomFolder = false;    // the first start's settings were just saved
    bool m_offeredRomFolder = false;  // the question was asked: it is asked once
    QPointer<frmSet> m_set;
    QPointer<frmWriteCsv> m_writeCsv;
    QPointer<frmWriteCsv> m_editCsv;  // the same window, editing the selected game
    QPointer<frmAbout> m_about;
    platform::qt::FindBox* m_find = nullptr;  // over List1's bottom edge, opened by Ctrl+F
};
