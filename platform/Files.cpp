#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

// The byte before `size`, or -1 when it cannot be read (a write-only file).
int lastByte(const std::string& path, off_t size) {
    const int fd = ::open(path.c_str(), kReadFlags);
    if (fd < 0) return -1;
    unsigned char c = 0;
    ssize_t n;
    do {
        n = ::pread(fd, &c, 1, size - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n == 1 ? c : -1;
}

}  // namespace

std::string errorText(int error) {
    if (error == kNotRegularFile) return "通常のファイルではありません";
    char buf[256];
    // The GNU strerror_r returns its text, the POSIX one fills buf; take either.
    struct Pick {
        const char* buf;
        const char* operator()(int rc) const { return rc == 0 ? buf : "unknown error"; }
        const char* operator()(const char* text) const { return text; }
    };
    return Pick{buf}(strerror_r(error, buf, sizeof buf));
}

InputFile::InputFile(const std::string& path) {
    m_fd = openRegular(path, m_error);
    if (m_fd >= 0) ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

InputFile::~InputFile() { close(); }

void InputFile::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

std::size_t InputFile::read(char* buffer, std::size_t size) {
    if (m_fd < 0) return 0;
    ssize_t n;
    do {
        n = ::read(m_fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        if (n < 0) m_error = errno;
        close();
        return 0;
    }
    return static_cast<std::size_t>(n);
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

int appendLine(const std::string& path, std::string_view bytes, std::string_view lineEnd) {
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK;
    bool created = false;
    int fd = ::open(path.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
        // Made here, so that a failed append can take it away again.
        fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), kFlags);
    }
    if (fd < 0) return errno;

    struct stat st {};
    int error = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : kNotRegularFile;
    if (error != 0) {
        ::close(fd);
        return error;
    }
    const off_t originalSize = st.st_size;
    std::string all;
    if (originalSize > 0) {
        // When the last byte cannot be read, a blank line is the safe guess:
        // readers skip it, while a line joined to the last one would spoil both.
        const int c = lastByte(path, originalSize);
        if (c != '\n' && c != '\r') all = lineEnd;
    }
    all += bytes;

    error = writeAll(fd, all);
    if (error == 0 && ::fdatasync(fd) != 0) error = errno;
    if (error != 0) {
        // Best effort: the truncation can only fail where the write already did.
        if (::ftruncate(fd, originalSize) == 0) ::fdatasync(fd);
        ::close(fd);
        if (created) ::unlink(path.c_str());
        return error;
    }
    if (::close(fd) != 0) {
        error = errno;
        // Best effort, as above; the caller hears of the failure either way.
        [[maybe_unused]] const bool restored =
            created ? ::unlink(path.c_str()) == 0 : ::truncate(path.c_str(), originalSize) == 0;
        return error;
    }
    return 0;
}

Replaced replace(const std::string& target, std::string_view bytes, mode_t mode, const uid_t* uid,
                 const gid_t* gid) {
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // Kept short so a long file name still leaves room for the suffix.
    std::string temp =
        (slash == std::string::npos ? std::string() : dir) + "." + base.substr(0, 64) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return {errno, false};

    int err = writeAll(fd, bytes);
    if (err == 0 && ::fchmod(fd, mode) != 0) err = errno;
    if (err == 0 && uid && gid && (*uid != ::geteuid() || *gid != ::getegid()) &&
        ::fchown(fd, *uid, *gid) != 0) {
        // Keeps the owner when root edits someone's file. Others cannot give a
        // file away; it is then theirs, as a file they created would be.
        if (errno != EPERM || ::geteuid() == 0) err = errno;
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return {err, false};
    }

    // The rename is durable only once the directory is on disk too.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0 || (::fsync(dirFd) != 0 && errno != EINVAL)) {
        err = errno;
        if (dirFd >= 0) ::close(dirFd);
        return {err, true};
    }
    ::close(dirFd);
    return {};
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
        const std::size_t slash = target.rfind('/');
        if (link.starts_with('/') || slash == std::string::npos) {
            target = link;
        } else {
            target = target.substr(0, slash + 1) + link;
        }
    }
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
