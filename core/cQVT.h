#pragma once

#include <string>
#include <vector>

#include "core/GameList.h"
#include "formats/CatalogueReader.h"
#include "formats/ProfileFile.h"
#include "platform/Controls.h"
#include "platform/ProcessStart.h"
#include "platform/Services.h"
#include "platform/Status.h"

// The launcher's core object. Every window that touches the catalogue or the
// settings makes its own, bound to the controls it drives, and binds it to the
// launcher's directory with FunkNums; instances share state only through the
// two files and the main window's list.
//
// Calling order: create with the services and the controls (MainControls for
// the main window, the main window's list alone for the others); FunkNums;
// then any catalogue or launch method.
class cQVT {
public:
    // The controls of the main window that its core object drives.
    struct MainControls {
        GameList& list;
        platform::Label& name;
        platform::Label& maker;
        platform::Label& genre;
        platform::ImageControl& image;
    };

    // The main window's object: list, the three captions and the picture.
    cQVT(const platform::Services& services, const MainControls& controls);
    // The settings and add-entry windows' object: the main window's list alone,
    // so that their RefreshNums reloads it. Their captions and picture go
    // nowhere: only the main window shows a game.
    cQVT(const platform::Services& services, GameList& list);

    std::string IniFile;       // <bound dir>/QVT.ini
    std::string qvtTarvixDir;  // emulator directory, as stored
    std::string qvtZipDir;     // ROM directory, as stored
    GameList& qvtList;
    std::string qvtCsv;    // <bound dir>/QVT.CSV
    std::string GameFile;  // ROM base name of the game selected last
    platform::Label& LblName;
    platform::Label& LblMake;
    platform::Label& LblJanl;
    platform::ImageControl& ImgLoad;
    std::string qvtBMPDir;  // image directory, as stored

    // Binds the object to a directory: derives the two file paths, forgets the
    // selected game and reads the three directories (ReadDirectories).
    void FunkNums(const std::string& qvtExeDir);
    // Reads the three directories from the settings file again; GameFile stays.
    // The main window calls it after the settings window saved.
    void ReadDirectories();

    // The value of a key, read whole; empty when the file, section or key is missing.
    static std::string Y_GetINIValue(const std::string& SecionName, const std::string& KeyName,
                                     const std::string& iniFile);
    // The text before the first NUL.
    static std::string BufEdit(const std::string& text);
    // Writes a key; the result says whether it was written.
    [[nodiscard]] static platform::Status Y_SetINIValue(const std::string& SecionName,
                                                        const std::string& KeyName,
                                                        const std::string& DataValue,
                                                        const std::string& iniFile);
    // Writes several keys of one section at once: all of them or none. When a
    // text is refused, `refused` says which entry.
    [[nodiscard]] static platform::Status Y_SetINIValues(
        const std::string& SecionName, const std::vector<formats::ProfileEntry>& entries,
        const std::string& iniFile, std::size_t* refused = nullptr);

    // Reloads qvtList from the catalogue. List position n is the n-th record.
    void RefreshNums();
    // Appends one record to the catalogue; does not touch the list.
    [[nodiscard]] platform::Status AddLineNums(const std::string& AddName,
                                               const std::string& AddMake,
                                               const std::string& AddFile,
                                               const std::string& AddJanl);
    // Shows the record at qvtList's selected position: captions, picture, GameFile.
    // A failure is news for the user (the window shows it); nothing was shown.
    // When the catalogue changed since RefreshNums, the list is filled again
    // with nothing selected, the captions, picture and GameFile are cleared, and
    // the failure says that the list was reloaded.
    [[nodiscard]] platform::Status BmpLoadNums();
    // Sets the list's horizontal scroll range, in pixels.
    static void AddScroll(platform::ListBox& scrObject, int Length);

    // Starts the emulator on GameFile with the switches in the settings file now.
    [[nodiscard]] platform::Status Tarvix();
    // What Tarvix() would start now.
    platform::Launch TarvixCommand() const;

private:
    const platform::PictureLoader& m_pictures;
    platform::ProcessStart& m_processes;
    catalogue::Record m_scratch;  // fields of the record being read, reused between calls
    bool m_gameSelected = false;  // BmpLoadNums showed a game since the last refresh
};
