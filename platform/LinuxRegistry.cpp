#include <string_view>

#include "platform/Paths.h"
#include "platform/Registry.h"
#include "text/Text.h"

namespace platform {
namespace {

// In order of preference: tools that show the system's hardware and software
// first, then system monitors.
const char* const kSysInfoPrograms[] = {
    "hardinfo", "kinfocenter", "gnome-system-monitor", "mate-system-monitor", "xfce4-taskmanager",
};

}  // namespace

std::optional<RegistryValue> LinuxRegistry::query(std::uint32_t root, const std::string& key,
                                                  const std::string& name) const {
    if (root != kHKeyLocalMachine ||
        !text::equalsAsciiFolded(key, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO") ||
        !text::equalsAsciiFolded(name, "PATH")) {
        return std::nullopt;
    }
    for (const char* program : kSysInfoPrograms) {
        if (std::string path = findOnPath(program); !path.empty()) {
            return RegistryValue{kRegText, std::move(path)};
        }
    }
    return std::nullopt;
}

}  // namespace platform
