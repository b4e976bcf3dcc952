#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// File access for the core and the settings file. Results are 0 or an errno
// value (or one of the k... codes below); errorText turns one into words for
// the user.
namespace platform::files {

inline constexpr int kNotRegularFile = -1;
inline constexpr int kReadOnly = -2;  // no write bit: refused even for root
inline constexpr int kBusy = -3;      // another writer held the lock too long

// The one way a result becomes words for the user: Japanese for the errors a
// user can act on, with the system's text beside it.
std::string errorText(int error);
// The system's own text for an errno value.
std::string systemText(int error);

// Writes all of `bytes` at the descriptor's position: 0 or an errno value.
int writeAll(int fd, std::string_view bytes);

// Which file a path named, and which version of it: a reader that remembers
// this can tell that the file was changed or replaced since.
struct FileState {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeSec = 0;
    std::int64_t mtimeNsec = 0;
    bool operator==(const FileState&) const = default;
};

// A regular file opened for sequential reading. Opening never blocks: a FIFO at
// the path is refused like any other file that is not a regular one.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int error() const { return m_error; }  // why it is not open, or why reading stopped
    // The state of the file that was opened, taken when it was opened.
    const FileState& state() const { return m_state; }
    // Reads up to `size` bytes; 0 at the end of the file and after a read error,
    // which closes the file.
    std::size_t read(char* buffer, std::size_t size);
    // Reads at `offset` without moving the sequential position; 0 at the end or
    // on error.
    std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size);
    // Makes `end` the end of the file for read().
    void setEnd(std::uint64_t end) { m_end = end; }

private:
    void close();
    int m_fd = -1;
    int m_error = 0;
    FileState m_state;
    std::uint64_t m_pos = 0;
    std::uint64_t m_end = UINT64_MAX;
};

// 0 when `path` is a regular file that can be opened for reading.
int checkReadable(const std::string& path);

// 0 when `path` is a directory (or a link to one), ENOTDIR when it is something
// else, else why it cannot be looked at.
int checkDirectory(const std::string& path);

// The stat of `path` (links followed) into `st`, and whether it exists: 0
// also when it does not, else why it cannot be looked at.
int statIfExists(const std::string& path, struct stat& st, bool& exists);

// 0 when this process may write `path` (as its effective user), else errno.
int checkWritable(const std::string& path);

// The whole of a regular file.
int readWhole(const std::string& path, std::string& out);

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

// A file opened for appending records under an exclusive lock on the file, so
// that two appends never interleave and a failed append's truncation cannot
// cut another's record. Created when missing; a file without any write bit is
// refused (kReadOnly), even for root. A file created here that nothing was
// written to is removed again when the object goes.
class AppendFile {
public:
    explicit AppendFile(const std::string& path);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    int error() const { return m_error; }
    std::uint64_t size() const { return m_size; }
    // Writes `bytes` at `offset` (at most size()), in place of what lies after
    // it, and flushes them. On failure the file is put back as it was, and a
    // file this object created is removed.
    int writeAt(std::uint64_t offset, std::string_view bytes);

private:
    std::string m_path;
    int m_fd = -1;
    int m_error = 0;
    bool m_created = false;
    bool m_written = false;
    std::uint64_t m_size = 0;
};

// Writes `bytes` as the new content of the regular file `target`, flushed
// before it returns unless `durability` says otherwise. `existing` is the file's stat, or null for
// a new file. Normally a temporary beside it is renamed over it, so a reader sees the old file or
// the new one; where a rename would fail or change the file's identity (a directory that refuses
// new files or the rename, other hard links, an owner that cannot be kept), the file is written in
// place. A temporary that an interrupted write left is removed. Call it under a Lock; `dirFd` is
// the target's directory when the caller has it open.
struct Written {
    int error = 0;
    bool done = false;  // with an error: the new content is in place, but could
                        // not be confirmed on disk
};
// kFlushed: on disk before it returns. kAtomic: a reader still sees the old
// file or the new one, but a power cut may keep the old one (for state that
// costs only a convenience when lost, written often).
enum class Durability { kFlushed, kAtomic };
Written writeReplacing(const std::string& target, std::string_view bytes,
                       const struct stat* existing, int dirFd = -1,
                       Durability durability = Durability::kFlushed);

// The file a write to `path` has to replace: symbolic links followed to their
// target, even one that does not exist yet, so the link stays a link.
int resolveLinks(const std::string& path, std::string& target);

// Makes the directory `path` and the missing ones above it, each with `mode`
// (less the umask): 0 when it exists afterwards, else errno.
int makeDirectories(const std::string& path, mode_t mode);

// The process's umask, read without changing it.
mode_t currentUmask();

}  // namespace platform::files
