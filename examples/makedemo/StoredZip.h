#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace demo {

// A ZIP archive of the given files (name, content), stored without compression,
// every entry dated 1998-12-22 12:00, so the same files make the same bytes.
// Names are ASCII.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace demo
