/*
 * Turns a copy-or-move flag into one request to the file operation passed in and returns its
 * result unchanged.
 */
#include "core/mdCopy.h"

namespace mdCopy {

platform::FileOpResult ShellCopyMove(platform::FileOperation& fileOps, const std::string& source,
                                     const std::string& target, int flag) {
    return fileOps.run(flag != 0 ? platform::FileOpKind::kMove : platform::FileOpKind::kCopy,
                       source, target);
}

}  // namespace mdCopy
