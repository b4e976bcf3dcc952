#include "core/cQVT.h"

#include <iterator>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/QvtIni.h"
#include "core/cGetFileExist.h"
#include "formats/ProfileFile.h"
#include "platform/Paths.h"

namespace {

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

cQVT::cQVT(const platform::Services& services, const MainControls& controls, Role role)
    : qvtList(controls.list),
      LblName(controls.name),
      LblMake(controls.maker),
      LblJanl(controls.genre),
      ImgLoad(controls.image),
      m_pictures(services.pictures),
      m_processes(services.processes) {
    // Only the main window's object has captions and a picture to show a game in.
    if (role == Role::kViewer) qvtList.viewer = this;
}

cQVT::cQVT(const platform::Services& services, const MainControls& controls)
    : cQVT(services, controls, Role::kViewer) {}

cQVT::cQVT(const platform::Services& services, core::GameList& list)
    : cQVT(services, {list, unshown(), unshown(), unshown(), unshown()}, Role::kListOnly) {}

cQVT::~cQVT() {
    if (qvtList.viewer == this) qvtList.viewer = nullptr;
}

void cQVT::FunkNums(const std::string& qvtExeDir) {
    IniFile = platform::joinPath(qvtExeDir, core::ini::kFileName);
    qvtCsv = platform::joinPath(qvtExeDir, "QVT.CSV");
    // Binding starts with no game selected.
    GameFile.clear();
    m_shown.reset();
    ReadDirectories();
}

void cQVT::ReadDirectories() {
    const std::vector<std::string> dirs = formats::readProfileStrings(
        core::ini::kSection, {core::ini::kBmpDir, core::ini::kRomDir, core::ini::kTarvixDir},
        IniFile);
    qvtBMPDir = BufEdit(dirs[0]);
    qvtZipDir = BufEdit(dirs[1]);
    qvtTarvixDir = BufEdit(dirs[2]);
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

cQVT::LaunchSettings cQVT::readLaunchSettings() const {
    // One reading for the whole launch: another launcher or an editor may
    // change the file at any time, and the ROM directory of one version with
    // the switches of another would start a mix of both.
    using core::ini::kSwitches;
    std::vector<std::string_view> keys = {core::ini::kRomDir, core::ini::kTarvixDir};
    for (const core::ini::Switch& s : kSwitches) keys.emplace_back(s.key);
    const std::vector<std::string> values =
        formats::readProfileStrings(core::ini::kSection, keys, IniFile);
    LaunchSettings settings{BufEdit(values[0]), BufEdit(values[1]), {}};
    for (std::size_t i = 0; i < std::size(kSwitches); ++i) {
        if (BufEdit(values[2 + i]) == kSwitches[i].onWhen)
            settings.switches.emplace_back(kSwitches[i].argument);
    }
    return settings;
}

platform::Launch cQVT::commandFor(const LaunchSettings& settings) const {
    platform::Launch launch;
    launch.program = "Tarvix.exe";
    launch.programDir = settings.tarvixDir;
    launch.pathArgs = 1;  // the ROM path

    std::string archive = platform::joinPath(settings.zipDir, GameFile + ".zip");
    // The probe gives back the archive's name as it is on disk; without the
    // archive the emulator gets the bare path and decides what to make of it.
    if (!cGetFileExist().GetFileExistence(archive))
        archive = platform::joinPath(settings.zipDir, GameFile);
    // A relative path that starts with "-" would reach the emulator as a switch.
    if (archive.starts_with('-')) archive.insert(0, "./");
    launch.args.push_back(std::move(archive));
    launch.args.insert(launch.args.end(), settings.switches.begin(), settings.switches.end());
    return launch;
}

platform::Launch cQVT::TarvixCommand() const { return commandFor(readLaunchSettings()); }

std::string cQVT::RomNameRefusal(const std::string& rom) {
    // A NUL would cut the name short at the system call and start another game.
    if (rom.find('\0') != std::string::npos) {
        return "ファイル名にヌル文字が含まれているため、起動できません。";
    }
    // The base name comes from the catalogue file; it names an archive in the ROM
    // directory and must not lead the emulator somewhere else.
    if (!platform::isPlainFileName(rom)) {
        return "ファイル名「" + rom + "」にフォルダの区切り「/」や「..」は使えません。";
    }
    return {};
}

platform::Status cQVT::Tarvix() {
    if (GameFile.empty()) {
        return platform::Status::failure(
            m_shown ? "選択されたゲームにはファイル名が登録されていません。"
                    : "ゲームが選択されてません。");
    }
    if (std::string refusal = RomNameRefusal(GameFile); !refusal.empty()) {
        return platform::Status::failure(std::move(refusal));
    }
    const LaunchSettings settings = readLaunchSettings();
    qvtZipDir = settings.zipDir;
    qvtTarvixDir = settings.tarvixDir;
    return m_processes.start(commandFor(settings));
}
