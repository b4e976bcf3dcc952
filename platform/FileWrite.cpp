#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

// The longest a writer waits for another's lock.
constexpr std::chrono::seconds kLockWait{10};

// Takes an exclusive flock on fd, waiting a few seconds at most for another
// holder: a launcher that hangs on a lock helps no one.
int lockExclusive(int fd) {
    constexpr long kMaxWaitUs = std::chrono::microseconds(kLockWait).count();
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

// Opens the regular file at `path` for writing (made when missing: `created`)
// and takes the lock every append takes, an exclusive one on the file itself.
// A file without any write bit is refused (kReadOnly), even for root. A file
// that another program replaced or removed while this one waited for the lock
// is opened again: the lock must be on the file the path names now. `st` is
// the file's stat under the lock.
int openLocked(const std::string& path, int& fd, bool& created, struct stat& st) {
    constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NONBLOCK;
    // Each turn that finds another file at the path means another writer got
    // its change in: turns are bounded by time, as the lock's wait is, never by
    // their number, or a launcher editing again and again would starve appends.
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline) break;
        fd = ::open(path.c_str(), kFlags);
        if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        created = false;
        if (fd < 0 && errno == ENOENT) {
            // Made here, so that a failed write can take it away again.
            fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
            created = fd >= 0;
            if (fd < 0 && errno == EEXIST) continue;
        }
        if (fd < 0) return errno;
        int error = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : kNotRegularFile;
        // Root may write to any file; the mode bits still say the user wants none.
        if (error == 0 && (st.st_mode & 0222) == 0) error = kReadOnly;
        if (error == 0) error = lockExclusive(fd);
        if (error == 0 && ::fstat(fd, &st) != 0) error = errno;
        if (error != 0) {
            ::close(fd);
            fd = -1;
            if (created) ::unlink(path.c_str());
            return error;
        }
        // Also a file made here: a writer that replaces files may have locked
        // it first and renamed another over it.
        struct stat now {};
        if (::stat(path.c_str(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
            ::close(fd);
            fd = -1;
            continue;
        }
        return 0;
    }
    fd = -1;
    return kBusy;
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

AppendFile::AppendFile(const std::string& path) {
    // A link stays a link: the record goes to the file it names.
    if (const int error = resolveLinks(path, m_path)) {
        m_error = error;
        return;
    }
    bool created = false;
    struct stat st {};
    if (const int error = openLocked(m_path, m_fd, created, st)) {
        m_error = error;
        return;
    }
    // Another launcher may have appended to the new file before the lock
    // was ours: then it is no longer this object's to remove.
    m_created = created && st.st_size == 0;
    m_size = static_cast<std::uint64_t>(st.st_size);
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

// Reads `out.size()` bytes at `offset`: 0 or an errno value.
int preadAll(int fd, std::string& out, off_t offset) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
        offset += n;
    }
    return 0;
}

// The file rewritten where it is from the first byte that differs from the
// old `oldSize` ones (see ReplaceOptions::guardInPlace): an append writes only
// what it adds. SIGINT, SIGHUP and SIGTERM wait in this thread until the write
// is done; a write that fails puts the old bytes back.
Written writeInPlaceGuarded(const std::string& target, std::string_view bytes, off_t oldSize,
                            bool flush) {
    const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {errno, false};
    int error = 0;
    off_t from = 0;
    const off_t common = std::min(oldSize, static_cast<off_t>(bytes.size()));
    std::string block;
    while (error == 0 && from < common) {
        block.resize(static_cast<std::size_t>(std::min<off_t>(common - from, 1 << 16)));
        error = preadAll(fd, block, from);
        if (error != 0) break;
        const std::string_view now = bytes.substr(static_cast<std::size_t>(from), block.size());
        const auto same = static_cast<off_t>(
            std::mismatch(block.begin(), block.end(), now.begin()).first - block.begin());
        from += same;
        if (same < static_cast<off_t>(block.size())) break;
    }
    // What the write replaces, to be put back when it fails.
    std::string old(static_cast<std::size_t>(oldSize - from), '\0');
    if (error == 0) error = preadAll(fd, old, from);
    if (error != 0) {
        ::close(fd);
        return {error, false};
    }

    sigset_t held, before;
    sigemptyset(&held);
    for (const int sig : {SIGINT, SIGHUP, SIGTERM}) sigaddset(&held, sig);
    ::pthread_sigmask(SIG_BLOCK, &held, &before);
    error = pwriteAll(fd, bytes.substr(static_cast<std::size_t>(from)), from);
    if (error == 0 && static_cast<off_t>(bytes.size()) < oldSize &&
        ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
        error = errno;
    }
    if (error == 0 && flush && ::fsync(fd) != 0) error = errno;
    // Best effort: putting it back can only fail where the write already did.
    if (error != 0 && ::ftruncate(fd, oldSize) == 0 && pwriteAll(fd, old, from) == 0) {
        ::fsync(fd);
    }
    // A signal that came meanwhile is taken now, with the file whole.
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (::close(fd) != 0 && error == 0) error = errno;
    return {error, error == 0};
}

// The whole file rewritten where it is: its identity, links and owner stay.
// `guarded` (the file's stat) for ReplaceOptions::guardInPlace.
Written writeInPlace(const std::string& target, std::string_view bytes, bool flush,
                     const struct stat* guarded) {
    if (guarded) return writeInPlaceGuarded(target, bytes, guarded->st_size, flush);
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
// `dirFd` is the target's directory when the lock has it open. `guard`: see
// ReplaceOptions::guardInPlace.
Written writeReplacing(const std::string& target, std::string_view bytes,
                       const struct stat* existing, int dirFd, Durability durability, bool guard) {
    const bool flush = durability == Durability::kFlushed;
    const struct stat* guarded = guard ? existing : nullptr;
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
        return writeInPlace(target, bytes, flush, guarded);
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
            if (existing && refusesNewFile(error)) {
                return writeInPlace(target, bytes, flush, guarded);
            }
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
            if (existing && refusesNewFile(errno)) {
                return writeInPlace(target, bytes, flush, guarded);
            }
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
        if (existing && refusesNewFile(error)) return writeInPlace(target, bytes, flush, guarded);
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
    struct stat st {};
    bool exists = false;
    // With the append lock: the locked file, and whether it is one made here
    // for the lock, which goes again unless the new bytes replace it.
    struct Locked {
        int fd = -1;
        ~Locked() {
            if (fd >= 0) ::close(fd);  // closing releases the lock
        }
    } locked;
    bool placeholder = false;
    if (options.appendLock) {
        bool created = false;
        if (const int error = openLocked(target, locked.fd, created, st)) return {error};
        // Another writer may have appended to it before the lock was ours.
        placeholder = created && st.st_size == 0;
        exists = !placeholder;
    } else {
        if (const int error = lock.lockDirectoryOf(target)) return {error};
        if (const int error = statIfExists(target, st, exists)) return {error};
    }
    const auto removePlaceholder = [&] {
        if (placeholder) ::unlink(target.c_str());
    };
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
    if (!bytes) {
        removePlaceholder();
        return {};
    }
    const Written written =
        writeReplacing(target, *bytes, exists ? &st : nullptr, lock.directoryFd(),
                       options.durability, options.guardInPlace);
    if (!written.done) removePlaceholder();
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
