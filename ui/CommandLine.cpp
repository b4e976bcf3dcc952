#include "ui/CommandLine.h"

#include "core/AddRoms.h"
#include "platform/Paths.h"
#include "platform/UserDirs.h"
#include "text/Cp932.h"

namespace ui {

namespace {

constexpr const char* kUsage =
    "Usage: tarvixlauncher [OPTION]\n"
    "A launcher for the Tarvix emulator. Without an option it opens its window on\n"
    "the catalogue QVT.CSV and the settings QVT.ini of the current directory.\n"
    "\n"
    "  --add-roms [DIR]  add a game to the catalogue of DIR (the directory with\n"
    "                    QVT.ini; the current directory when left out) for each\n"
    "                    ZIP archive in the ROM folder of its settings that the\n"
    "                    catalogue does not name yet, then exit\n"
    "  --help            print this help and exit\n"
    "  --version         print the version and exit\n"
    "\n"
    "See tarvixlauncher(1).\n";

int usageError(const std::string& what, const std::string& arg, std::ostream& err) {
    err << "tarvixlauncher: " << what << " '" << arg << "'\n" << kUsage;
    return 2;
}

// One line of output: names and paths go out as the system gives their bytes,
// whatever their encoding, but a control character (a line end in a file name,
// a terminal's escape) is shown as "?", so each line stays one line and a name
// cannot drive the terminal.
std::ostream& line(std::ostream& out, std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = '?';
    }
    return out << text << '\n';
}

// The directory as the messages name it: absolute, so that a user who left it
// out or gave it relative sees which one was used.
std::string absoluteDir(const std::string& dir) {
    if (dir.starts_with(platform::kPathSeparator)) return dir;
    std::string current = platform::currentDirBytes();
    if (current.empty()) return dir.empty() ? std::string(".") : dir;
    if (dir.empty() || dir == ".") return current;
    return platform::joinPath(current, dir);
}

int addRoms(const std::string& dir, std::ostream& out, std::ostream& err) {
    const std::string launcherDir = absoluteDir(dir);
    line(out, "Launcher directory: " + launcherDir);
    // Without it the catalogue's names would read as "・" and match nothing.
    if (const std::string missing = text::cp932::available(); !missing.empty()) {
        out.flush();
        line(err, "tarvixlauncher: --add-roms: " + missing);
        return 1;
    }
    const platform::Result<core::RomsAdded> result = core::addRomsFromFolder(launcherDir);
    if (!result.ok()) {
        out.flush();
        line(err, "tarvixlauncher: --add-roms: " + result.status().error());
        return 1;
    }
    line(out, "ROM folder: " + result->romDir);
    for (const std::string& name : result->added) line(out, "added: " + name);
    for (const core::SkippedArchive& s : result->skipped) {
        line(out, "skipped: " + s.file + ": " + s.reason);
    }
    line(out, std::to_string(result->added.size()) + " added, " +
                  std::to_string(result->alreadyListed) + " already listed, " +
                  std::to_string(result->skipped.size()) + " skipped");
    return 0;
}

}  // namespace

std::string launcherVersion() { return TARVIX_VERSION; }

std::optional<int> runCommandLine(const std::vector<std::string>& args, std::ostream& out,
                                  std::ostream& err) {
    if (args.empty()) return std::nullopt;
    const std::string& option = args.front();
    if (option == "--help") {
        out << kUsage;
        return 0;
    }
    if (option == "--version") {
        out << "TarvixLauncher " << launcherVersion() << '\n';
        return 0;
    }
    // Works on the files alone, with no window, so it needs no display.
    if (option == "--add-roms") {
        if (args.size() > 2) return usageError("unexpected argument", args[2], err);
        const std::string dir = args.size() == 2 ? args[1] : std::string();
        // A directory whose name starts with "-" is given as "./-name".
        if (dir.size() > 1 && dir[0] == '-') return usageError("unknown option", dir, err);
        return addRoms(dir, out, err);
    }
    if (option.size() > 1 && option[0] == '-') return usageError("unknown option", option, err);
    return usageError("unexpected argument", option, err);
}

}  // namespace ui
