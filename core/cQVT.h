#pragma once

#include <string>

#include "core/Catalogue.h"
#include "platform/Controls.h"
#include "platform/ProcessStart.h"
#include "platform/Status.h"

// The launcher's core object. Every window that touches the catalogue or the
// settings makes its own and binds it with FunkNums; instances share state only
// through the two files.
//
// Calling order: create; set the controls the owner needs; FunkNums; then any
// catalogue or launch method.
class cQVT {
public:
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

    // Services the owner may set. Without a picture loader no picture is shown;
    // without a process start the POSIX one is used.
    const platform::PictureLoader* Pictures = nullptr;
    platform::ProcessStart* Processes = nullptr;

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

    // Reloads qvtList from the catalogue. List position n is the n-th record.
    void RefreshNums();
    // Appends one record to the catalogue; does not touch the list.
    [[nodiscard]] platform::Status AddLineNums(const std::string& AddName,
                                               const std::string& AddMake,
                                               const std::string& AddFile,
                                               const std::string& AddJanl);
    // Shows the record at qvtList's selected position: captions, picture, GameFile.
    void BmpLoadNums();
    // Sets the list's horizontal scroll range, in pixels.
    static void AddScroll(platform::ListBox& scrObject, int Length);

    // Starts the emulator on GameFile with the switches in the settings file now.
    [[nodiscard]] platform::Status Tarvix();
    // What Tarvix() would start now.
    platform::Launch TarvixCommand() const;

private:
    catalogue::Record m_scratch;  // fields of the record being read, reused between calls
};
