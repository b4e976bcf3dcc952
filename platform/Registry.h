#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Root keys and value types, as the Windows registry numbers them.
inline constexpr std::uint32_t kHKeyLocalMachine = 0x80000002;
inline constexpr std::uint32_t kRegText = 1;    // text, possibly NUL-terminated
inline constexpr std::uint32_t kRegNumber = 4;  // 32-bit number, 4 bytes, low byte first

struct RegistryValue {
    std::uint32_t type = kRegText;
    std::string data;  // the value's bytes (text as UTF-8)
};

// Read-only access to the system's registry of settings.
class Registry {
public:
    virtual ~Registry() = default;
    // The value `name` of `key` below `root`; nothing when the key or the value
    // does not exist. Key and value names match without regard to letter case.
    virtual std::optional<RegistryValue> query(std::uint32_t root, const std::string& key,
                                               const std::string& name) const = 0;
};

// Linux has no registry. This one knows a single value, where the version window
// looks for the system-information tool: the first system-information tool found
// on PATH, as its full path. Everything else does not exist.
class LinuxRegistry final : public Registry {
public:
    std::optional<RegistryValue> query(std::uint32_t root, const std::string& key,
                                       const std::string& name) const override;
};

}  // namespace platform
