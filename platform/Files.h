#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// File access for the core, the settings file and the catalogue. Results are 0 or an errno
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

// Which file a path named, and which version of it: a reader that remembers
// this can tell that the file was changed or replaced since. The modification
// time alone can be put back (touch -r, cp -p, rsync -t) after a rewrite of
// the same size; the change time cannot be set, and any write moves it.
struct FileState {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeSec = 0;
    std::int64_t mtimeNsec = 0;
    std::int64_t ctimeSec = 0;
    std::int64_t ctimeNsec = 0;
    bool operator==(const FileState&) const = default;
};

// The state a stat of the file gave.
FileState stateOf(const struct stat& st);

// ---------------------------------------------------------------------------
// Reading (platform/Files.cpp)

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

// The whole of a regular file.
int readWhole(const std::string& path, std::string& out);

// ---------------------------------------------------------------------------
// Writing (platform/FileWrite.cpp)

// Writes all of `bytes` at the descriptor's position: 0 or an errno value.
int writeAll(int fd, std::string_view bytes);

// A file opened for appending records under an exclusive lock on the file, so
// that two appends never interleave and a failed append's truncation cannot
// cut another's record. Created when missing; a symbolic link is followed to
// the file it names, made there when it is not there yet. A file without any
// write bit is refused (kReadOnly), even for root. A file created here that
// nothing was written to is removed again when the object goes.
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

// kFlushed: on disk before it returns. kAtomic: a reader still sees the old
// file or the new one, but a power cut may keep the old one (for state that
// costs only a convenience when lost, written often).
enum class Durability { kFlushed, kAtomic };

// How replaceFile treats the path and the file it finds there.
struct ReplaceOptions {
    // A symbolic link stays a link: its target is replaced, and made when it
    // does not exist yet.
    bool followLinks = true;
    // An existing file must be a regular file with a write bit that this user
    // may write. Root passes access(), and the rename would get round a
    // read-only file, so the mode bits decide.
    bool mustBeWritable = true;
    // The old bytes are read and handed to the change; a file that cannot be
    // read is not replaced, since that would lose everything else in it.
    bool readOld = true;
    Durability durability = Durability::kFlushed;
    // The lock is the one AppendFile takes, on the file itself, in place of
    // the one on its directory: a file that is appended to and replaced (the
    // catalogue) has one writer at a time. A missing file is made, empty, to
    // be locked, and removed again when nothing replaces it.
    bool appendLock = false;
    // Where the file has to be written in place: only the bytes from the
    // first one that differs are written, the calling thread holds off
    // SIGINT, SIGHUP and SIGTERM until the write is done, and a write that
    // fails puts the old bytes back. A SIGKILL can still end it halfway.
    bool guardInPlace = false;
};

struct Replaced {
    int error = 0;
    bool unreadable = false;  // the error is why the old bytes could not be read
    bool written = false;     // the new bytes are in place; with an error, they could
                              // not be confirmed on disk
};

// The new bytes for a file, from its state (state.exists is false for a new
// file) and its old bytes (empty unless read); nothing leaves it as it is.
using Change = std::function<std::optional<std::string>(const FileState& state, std::string old)>;

// Replaces the file at `path` with what `change` makes of it. An exclusive lock
// (on the file's directory, so that no file has to be added for it; or the
// append lock, see ReplaceOptions) is held from the look at the file to the
// rename: two writers of this program never undo each other's changes.
// Another holder is waited for a few seconds, then the result is kBusy.
// Normally the new bytes go into a temporary beside the
// file that is renamed over it, so a reader sees the old file or the new one;
// where a rename would fail or change the file's identity (a directory that
// refuses new files or the rename, other hard links, an owner that cannot be
// kept), the file is written in place. A temporary that an interrupted write
// left is removed. The file keeps its mode and owner; a new one gets 0666 less
// the umask.
Replaced replaceFile(const std::string& path, const Change& change,
                     const ReplaceOptions& options = {});

// Makes the directory `path` and the missing ones above it, each with `mode`
// (less the umask): 0 when it exists afterwards, else errno.
int makeDirectories(const std::string& path, mode_t mode);

}  // namespace platform::files
