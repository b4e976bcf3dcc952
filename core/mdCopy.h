#pragma once

#include <string>

#include "platform/FileOperation.h"

// Copying and moving one file through the platform's file operation.
namespace mdCopy {

// Moves `source` when `flag` is not 0, copies it when it is 0. `target` is a
// directory (existing, or written with a final separator) or the new path. An
// existing file there is replaced only when the user says so.
platform::FileOpResult ShellCopyMove(platform::FileOperation& fileOps, const std::string& source,
                                     const std::string& target, int flag);

}  // namespace mdCopy
