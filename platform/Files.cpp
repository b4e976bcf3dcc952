/*
 * Opens regular files and reads them, either in steps through an InputFile or whole through
 * readWhole, and turns the resulting codes into Japanese text. Opening for reading goes through
 * openRegular, which refuses anything that is not a regular file, so the read loops deal only with
 * regular files. An InputFile closes its descriptor as soon as read() reaches the end or fails, so
 * readAt() has to be called before that. Failures travel as errno values or the negative codes of
 * the header, and errorText gives the words for both.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Looking at files and reading them, and the words for what went wrong; what
// changes files is in FileWrite.cpp.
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

// The type is checked on the open descriptor, not the path, so the file checked is the one that
// gets read even if the path is replaced meanwhile. On success error is 0 and the caller owns the
// descriptor.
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

}  // namespace

FileState stateOf(const struct stat& st) {
    FileState s;
    s.exists = true;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.mtimeSec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    s.mtimeNsec = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    s.ctimeSec = static_cast<std::int64_t>(st.st_ctim.tv_sec);
    s.ctimeNsec = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
    return s;
}

std::string systemText(int error) {
    char buf[256];
    // The GNU strerror_r returns its text, the POSIX one fills buf; take either.
    // An error the POSIX one has no text for gets words of this program, in
    // Japanese as the messages around them, and its number.
    struct Pick {
        const char* buf;
        int error;
        std::string operator()(int rc) const {
            return rc == 0
                       ? buf
                       : "原因のわからないエラーです（エラー番号 " + std::to_string(error) + "）";
        }
        std::string operator()(const char* text) const { return text; }
    };
    // Overload resolution on the return type of strerror_r picks the operator: int for the POSIX
    // one, a pointer for the GNU one.
    return Pick{buf, error}(strerror_r(error, buf, sizeof buf));
}

std::string errorText(int err) {
    // The program's own codes are negative and errno values positive, so the two cannot collide.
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
    // If this fails the file stays open, but its state keeps exists == false.
    if (::fstat(m_fd, &st) == 0) m_state = stateOf(st);
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

InputFile::~InputFile() { close(); }

void InputFile::close() {
    if (m_fd >= 0) ::close(m_fd);
    // Makes a second call harmless: the destructor calls this again after read() has closed the
    // file.
    m_fd = -1;
}

std::size_t InputFile::read(char* buffer, std::size_t size) {
    if (m_fd < 0) return 0;
    if (m_pos >= m_end) {
        close();
        return 0;
    }
    // With the end set to 100 and the position at 90, a request for 64 bytes becomes 10.
    if (size > m_end - m_pos) size = static_cast<std::size_t>(m_end - m_pos);
    ssize_t n;
    do {
        n = ::read(m_fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        // A plain end leaves the error at 0, which is how a caller tells it from a failure.
        if (n < 0) m_error = errno;
        close();
        return 0;
    }
    m_pos += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
}

// Ignores the end given to setEnd() and leaves m_error alone, so a failure looks like the end
// here.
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

int readWhole(const std::string& path, std::string& out) {
    out.clear();
    int err = 0;
    const int fd = openRegular(path, err);
    if (fd < 0) return err;
    struct stat st {};
    // The spare byte lets the end be seen without growing: a 10-byte file gets 11, the first read
    // fills 10 and the next returns 0. It also keeps the buffer from being empty, where doubling
    // would stay at 0.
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
    // After an error the caller gets an empty string, not the part read so far.
    out.resize(err == 0 ? used : 0);
    ::close(fd);
    return err;
}

}  // namespace platform::files
