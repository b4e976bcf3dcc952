#pragma once

#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace platform::qt {

// The file list a drop carries: the local paths of its text/uri-list, in the
// order given (see parseUriList); nullopt for anything else (text, web
// addresses, no uri-list).
std::optional<std::vector<std::string>> droppedFiles(const QMimeData& data);

}  // namespace platform::qt
