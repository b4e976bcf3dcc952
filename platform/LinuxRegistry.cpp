#include <string_view>

#include "platform/Paths.h"
#include "platform/Registry.h"

namespace platform {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

const std::vector<std::string> kSysInfoPrograms = {
    "hardinfo", "kinfocenter", "gnome-system-monitor", "mate-system-monitor", "xfce4-taskmanager",
};

std::optional<RegistryValue> LinuxRegistry::query(std::uint32_t root, const std::string& key,
                                                  const std::string& name) const {
    if (root != kHKeyLocalMachine ||
        !equalsIgnoringCase(key, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO") ||
        !equalsIgnoringCase(name, "PATH")) {
        return std::nullopt;
    }
    for (const std::string& program : kSysInfoPrograms) {
        if (std::string path = findOnPath(program); !path.empty()) {
            return RegistryValue{kRegText, std::move(path)};
        }
    }
    return std::nullopt;
}

}  // namespace platform
