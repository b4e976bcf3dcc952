#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ui {

// The launcher's options, read before anything of Qt starts, so that they work
// without a display. `args` is the command line without the program's name.
// nullopt: no option, the window opens; otherwise the option has been carried
// out (or refused) and the program ends with the status returned: 0 for
// --help, --version and an --add-roms that did its work (archives it skipped
// included), all of it printed on `out`; 1 for an --add-roms that could not
// (the reason on `err`, nothing written; an empty DIR among them), and for a
// --help or --version whose output could not be written (the error on
// `err`); 2 for a command line it does not know, with the usage on `err`; 3
// for an --add-roms that did its work but could not write all of its report.
[[nodiscard]] std::optional<int> runCommandLine(const std::vector<std::string>& args,
                                                std::ostream& out, std::ostream& err);

// The version, as --version and the version window give it: CMake's project
// version, the one place it is set.
std::string launcherVersion();

}  // namespace ui
