#pragma once

#include <string>
#include <vector>

#include "formats/CatalogueReader.h"
#include "formats/ProfileFile.h"
#include "platform/Controls.h"
#include "platform/ProcessStart.h"
#include "platform/Services.h"
#include "platform/Status.h"

// The launcher's core object. Every window that touches the catalogue or the
// settings makes its own and binds it with FunkNums; instances share state only
// through the two files.
//
// Calling order: create with the services; bind the controls the owner drives
// (BindControls for the main window, BindList for the others); FunkNums; then
// any catalogue or launch method.
class cQVT {
public:
    // The controls of the main window that its core object drives.
    struct MainControls {
        platform::ListBox& list;
        platform::Label& name;
        platform::Label& maker;
        platform::Label& genre;
        platform::ImageControl& image;
    };

    explicit cQVT(const platform::Services& services);

    // The main window's binding: list, the three captions and the picture.
    void BindControls(const MainControls& controls);
    // The settings and add-entry windows' binding: the main window's list alone,
    // so that their RefreshNums reloads it.
    void BindList(platform::ListBox& list);

    // Set by the bind calls; null until then.
    std::string IniFile;       // <bound dir>/QVT.ini
    std::string qvtTarvixDir;  // emulator directory, as stored
    std::string qvtZipDir;     // ROM directory, as stored
    platform::ListBox* qvtList = nullptr;
    std::string qvtCsv;    // <bound dir>/QVT.CSV
    std::string GameFile;  // ROM base name of the game selected last
    platform::Label* LblName = nullptr;
    platform::Label* LblMake = nullptr;
    platform::Label* LblJanl = nullptr;
    platform::ImageControl* ImgLoad = nullptr;
    std::string qvtBMPDir;  // image directory, as stored

    // Binds the object to a directory: derives the two file paths and reads the
    // three directories from the settings file once.
    void FunkNums(const std::string& qvtExeDir);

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
