#pragma once

#include <cstdint>
#include <string>

#include "platform/Registry.h"
#include "platform/Services.h"

// Finding and starting the system's information tool, for the version window.
namespace core::sysinfo {

// Reads the value SubKeyRef of KeyName below KeyRoot into KeyVal; false (and
// KeyVal empty) when the key or value is missing. A text is cut at its first
// NUL; a 32-bit number becomes "&h" and the hexadecimal digits of its bytes,
// last byte first; other types give the empty text.
bool GetKeyValue(const platform::Registry& registry, std::uint32_t KeyRoot,
                 const std::string& KeyName, const std::string& SubKeyRef, std::string& KeyVal);

// Starts the tool the registry names (no shell), without waiting for it; when
// there is none, or it cannot be started, says so through services.messages.
void StartSysInfo(const platform::Services& services);

}  // namespace core::sysinfo
