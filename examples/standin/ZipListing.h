#pragma once

#include <optional>
#include <string>
#include <vector>

namespace standin {

// The names of the entries of the ZIP archive at `path`, from its central
// directory; nothing when the file cannot be read or is no ZIP archive.
std::optional<std::vector<std::string>> zipEntryNames(const std::string& path);

}  // namespace standin
