#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CatalogueRead.h"
#include "core/GameList.h"
#include "formats/CatalogueReader.h"
#include "formats/LastGame.h"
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
        core::GameList& list;
        platform::Label& name;
        platform::Label& maker;
        platform::Label& genre;
        platform::ImageControl& image;
    };

    // The main window's object: list, the three captions and the picture. It
    // is the list's viewer while it lives.
    cQVT(const platform::Services& services, const MainControls& controls);
    // The settings and add-entry windows' object: the main window's list alone,
    // so that their RefreshNums reloads it. Their captions and picture go
    // nowhere: only the main window shows a game.
    cQVT(const platform::Services& services, core::GameList& list);
    ~cQVT();
    cQVT(const cQVT&) = delete;
    cQVT& operator=(const cQVT&) = delete;

    std::string IniFile;       // <bound dir>/QVT.ini
    std::string qvtTarvixDir;  // emulator directory, as stored
    std::string qvtZipDir;     // ROM directory, as stored
    core::GameList& qvtList;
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
    // Reads the three directories from the settings file again, in one reading
    // of it; GameFile stays. The launch and the preview read the directories
    // they use themselves; the screenshot import calls this first.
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
    // The game the list's viewer shows stays selected and shown, found in the
    // same pass over the file: the same row when its ROM name is still
    // GameFile, else the first row whose ROM name is GameFile, exactly, then
    // without regard to letter case; the row is scrolled into view. When no row
    // has it, nothing is selected and the captions, picture and GameFile are
    // cleared. Any object's refill goes through the viewer, which shows it.
    void RefreshNums();
    // The game the next RefreshNums selects and shows when no game is shown,
    // as if the user had clicked it: the row it was on (game.row) while that
    // row has its ROM name and name, else the first row with this ROM name
    // (found as above) and, where several have it, this name. For the game the
    // user selected last in an earlier run.
    void selectAtRefresh(formats::LastGame game);
    // A reading made ahead that the next refill takes when it is the reading
    // that refill would make (the start-up's); it must outlive that refill.
    void readAhead(core::CatalogueReadAhead* ahead);
    // Appends one record to the catalogue; does not touch the list. A ROM name
    // the launch would refuse (RomNameRefusal) is refused here too.
    [[nodiscard]] platform::Status AddLineNums(const std::string& AddName,
                                               const std::string& AddMake,
                                               const std::string& AddFile,
                                               const std::string& AddJanl);
    // Reloads qvtList as RefreshNums does, selecting and showing the game just
    // appended: the last row with this ROM name and name.
    void RefreshAddedNums(const std::string& AddName, const std::string& AddFile);
    // Replaces the record of the selected row, with the checks of AddLineNums,
    // when the catalogue is still the version the list shows: only that
    // record's bytes change. The list is reloaded with that row selected and
    // shown, its new ROM name and all. On a catalogue changed since the list
    // was filled nothing is written, and the list is reloaded with nothing
    // selected, as BmpLoadNums does; the failure says so.
    [[nodiscard]] platform::Status EditLineNums(const std::string& EditName,
                                                const std::string& EditMake,
                                                const std::string& EditFile,
                                                const std::string& EditJanl);
    // Removes the record of the selected row, as EditLineNums changes it; the
    // list is reloaded with the row after it selected and shown (the new last
    // row, after the last). The game's archive and picture stay.
    [[nodiscard]] platform::Status DeleteLineNums();
    // Shows the record at qvtList's selected position: captions, picture (from
    // the image directory the settings file names now), GameFile.
    // A failure is news for the user (the window shows it); nothing was shown.
    // When the catalogue changed since RefreshNums, the list is filled again
    // with nothing selected, the captions, picture and GameFile are cleared, and
    // the failure says that the list was reloaded.
    [[nodiscard]] platform::Status BmpLoadNums();
    // The game shown (its ROM name, name and row), none when no game is.
    std::optional<formats::LastGame> shownGame() const {
        if (!m_shown) return std::nullopt;
        return formats::LastGame{m_shown->record[formats::catalogue::kRom],
                                 m_shown->record[formats::catalogue::kName], m_shown->row};
    }
    // The record of the game shown, all four fields; null when no game is.
    const formats::catalogue::Record* shownRecord() const {
        return m_shown ? &m_shown->record : nullptr;
    }
    // Sets the list's horizontal scroll range, in pixels.
    static void AddScroll(platform::ListBox& scrObject, int Length);

    // Starts the emulator on GameFile with the directories and switches of the
    // settings file now, all from one reading of it, which also sets
    // qvtZipDir and qvtTarvixDir.
    [[nodiscard]] platform::Status Tarvix();
    // The same launch, with the program's first moments watched and its output
    // in `logPath` ("" for none).
    [[nodiscard]] platform::Status TarvixWatched(platform::LaunchWatch& watch,
                                                 const std::string& logPath);
    // The log of the last launch from `launcherDir` (its bytes), below `stateDir`.
    static std::string LaunchLogFile(const std::string& stateDir, std::string_view launcherDir);
    // What to tell of `program` that ended within the watch: "" when nothing
    // (it runs on, or ended with status 0). `logTail` is the end of its log;
    // `logPath` "" when the log could not be made.
    static std::string EarlyEndMessage(const std::string& program, const platform::LaunchEnd& end,
                                       std::string_view logTail, const std::string& logPath);
    // What Tarvix() would start now.
    platform::Launch TarvixCommand() const;
    // Why Tarvix() refuses a ROM name that is not empty, in its words: a NUL,
    // or a name that is not a plain file name ("/", ".", ".."); empty when it
    // takes it.
    static std::string RomNameRefusal(const std::string& rom);

private:
    // Whether the object is the list's viewer, the one that shows the game
    // selected (the main window's), or only reloads the list (the others').
    enum class Role { kViewer, kListOnly };
    cQVT(const platform::Services& services, const MainControls& controls, Role role);

    // What a launch takes from the settings file.
    struct LaunchSettings {
        std::string zipDir;
        std::string tarvixDir;
        std::vector<std::string> switches;
    };
    LaunchSettings readLaunchSettings() const;
    platform::Launch commandFor(const LaunchSettings& settings) const;
    platform::Status launchGame(platform::LaunchWatch* watch, const std::string& logPath);

    // The list's viewer, which shows what any object's refill selects.
    cQVT& viewer() { return qvtList.viewer ? *qvtList.viewer : *this; }
    // The game a refresh keeps: the one shown, else selectAtRefresh's.
    std::optional<core::KeptGame> keptGame() const;
    // Refills the list from the catalogue `csv`, as the list's viewer, selecting
    // and showing `kept`'s row (none: nothing is selected); the rows there are.
    int refill(const std::string& csv, const std::optional<core::KeptGame>& kept);
    // After a change of the catalogue's record at `row`: on success the list
    // reloaded keeping `kept` (edit) or selecting the row's successor (delete).
    platform::Status changeSelected(const formats::catalogue::Record* replacement);
    // Shows `record` (name, maker, ROM, genre), the list's row `row`, as the
    // selected game.
    void show(const formats::catalogue::Record& record, int row);
    void clearShown();

    const platform::PictureLoader& m_pictures;
    platform::ProcessStart& m_processes;
    formats::catalogue::Record m_scratch;  // fields of the record being read, reused between calls
    struct Shown {
        formats::catalogue::Record record;
        int row;
    };
    std::optional<Shown> m_shown;                  // the game shown, from a selection or a refill
    std::optional<formats::LastGame> m_atRefresh;  // selectAtRefresh's game
    // A refill is selecting the row it showed: the change it causes shows nothing new.
    bool m_refilling = false;
    core::CatalogueReadAhead* m_ahead = nullptr;  // readAhead's, until a refill takes it
};
