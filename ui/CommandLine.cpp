#include "ui/CommandLine.h"

#include <cerrno>
#include <string_view>

#include "core/AddRoms.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/UserDirs.h"
#include "text/Cp932.h"
#include "text/Text.h"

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

// A name or path as it is printed: as the system gives its bytes, whatever
// their encoding, but with each control character (a line end in a file
// name, a terminal's escape) as "?", so that each line stays one line and a
// name cannot drive the terminal. Text that is UTF-8 is read as UTF-8, and
// its C1 controls (U+0080 to U+009F; U+009B starts a terminal's command as
// ESC [ does) go too. Other text is taken as code page 932, whose bytes 0x80
// to 0x9F are parts of its characters: only its C0 and DEL bytes go, which
// are never part of a code page 932 character.
std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    if (!text::isUtf8(text)) {
        for (const char c : text) {
            out += static_cast<unsigned char>(c) < 0x20 || c == '\x7F' ? '?' : c;
        }
        return out;
    }
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        char32_t cp = 0;
        std::size_t length = 1;
        if (!text::nextCodePoint(text, i, cp, length)) ++i;  // not reached: the text is UTF-8
        const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
        if (control) {
            out += '?';
        } else {
            out += text.substr(at, i - at);
        }
    }
    return out;
}

// What an option prints, and whether all of it reached standard output: a
// full disk or a closed pipe is told, as the system's own programs tell it.
class Output {
public:
    explicit Output(std::ostream& out) : m_out(out) {}

    // Writes `text` as it is.
    void write(std::string_view text) {
        errno = 0;
        m_out << text;
        check();
    }
    // Writes one line; the names and paths in it were made printable.
    void line(const std::string& text) { write(text + '\n'); }
    // Flushes what is left: whether all of it was written.
    bool finish() {
        errno = 0;
        m_out.flush();
        check();
        return !m_failed;
    }
    // The words of the error: the system's, when it gave them.
    std::string error() const {
        return m_error != 0 ? "write error: " + platform::files::systemText(m_error)
                            : std::string("write error");
    }

private:
    void check() {
        if (m_failed || m_out) return;
        m_failed = true;
        m_error = errno;  // set by the write that failed, where the stream writes to a file
    }

    std::ostream& m_out;
    bool m_failed = false;
    int m_error = 0;
};

// For --help and --version: 0, or 1 with the reason when the output could not
// be written.
int finished(Output& out, std::ostream& err) {
    if (out.finish()) return 0;
    err << "tarvixlauncher: " << out.error() << '\n';
    return 1;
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

int addRoms(const std::string& dir, std::ostream& stream, std::ostream& err) {
    Output out(stream);
    // Told on standard error: the reason, and the output lost when it was.
    const auto cannot = [&](const std::string& reason) {
        const bool written = out.finish();
        err << "tarvixlauncher: --add-roms: " << printable(reason) << '\n';
        if (!written) err << "tarvixlauncher: " << out.error() << '\n';
        return 1;
    };
    const std::string launcherDir = absoluteDir(dir);
    out.line("Launcher directory: " + printable(launcherDir));
    // Without it the catalogue's names would read as "・" and match nothing.
    if (const std::string missing = text::cp932::available(); !missing.empty()) {
        return cannot(missing);
    }
    const platform::Result<core::RomsAdded> result = core::addRomsFromFolder(launcherDir);
    if (!result.ok()) return cannot(result.status().error());
    out.line("ROM folder: " + printable(result->romDir));
    for (const std::string& name : result->added) out.line("added: " + printable(name));
    for (const core::SkippedArchive& s : result->skipped) {
        const std::string reason = s.reason.empty() ? "no name before \".zip\"" : s.reason;
        out.line("skipped: " + printable(s.file) + ": " + printable(reason));
    }
    const std::string summary = std::to_string(result->added.size()) + " added, " +
                                std::to_string(result->alreadyListed) + " already listed, " +
                                std::to_string(result->skipped.size()) + " skipped";
    out.line(summary);
    if (out.finish()) return 0;
    // The catalogue is as the report would have said: only the report is lost.
    err << "tarvixlauncher: --add-roms: " << out.error() << " (the work is done: " << summary
        << ")\n";
    return 3;
}

}  // namespace

std::string launcherVersion() { return TARVIX_VERSION; }

std::optional<int> runCommandLine(const std::vector<std::string>& args, std::ostream& out,
                                  std::ostream& err) {
    if (args.empty()) return std::nullopt;
    const std::string& option = args.front();
    if (option == "--help") {
        Output help(out);
        help.write(kUsage);
        return finished(help, err);
    }
    if (option == "--version") {
        Output version(out);
        version.line("TarvixLauncher " + launcherVersion());
        return finished(version, err);
    }
    // Works on the files alone, with no window, so it needs no display.
    if (option == "--add-roms") {
        if (args.size() > 2) return usageError("unexpected argument", args[2], err);
        const std::string dir = args.size() == 2 ? args[1] : std::string();
        // A directory whose name starts with "-" is given as "./-name".
        if (dir.size() > 1 && dir[0] == '-') return usageError("unknown option", dir, err);
        // A script's "$DIR" left empty: no directory at all, not the current one.
        if (args.size() == 2 && dir.empty()) {
            err << "tarvixlauncher: --add-roms: the directory name is empty: leave DIR out, or "
                   "give \".\", for the current directory\n";
            return 1;
        }
        return addRoms(dir, out, err);
    }
    if (option.size() > 1 && option[0] == '-') return usageError("unknown option", option, err);
    return usageError("unexpected argument", option, err);
}

}  // namespace ui
