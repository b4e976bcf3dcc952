#include "core/modApi.h"

#include "platform/Paths.h"

namespace modApi {

std::string FileNameOfPath(const std::string& path) {
    const auto slash = path.rfind(platform::kPathSeparator);
    if (slash == std::string::npos) return path;
    return path.substr(slash + 1);
}

}  // namespace modApi
