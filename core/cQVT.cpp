#include "core/cQVT.h"

#include <memory>
#include <utility>

#include "core/cGetFileExist.h"
#include "formats/ProfileFile.h"
#include "platform/Paths.h"

namespace {

constexpr const char* kSection = "Tarvix";

// The launch switches in the order they are passed, and the value that turns
// each on. Analyse works the other way round: its switch turns the emulator's
// code analysis off.
struct Switch {
    const char* key;
    const char* onWhen;
    const char* argument;
};
constexpr Switch kSwitches[] = {
    {"VSync", "On", "-v"},
    {"VGA", "On", "-vga"},
    {"Joy", "On", "-j"},
    {"ModeX", "On", "-modex"},
    {"Analyse", "Off", "-noanalyse"},
};

// Where the captions and the picture of a window without them go: nowhere.
class Unshown final : public platform::Label, public platform::ImageControl {
public:
    void setCaption(const std::string&) override {}
    void setPicture(std::shared_ptr<const platform::Picture>) override {}
};

Unshown& unshown() {
    static Unshown nowhere;  // holds nothing, so one serves every object
    return nowhere;
}

}  // namespace

cQVT::cQVT(const platform::Services& services, const MainControls& controls)
    : qvtList(controls.list),
      LblName(controls.name),
      LblMake(controls.maker),
      LblJanl(controls.genre),
      ImgLoad(controls.image),
      m_pictures(services.pictures),
      m_processes(services.processes) {}

cQVT::cQVT(const platform::Services& services, GameList& list)
    : cQVT(services, {list, unshown(), unshown(), unshown(), unshown()}) {}

void cQVT::FunkNums(const std::string& qvtExeDir) {
    IniFile = platform::joinPath(qvtExeDir, "QVT.ini");
    qvtCsv = platform::joinPath(qvtExeDir, "QVT.CSV");
    // Binding starts with no game selected.
    GameFile.clear();
    m_gameSelected = false;
    ReadDirectories();
}

void cQVT::ReadDirectories() {
    qvtBMPDir = Y_GetINIValue(kSection, "BMPDirectry", IniFile);
    qvtZipDir = Y_GetINIValue(kSection, "RomDirectry", IniFile);
    qvtTarvixDir = Y_GetINIValue(kSection, "TarvixDirectry", IniFile);
}

std::string cQVT::Y_GetINIValue(const std::string& SecionName, const std::string& KeyName,
                                const std::string& iniFile) {
    return BufEdit(formats::readProfileString(SecionName, KeyName, iniFile));
}

std::string cQVT::BufEdit(const std::string& text) { return text.substr(0, text.find('\0')); }

platform::Status cQVT::Y_SetINIValue(const std::string& SecionName, const std::string& KeyName,
                                     const std::string& DataValue, const std::string& iniFile) {
    return formats::writeProfileString(SecionName, KeyName, DataValue, iniFile);
}

platform::Status cQVT::Y_SetINIValues(const std::string& SecionName,
                                      const std::vector<formats::ProfileEntry>& entries,
                                      const std::string& iniFile, std::size_t* refused) {
    return formats::writeProfileStrings(SecionName, entries, iniFile, refused);
}

platform::Launch cQVT::TarvixCommand() const {
    platform::Launch launch;
    launch.program = "Tarvix.exe";
    launch.programDir = qvtTarvixDir;
    launch.pathArgs = 1;  // the ROM path

    std::string archive = platform::joinPath(qvtZipDir, GameFile + ".zip");
    // The probe gives back the archive's name as it is on disk; without the
    // archive the emulator gets the bare path and decides what to make of it.
    if (!cGetFileExist().GetFileExistence(archive))
        archive = platform::joinPath(qvtZipDir, GameFile);
    // A relative path that starts with "-" would reach the emulator as a switch.
    if (archive.starts_with('-')) archive.insert(0, "./");
    launch.args.push_back(std::move(archive));
    // Read at every launch: the settings window may have changed them.
    for (const Switch& s : kSwitches) {
        if (Y_GetINIValue(kSection, s.key, IniFile) == s.onWhen)
            launch.args.emplace_back(s.argument);
    }
    return launch;
}

platform::Status cQVT::Tarvix() {
    if (GameFile.empty()) {
        return platform::Status::failure(
            m_gameSelected ? "選択されたゲームにはファイル名が登録されていません。"
                           : "ゲームが選択されてません。");
    }
    // A NUL would cut the name short at the system call and start another game.
    if (GameFile.find('\0') != std::string::npos) {
        return platform::Status::failure(
            "ファイル名にヌル文字が含まれているため、起動できません。");
    }
    // The base name comes from the catalogue file; it names an archive in the ROM
    // directory and must not lead the emulator somewhere else.
    if (!platform::isPlainFileName(GameFile)) {
        return platform::Status::failure("ファイル名「" + GameFile +
                                         "」にフォルダの区切り「/」や「..」は使えません。");
    }
    return m_processes.start(TarvixCommand());
}
