#pragma once

#include <string>
#include <string_view>

#include "platform/Status.h"

// Settings (profile) files, read and written the way the Windows profile
// functions do, so one file serves both systems. Names and values are UTF-8 in
// memory and code page 932 on disk.
namespace platform {

// The value of `key` in `section`, whole. A missing file, section or key, or a
// file that cannot be read, gives the empty text.
std::string readProfileString(std::string_view section, std::string_view key,
                              const std::string& path);

// Sets `key` in `section` to `value`, creating the file, section or key as
// needed. The file is replaced atomically; on failure it is left as it was and
// the message says why.
Status writeProfileString(std::string_view section, std::string_view key,
                          std::string_view value, const std::string& path);

}  // namespace platform
