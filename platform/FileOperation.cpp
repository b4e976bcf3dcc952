#include "platform/FileOperation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Paths.h"

namespace platform {
namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when both paths name one directory entry (not two links to one file).
bool sameEntry(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0) return false;
    if (!sameFile(sa, sb)) return false;
    if (sa.st_nlink <= 1) return true;
    struct stat da {};
    struct stat db {};
    return baseName(a) == baseName(b) && ::stat(parentDir(a).c_str(), &da) == 0 &&
           ::stat(parentDir(b).c_str(), &db) == 0 && sameFile(da, db);
}

// rename(2) that replaces an existing `to` only when told to, so a file that
// appears after the question is never replaced unasked.
int renameFile(const std::string& from, const std::string& to, bool replace) {
    if (replace) return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without RENAME_NOREPLACE: check, then rename.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int copyData(int in, int out) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (const int err = files::writeAll(out, {buffer.data(), static_cast<std::size_t>(n)}))
            return err;
    }
}

// Copies `source` into a temporary file beside `target` (data, permission bits,
// times and, for root, the owner), flushes it and renames it over `target`: the
// target is the old file or the complete copy, never a part.
int copyFile(const std::string& source, const std::string& target, bool replace) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return errno;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISREG(st.st_mode) ? errno : files::kNotRegularFile;
        ::close(in);
        return err;
    }
    std::string temp = dirPrefix(target) + "." + baseName(target).substr(0, 64) + ".XXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return err;
    }
    int err = copyData(in, out);
    ::close(in);
    if (err == 0 && ::fchmod(out, st.st_mode & 07777) != 0) err = errno;
    // Keeps the owner when root moves someone's file; others cannot give a file away.
    if (err == 0 && ::geteuid() == 0 && ::fchown(out, st.st_uid, st.st_gid) != 0) err = errno;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (err == 0 && ::futimens(out, times) != 0) err = errno;
    if (err == 0 && ::fsync(out) != 0) err = errno;
    if (::close(out) != 0 && err == 0) err = errno;
    if (err == 0) err = renameFile(temp, target, replace);
    if (err != 0) {
        ::unlink(temp.c_str());
        return err;
    }
    // The new name is durable only once its directory is on disk too; the source
    // goes only after that.
    const int dirFd = ::open(parentDir(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        if (::fsync(dirFd) != 0 && errno != EINVAL) err = errno;
        ::close(dirFd);
    }
    return err;
}

std::string cannotText(FileOpKind kind, const std::string& source, const std::string& target) {
    switch (kind) {
        case FileOpKind::kRename:
            return quoted(source) + "の名前を" + quoted(target) + "に変更できません";
        case FileOpKind::kMove:
            return quoted(source) + "を" + quoted(target) + "に移動できません";
        case FileOpKind::kCopy:
            return quoted(source) + "を" + quoted(target) + "にコピーできません";
        case FileOpKind::kDelete:
            return quoted(source) + "を削除できません";
    }
    return {};
}

}  // namespace

FileOpResult PosixFileOperation::run(FileOpKind kind, const std::string& from,
                                     const std::string& to) {
    std::string source = from;
    // Every failure leaves the source where it was, and says so.
    const auto failed = [&](const std::string& what) {
        return FileOpResult{Status::failure(what + "ファイルは" + quoted(source) + "にあります。"),
                            source, false};
    };
    const auto cannot = [&](const std::string& target, int err) {
        return failed(cannotText(kind, source, target) + ": " + files::errorText(err) + "。");
    };

    const std::optional<std::string> found = resolveCase(from);
    if (!found) {
        return {Status::failure(quoted(from) + "がありません。"), from, false};
    }
    source = *found;
    if (kind == FileOpKind::kDelete) {
        struct stat entry {};
        if (::lstat(source.c_str(), &entry) != 0) return cannot(source, errno);
        if (S_ISDIR(entry.st_mode)) return cannot(source, EISDIR);
        if (::unlink(source.c_str()) != 0) return cannot(source, errno);
        return {{}, {}, false};
    }
    struct stat src {};
    if (::stat(source.c_str(), &src) != 0) {
        return failed(quoted(source) + "を調べられません: " + files::errorText(errno) + "。");
    }
    if (!S_ISREG(src.st_mode)) {
        return failed(quoted(source) + "は通常のファイルではありません。");
    }

    std::string target = to;
    if (kind != FileOpKind::kRename) {
        struct stat st {};
        const bool asDir = !to.empty() && to.back() == kPathSeparator;
        const bool exists = !to.empty() && ::stat(to.c_str(), &st) == 0;
        if (asDir && !exists) return cannot(to, errno);
        if (asDir && !S_ISDIR(st.st_mode)) return cannot(to, ENOTDIR);
        if (exists && S_ISDIR(st.st_mode)) target = joinPath(to, baseName(source));
    }
    if (target.empty()) return cannot(to, ENOENT);

    // A second round only when a file of the target's name appeared after the
    // first look: it is asked about like any other.
    for (int round = 0; round < 2; ++round) {
        bool replace = false;
        if (const std::optional<std::string> existing = resolveCase(target)) {
            struct stat st {};
            const bool reached = ::stat(existing->c_str(), &st) == 0;
            struct stat linkSrc {};
            struct stat linkTarget {};
            const bool oneInode = ::lstat(source.c_str(), &linkSrc) == 0 &&
                                  ::lstat(existing->c_str(), &linkTarget) == 0 &&
                                  sameFile(linkSrc, linkTarget);
            if (oneInode && sameEntry(source, *existing)) {
                // The file itself: nothing to do, unless a rename changes the case.
                if (kind != FileOpKind::kRename || *existing == target) return {{}, source, false};
                if (::rename(source.c_str(), target.c_str()) != 0) return cannot(target, errno);
                return {{}, target, false};
            }
            if (oneInode) {
                // Another hard link to the same file: it is there already.
                // rename(2) would succeed here and leave both names.
                if (kind != FileOpKind::kCopy && ::unlink(source.c_str()) != 0) {
                    return cannot(*existing, errno);
                }
                return {{}, *existing, false};
            }
            if (reached && sameFile(st, src)) {
                // A symbolic link and the file it leads to: replacing one with the
                // other could leave a link to itself and no file.
                return failed(quoted(source) + "と" + quoted(*existing) + "は同じファイルです。");
            }
            if (reached && S_ISDIR(st.st_mode)) return cannot(*existing, EISDIR);
            const int answer =
                m_messages.show(quoted(*existing) + "は既にあります。\n置き換えますか？",
                                kMsgYesNoStop, "ファイルの置き換え");
            if (answer != kAnswerYes) {
                FileOpResult declined = failed(quoted(*existing) + "を置き換えませんでした。");
                declined.declined = true;
                return declined;
            }
            target = *existing;
            replace = true;
        }

        int err = 0;
        bool copied = false;
        if (kind == FileOpKind::kCopy) {
            err = copyFile(source, target, replace);
            copied = true;
        } else {
            err = renameFile(source, target, replace);
            if (err == EXDEV) {
                // Another file system: copy, flush, then delete. A source that
                // could not be deleted afterwards would be left in both places.
                const std::string sourceDir = parentDir(source);
                if (::faccessat(AT_FDCWD, sourceDir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
                    return cannot(target, errno);
                }
                err = copyFile(source, target, replace);
                copied = true;
            }
        }
        if (err == EEXIST && !replace && round == 0) continue;
        if (err != 0) return cannot(target, err);
        if (copied && kind == FileOpKind::kMove && ::unlink(source.c_str()) != 0) {
            const int unlinkErr = errno;
            return {Status::failure(quoted(source) + "を" + quoted(target) +
                                    "にコピーしましたが、元のファイルを消せません: " +
                                    files::errorText(unlinkErr) + "。ファイルは両方にあります。"),
                    target, false};
        }
        return {{}, target, false};
    }
    return cannot(target, EEXIST);
}

bool isSymbolicLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace platform
