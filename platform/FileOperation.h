#pragma once

#include <string>

#include "platform/Dialogs.h"
#include "platform/Status.h"

namespace platform {

enum class FileOpKind {
    kRename,  // `to` is the new path
    kMove,    // `to` is a directory (existing, or written with a final "/") or the new path
    kCopy,    // like Move, and the source stays; a symbolic link's file is copied
    kDelete,  // `to` is not used; a symbolic link itself goes, not the file it leads to
};

struct [[nodiscard]] FileOpResult {
    Status status;          // ok when done; else what failed and where the file is now
    std::string path;       // where the file is now: the target when done (empty after a
                            // delete), else the source
    bool declined = false;  // the user chose not to replace an existing file
};

// Renames, moves, copies and deletes one file the way the desktop's file operation does:
// asks before it replaces an existing file, moves across file systems by copy,
// flush and delete, and reports failure. Whatever happens, the source file is
// never lost: it is in its old place or complete in the new one.
class FileOperation {
public:
    virtual ~FileOperation() = default;
    virtual FileOpResult run(FileOpKind kind, const std::string& from, const std::string& to) = 0;
};

// The POSIX file operation. Names are matched as Windows matches them: the source
// and an existing target are found without regard to letter case, and a target
// found that way is replaced under its name on disk. Only regular files (or
// links to them) are handled; a delete also takes a link that leads nowhere.
class PosixFileOperation final : public FileOperation {
public:
    // The question before a replace goes to `messages`.
    explicit PosixFileOperation(MsgBox& messages) : m_messages(messages) {}
    FileOpResult run(FileOpKind kind, const std::string& from, const std::string& to) override;

private:
    MsgBox& m_messages;
};

// Whether `path` itself is a symbolic link, wherever (if anywhere) it leads.
bool isSymbolicLink(const std::string& path);

}  // namespace platform
