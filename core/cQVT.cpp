#include "core/cQVT.h"

#include <string.h>

#include <cstddef>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/QvtIni.h"
#include "core/cGetFileExist.h"
#include "formats/ProfileFile.h"
#include "platform/Paths.h"
#include "text/Cp932.h"
#include "text/Text.h"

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

platform::Status cQVT::Tarvix() { return launchGame(nullptr, {}); }

platform::Status cQVT::TarvixWatched(platform::LaunchWatch& watch, const std::string& logPath) {
    return launchGame(&watch, logPath);
}

std::string cQVT::LaunchLogFile(const std::string& stateDir, std::string_view launcherDir) {
    // Named as the directory's last-game file is, in a directory of its own.
    return stateDir + "/launch-log/" +
           platform::baseName(formats::lastGameFile(stateDir, launcherDir)) + ".log";
}

namespace {

// How many of the last lines a message shows, and how wide each may be.
constexpr std::size_t kShownLines = 6;
constexpr std::size_t kShownWidth = 100;  // code points
constexpr std::size_t kTailBytes = 8192;

// One line of the program's output as the message shows it: UTF-8 as it is,
// anything else read as code page 932 (what Windows programs under Wine
// write), cut to a readable width.
std::string shownLine(std::string_view bytes) {
    std::string utf8 = text::isUtf8(bytes) ? std::string(bytes) : text::cp932::decode(bytes);
    std::string out;
    std::size_t i = 0;
    std::size_t count = 0;
    char32_t cp = 0;
    std::size_t length = 0;
    while (i < utf8.size() && text::nextCodePoint(utf8, i, cp, length)) {
        if (count == kShownWidth) {
            out += "…";
            break;
        }
        if (cp == U'\t') cp = U' ';
        if (cp >= 0x20 && cp != 0x7F) text::appendUtf8(out, cp);
        ++count;
    }
    return out;
}

std::vector<std::string> lastLines(std::string_view tail) {
    std::vector<std::string> lines;
    // A tail cut from a longer log starts inside a line: that part is left out.
    const bool cut = tail.size() >= kTailBytes;
    std::size_t end = tail.size();
    while (end > 0 && lines.size() < kShownLines) {
        while (end > 0 && (tail[end - 1] == '\n' || tail[end - 1] == '\r')) --end;
        if (end == 0) break;
        const std::size_t nl = tail.find_last_of("\n\r", end - 1);
        const std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
        if (start == 0 && cut) break;
        std::string line = shownLine(tail.substr(start, end - start));
        if (!line.empty()) lines.insert(lines.begin(), std::move(line));
        end = start;
    }
    return lines;
}

}  // namespace

std::string cQVT::EarlyEndMessage(const std::string& program, const platform::LaunchEnd& end,
                                  std::string_view logTail, const std::string& logPath) {
    using Kind = platform::LaunchEnd::Kind;
    if (end.kind == Kind::kRunning) return {};
    if (end.kind == Kind::kExited && end.value == 0) return {};
    std::string message = platform::quoted(program) + "は起動の直後に終了しました（";
    if (end.kind == Kind::kExited) {
        message += "終了コード " + std::to_string(end.value);
    } else {
        const char* abbrev = sigabbrev_np(end.value);
        message += "シグナル " + (abbrev ? "SIG" + std::string(abbrev) : std::to_string(end.value));
        if (const char* words = sigdescr_np(end.value)) message += ": " + std::string(words);
    }
    message += "）。";
    if (logPath.empty()) {
        message += "\n\n出力の記録ファイルを作れなかったため、出力は表示できません。";
        return message;
    }
    const std::string tail(logTail.size() > kTailBytes ? logTail.substr(logTail.size() - kTailBytes)
                                                       : logTail);
    const std::vector<std::string> lines = lastLines(tail);
    if (lines.empty()) {
        message += "\n\n何も出力していません。";
    } else {
        message += "\n\n出力の最後の行:";
        for (const std::string& line : lines) message += "\n" + line;
    }
    message += "\n\n出力の記録: " + logPath;
    return message;
}

platform::Status cQVT::launchGame(platform::LaunchWatch* watch, const std::string& logPath) {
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
    platform::Launch launch = commandFor(settings);
    if (!watch) return m_processes.start(launch);
    launch.logPath = logPath;
    return m_processes.startWatched(launch, *watch);
}
