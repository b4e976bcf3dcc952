#include "core/mdCopy.h"

namespace mdCopy {

platform::FileOpResult ShellCopyMove(platform::FileOperation& fileOps, const std::string& source,
                                     const std::string& target, int flag) {
    return fileOps.run(flag != 0 ? platform::FileOpKind::Move : platform::FileOpKind::Copy, source,
                       target);
}

}  // namespace mdCopy
