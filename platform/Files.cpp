#include "platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Paths.h"

namespace platform::files {
namespace {

// O_NONBLOCK: opening a FIFO for reading would wait for a writer.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

// 0 when fd is a regular file.
int checkRegular(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return S_ISREG(st.st_mode) ? 0 : kNotRegularFile;
}

int openRegular(const std::string& path, int& error) {
    const int fd = ::open(path.c_str(), kReadFlags);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    error = checkRegular(fd);
    if (error != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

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

FileState stateOfStat(const struct stat& st) {
    FileState s;
    s.exists = true;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.mtimeSec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    s.mtimeNsec = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return s;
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

std::string systemText(int error) {
    char buf[256];
    // The GNU strerror_r returns its text, the POSIX one fills buf; take either.
    struct Pick {
        const char* buf;
        const char* operator()(int rc) const { return rc == 0 ? buf : "unknown error"; }
        const char* operator()(const char* text) const { return text; }
    };
    return Pick{buf}(strerror_r(error, buf, sizeof buf));
}

std::string errorText(int err) {
    if (err == kNotRegularFile) return "通常のファイルではありません";
    if (err == kReadOnly) return "読み取り専用のファイルです";
    if (err == kBusy) return "ほかのプログラムが書き込み中です。しばらくしてからやり直してください";
    // Japanese for the errors a user can act on; the system's text stays beside it.
    const char* words = nullptr;
    switch (err) {
        case EACCES:
        case EPERM:
            words = "許可がありません";
            break;
        case EROFS:
            words = "読み取り専用のファイルシステムです";
            break;
        case ENOSPC:
            words = "空き容量が足りません";
            break;
        case EDQUOT:
            words = "ディスク使用量の上限を超えます";
            break;
        case ENOENT:
            words = "ファイルまたはフォルダがありません";
            break;
        case ENOTDIR:
            words = "フォルダではありません";
            break;
        case EISDIR:
            words = "同じ名前のフォルダがあります";
            break;
        case EEXIST:
            words = "同じ名前のファイルができました";
            break;
        default:
            return systemText(err);
    }
    return std::string(words) + "（" + systemText(err) + "）";
}

InputFile::InputFile(const std::string& path) {
    m_fd = openRegular(path, m_error);
    if (m_fd < 0) return;
    struct stat st {};
    if (::fstat(m_fd, &st) == 0) m_state = stateOfStat(st);
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

InputFile::~InputFile() { close(); }

void InputFile::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

std::size_t InputFile::read(char* buffer, std::size_t size) {
    if (m_fd < 0) return 0;
    if (m_pos >= m_end) {
        close();
        return 0;
    }
    if (size > m_end - m_pos) size = static_cast<std::size_t>(m_end - m_pos);
    ssize_t n;
    do {
        n = ::read(m_fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        if (n < 0) m_error = errno;
        close();
        return 0;
    }
    m_pos += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
}

std::size_t InputFile::readAt(std::uint64_t offset, char* buffer, std::size_t size) {
    if (m_fd < 0) return 0;
    ssize_t n;
    do {
        n = ::pread(m_fd, buffer, size, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

int checkReadable(const std::string& path) {
    int error = 0;
    const int fd = openRegular(path, error);
    if (fd >= 0) ::close(fd);
    return error;
}

int checkDirectory(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

int statIfExists(const std::string& path, struct stat& st, bool& exists) {
    exists = ::stat(path.c_str(), &st) == 0;
    return exists || errno == ENOENT ? 0 : errno;
}

int checkWritable(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int readWhole(const std::string& path, std::string& out) {
    out.clear();
    int err = 0;
    const int fd = openRegular(path, err);
    if (fd < 0) return err;
    struct stat st {};
    out.resize(::fstat(fd, &st) == 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096);
    std::size_t used = 0;
    for (;;) {
        if (used == out.size()) out.resize(out.size() * 2);
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    out.resize(err == 0 ? used : 0);
    ::close(fd);
    return err;
}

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

}  // namespace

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

int makeDirectories(const std::string& path, mode_t mode) {
    if (path.empty()) return ENOENT;
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = at == std::string::npos ? path : path.substr(0, at);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return errno;
        if (at == std::string::npos) break;
    }
    return checkDirectory(path);
}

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

}  // namespace platform::files
