/*
 * Forwards file-name extraction to the platform's path helper, adding no checks.
 */
#include "core/modApi.h"

#include "platform/Paths.h"

namespace modApi {

std::string FileNameOfPath(const std::string& path) { return platform::baseName(path); }

}  // namespace modApi
