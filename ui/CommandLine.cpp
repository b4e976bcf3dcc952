#include "ui/CommandLine.h"

namespace {

constexpr const char* kUsage =
    "Usage: tarvixlauncher [OPTION]\n"
    "A launcher for the Tarvix emulator. Without an option it opens its window on\n"
    "the catalogue QVT.CSV and the settings QVT.ini of the current directory.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "See tarvixlauncher(1).\n";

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
    // --add-roms [DIR] belongs here: it works on the files alone, with no window.
    if (option.size() > 1 && option[0] == '-') {
        err << "tarvixlauncher: unknown option '" << option << "'\n";
    } else {
        err << "tarvixlauncher: unexpected argument '" << option << "'\n";
    }
    err << kUsage;
    return 2;
}
