#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "platform/Files.h"
#include "platform/Paths.h"

// What changes files: appends, whole replacements and new directories. Every
// write either completes or leaves the old file.
namespace platform::files {
namespace {

int pwriteAll(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return 0;
}

// Takes an exclusive flock on fd, waiting a few seconds at most for another
// holder: a launcher that hangs on a lock helps no one.
int lockExclusive(int fd) {
    constexpr long kMaxWaitUs = 10'000'000;
    long waited = 0;
    long step = 50;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return errno;
        if (waited >= kMaxWaitUs) return kBusy;
        ::usleep(static_cast<useconds_t>(step));
        waited += step;
        step = step < 5'000 ? step * 2 : step;
    }
}

}  // namespace

int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

AppendFile::AppendFile(const std::string& path) : m_path(path) {
    constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NONBLOCK;
    // A file that another program replaced while this one waited for the lock
    // is opened again: the record belongs in the file the path names now.
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd = ::open(path.c_str(), kFlags);
        if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        bool created = false;
        if (fd < 0 && errno == ENOENT) {
            // Made here, so that a failed append can take it away again.
            fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
            created = fd >= 0;
            if (fd < 0 && errno == EEXIST) continue;
        }
        if (fd < 0) {
            m_error = errno;
            return;
        }
        struct stat st {};
        int error = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : kNotRegularFile;
        // Root may write to any file; the mode bits still say the user wants none.
        if (error == 0 && (st.st_mode & 0222) == 0) error = kReadOnly;
        if (error == 0) error = lockExclusive(fd);
        struct stat now {};
        if (error == 0 && ::fstat(fd, &st) != 0) error = errno;
        if (error == 0 && !created &&
            (::stat(path.c_str(), &now) != 0 || now.st_ino != st.st_ino ||
             now.st_dev != st.st_dev)) {
            ::close(fd);
            continue;
        }
        if (error != 0) {
            ::close(fd);
            if (created) ::unlink(path.c_str());
            m_error = error;
            return;
        }
        m_fd = fd;
        // Another launcher may have appended to the new file before the lock
        // was ours: then it is no longer this object's to remove.
        m_created = created && st.st_size == 0;
        m_size = static_cast<std::uint64_t>(st.st_size);
        return;
    }
    m_error = kBusy;
}

AppendFile::~AppendFile() {
    if (m_fd < 0) return;
    // A file made for an append that never came (the record was refused) goes
    // again, under the lock: a refused record leaves no empty catalogue behind.
    // A launcher waiting for the lock sees the path no longer names it.
    if (m_created && !m_written) ::unlink(m_path.c_str());
    ::close(m_fd);
}

int AppendFile::writeAt(std::uint64_t offset, std::string_view bytes) {
    if (m_fd < 0) return m_error != 0 ? m_error : EBADF;
    if (offset > m_size) offset = m_size;
    // What is overwritten is kept, to be put back when the write fails.
    std::string old(static_cast<std::size_t>(m_size - offset), '\0');
    if (!old.empty()) {
        ssize_t n;
        do {
            n = ::pread(m_fd, old.data(), old.size(), static_cast<off_t>(offset));
        } while (n < 0 && errno == EINTR);
        if (n != static_cast<ssize_t>(old.size())) return n < 0 ? errno : EIO;
    }
    const auto at = static_cast<off_t>(offset);
    int error = pwriteAll(m_fd, bytes, at);
    const auto newSize = at + static_cast<off_t>(bytes.size());
    if (error == 0 && newSize < static_cast<off_t>(m_size) && ::ftruncate(m_fd, newSize) != 0)
        error = errno;
    if (error == 0 && ::fdatasync(m_fd) != 0) error = errno;
    if (error == 0) {
        m_size = static_cast<std::uint64_t>(newSize);
        m_written = true;
        return 0;
    }
    if (m_created) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_path.c_str());
        return error;
    }
    // Best effort: putting it back can only fail where the write already did.
    if (::ftruncate(m_fd, static_cast<off_t>(m_size)) == 0 && pwriteAll(m_fd, old, at) == 0) {
        ::fdatasync(m_fd);
    }
    return error;
}

namespace {

// An exclusive lock (flock), held until the object goes. Waits for another
// holder for a few seconds, then gives kBusy.
class Lock {
public:
    Lock() = default;
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    // Locks the directory that holds `path`, so that no file has to be added
    // for it. Where the directory cannot be opened, the file itself is locked
    // when it exists.
    int lockDirectoryOf(const std::string& path);
    // The locked directory, open for reading; -1 when the file was locked.
    int directoryFd() const { return m_isDirectory ? m_fd : -1; }

private:
    int m_fd = -1;
    bool m_isDirectory = false;
};

Lock::~Lock() {
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
}

int Lock::lockDirectoryOf(const std::string& path) {
    int fd = ::open(parentDir(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory the user may pass through but not list: the file will do,
    // when there is one; with neither there is nothing another writer could lock.
    const bool isDirectory = fd >= 0;
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0;
    if (const int error = lockExclusive(fd)) {
        ::close(fd);
        return error;
    }
    m_fd = fd;
    m_isDirectory = isDirectory;
    return 0;
}

// The stat of `path` (links followed) into `st`, and whether it exists: 0
// also when it does not, else why it cannot be looked at.
int statIfExists(const std::string& path, struct stat& st, bool& exists) {
    exists = ::stat(path.c_str(), &st) == 0;
    return exists || errno == ENOENT ? 0 : errno;
}

// 0 when this process may write `path` (as its effective user), else errno.
int checkWritable(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// The file a write to `path` has to replace: symbolic links followed to their
// target, even one that does not exist yet, so the link stays a link.
int resolveLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode)) return 0;
        if (hops == 40) return ELOOP;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) >= link.size()) return ENAMETOOLONG;
        link.resize(static_cast<std::size_t>(n));
        // A relative link is relative to the directory the link is in.
        target = link.starts_with(kPathSeparator) ? link : dirPrefix(target) + link;
    }
}

// The process's umask, read without changing it.
mode_t currentUmask() {
    // Linux shows the umask without changing it; umask() itself would have to
    // set it, which races with other threads creating files.
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f)) {
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(f);
        if (found) return static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

struct Written {
    int error = 0;
    bool done = false;  // with an error: the new content is in place, but could
                        // not be confirmed on disk
};

bool refusesNewFile(int error) { return error == EACCES || error == EPERM; }

// Writes `bytes` to fd with `mode` and the owner kept, flushed when `flush`.
// EPERM when the owner cannot be kept.
int fillTemporary(int fd, std::string_view bytes, mode_t mode, const struct stat* existing,
                  bool flush) {
    int error = writeAll(fd, bytes);
    if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
    if (error == 0 && existing &&
        (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid()) &&
        ::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
        error = errno;
    }
    if (error == 0 && flush && ::fsync(fd) != 0) error = errno;
    return error;
}

// The whole file rewritten where it is: its identity, links and owner stay.
Written writeInPlace(const std::string& target, std::string_view bytes, bool flush) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {errno, false};
    int error = pwriteAll(fd, bytes, 0);
    if (error == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) error = errno;
    if (error == 0 && flush && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    return {error, error == 0};
}

// Writes `bytes` as the new content of the regular file `target` (see
// replaceFile), flushed before it returns unless `durability` says otherwise.
// `existing` is the file's stat, or null for a new file. Called under a Lock;
// `dirFd` is the target's directory when the lock has it open.
Written writeReplacing(const std::string& target, std::string_view bytes,
                       const struct stat* existing, int dirFd, Durability durability) {
    const bool flush = durability == Durability::kFlushed;
    const std::string prefix = dirPrefix(target);
    const std::string dir = prefix.empty() ? std::string(".") : prefix;
    const std::string base = baseName(target);
    // One fixed name: writers hold the lock, so it is never in use by another,
    // and what an interrupted write left is the file removed below. Kept short
    // so a long file name still leaves room for the suffix.
    const std::string tempBase = "." + base.substr(0, 64) + ".tarvix-new";
    const std::string temp = prefix + tempBase;
    const mode_t mode = existing ? (existing->st_mode & 07777) : (0666 & ~currentUmask());
    const bool root = ::geteuid() == 0;
    // A rename would split a hard link, or give the file to whoever wrote it.
    if (existing && (existing->st_nlink > 1 || (!root && existing->st_uid != ::geteuid()))) {
        ::unlink(temp.c_str());  // best effort: what an interrupted write left
        return writeInPlace(target, bytes, flush);
    }

    // Made afresh; one that an interrupted write left is removed first.
    // Relative to the directory when it is open: one path walk fewer each.
    const int at = dirFd >= 0 ? dirFd : AT_FDCWD;
    const std::string& tempName = dirFd >= 0 ? tempBase : temp;
    const std::string targetName = dirFd >= 0 ? base : target;
    ::unlinkat(at, tempName.c_str(), 0);
    // Where the file system allows, the new content is written to a file with
    // no name and named only for the rename: a process killed while writing
    // leaves nothing, one killed between the two calls the temporary that the
    // next write removes.
    int error = 0;
    bool named = false;
    int fd = ::openat(at, dirFd >= 0 ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        error = fillTemporary(fd, bytes, mode, existing, flush);
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (error == 0 &&
            ::linkat(AT_FDCWD, self.c_str(), at, tempName.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            named = true;
        }
        if (::close(fd) != 0 && error == 0) error = errno;
        if (!named && error == 0) {
            fd = -1;  // no /proc, or a refused link: the named way below
        } else if (error != 0) {
            if (named) ::unlinkat(at, tempName.c_str(), 0);
            if (existing && refusesNewFile(error)) return writeInPlace(target, bytes, flush);
            return {error, false};
        }
    }
    if (!named) {
        constexpr int kTempFlags = O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC;
        fd = ::openat(at, tempName.c_str(), kTempFlags, 0600);
        if (fd < 0 && errno == EEXIST && ::unlinkat(at, tempName.c_str(), 0) == 0) {
            fd = ::openat(at, tempName.c_str(), kTempFlags, 0600);
        }
        if (fd < 0) {
            if (existing && refusesNewFile(errno)) return writeInPlace(target, bytes, flush);
            return {errno, false};
        }
        error = fillTemporary(fd, bytes, mode, existing, flush);
        if (::close(fd) != 0 && error == 0) error = errno;
    }
    if (error == 0 && ::renameat(at, tempName.c_str(), at, targetName.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlinkat(at, tempName.c_str(), 0);
        // A sticky directory refuses the rename over another's file; an owner
        // that cannot be kept (EPERM from fchown) is kept by writing in place.
        if (existing && refusesNewFile(error)) return writeInPlace(target, bytes, flush);
        return {error, false};
    }

    if (!flush) return {0, true};
    // The rename is durable only once the directory is on disk too.
    const int syncFd = dirFd >= 0 ? dirFd : ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (syncFd < 0 || (::fsync(syncFd) != 0 && errno != EINVAL)) {
        error = errno;
        if (syncFd >= 0 && syncFd != dirFd) ::close(syncFd);
        // A directory that cannot be opened for reading took the rename: the
        // file is in place and was flushed, only the directory entry is unconfirmed.
        return {error, true};
    }
    if (syncFd != dirFd) ::close(syncFd);
    return {0, true};
}

}  // namespace

Replaced replaceFile(const std::string& path, const Change& change, const ReplaceOptions& options) {
    std::string target = path;
    if (options.followLinks) {
        if (const int error = resolveLinks(path, target)) return {error};
    }
    // Held from the look at the file to the rename.
    Lock lock;
    if (const int error = lock.lockDirectoryOf(target)) return {error};
    struct stat st {};
    bool exists = false;
    if (const int error = statIfExists(target, st, exists)) return {error};
    if (exists && options.mustBeWritable) {
        if (S_ISDIR(st.st_mode)) return {EISDIR};
        if (!S_ISREG(st.st_mode)) return {kNotRegularFile};
        if ((st.st_mode & 0222) == 0) return {kReadOnly};
        if (const int error = checkWritable(target)) return {error};
    }
    std::string old;
    if (exists && options.readOld) {
        if (const int error = readWhole(target, old)) return {error, true};
    }
    const std::optional<std::string> bytes =
        change(exists ? stateOf(st) : FileState{}, std::move(old));
    if (!bytes) return {};
    const Written written = writeReplacing(target, *bytes, exists ? &st : nullptr,
                                           lock.directoryFd(), options.durability);
    return {written.error, false, written.done};
}

int makeDirectories(const std::string& path, mode_t mode) {
    if (path.empty()) return ENOENT;
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = at == std::string::npos ? path : path.substr(0, at);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return errno;
        if (at == std::string::npos) break;
    }
    return checkDirectory(path);
}

}  // namespace platform::files
