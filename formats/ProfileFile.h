#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Status.h"

// Settings (profile) files, read and written the way the Windows profile
// functions do, so one file serves both systems. Names and values are UTF-8 in
// memory and code page 932 on disk.
namespace formats {

// The value of `key` in `section`, whole. Names match without regard to letter
// case (ASCII and full-width Latin letters) and without the blanks around them.
// A missing file, section or key, or a file that cannot be read, gives the
// empty text.
std::string readProfileString(std::string_view section, std::string_view key,
                              const std::string& path);

// The values of `keys` in `section`, in their order, from one reading of the
// file: what readProfileString gives for each, as the file was at one moment.
std::vector<std::string> readProfileStrings(std::string_view section,
                                            const std::vector<std::string_view>& keys,
                                            const std::string& path);

// Sets `key` in `section` to `value`, creating the file, section or key as
// needed; only the key's line changes. A value that reading would alter (blanks
// at its edges, a pair of quotes around it) is stored in quotes, so it reads
// back exactly. Text that code page 932 cannot hold or that would break the
// line structure (line ends, "]" in the section, "=" in the key) is refused, as
// is text whose code page 932 bytes would make the file read as UTF-8. The
// file, or the target of a symbolic link, is replaced atomically; on failure it
// is left as it was and the message says why.
platform::Status writeProfileString(std::string_view section, std::string_view key,
                                    std::string_view value, const std::string& path);

struct ProfileEntry {
    std::string key;
    std::string value;
};

// Sets several keys of `section` at once: the file ends as the writes one
// after another would leave it, but is read and written once, and either every
// key is written or none is. When a key or value is refused for its text,
// `refused` (if given) says which entry.
platform::Status writeProfileStrings(std::string_view section,
                                     const std::vector<ProfileEntry>& entries,
                                     const std::string& path, std::size_t* refused = nullptr);

}  // namespace formats
