#pragma once

#include <string>

namespace modApi {

// The part of a path after its last separator: "" for "" and for a path that
// ends with the separator, the text itself when it has none.
std::string FileNameOfPath(const std::string& path);

}  // namespace modApi
