#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

// File access for the core and the settings file. Results are 0 or an errno
// value (or kNotRegularFile); errorText turns one into words for the user.
namespace platform::files {

inline constexpr int kNotRegularFile = -1;

std::string errorText(int error);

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
    // Reads up to `size` bytes; 0 at the end of the file and after a read error,
    // which closes the file.
    std::size_t read(char* buffer, std::size_t size);

private:
    void close();
    int m_fd = -1;
    int m_error = 0;
};

// 0 when `path` is a regular file that can be opened for reading.
int checkReadable(const std::string& path);

// 0 when `path` is a directory (or a link to one), ENOTDIR when it is something
// else, else why it cannot be looked at.
int checkDirectory(const std::string& path);

// The whole of a regular file.
int readWhole(const std::string& path, std::string& out);

// Appends `bytes` with one write and flushes them to disk. When the file does
// not end with a line end, `lineEnd` goes first, so the new line never joins the
// last one. On failure the file is as it was, and a file this call created is
// removed again.
int appendLine(const std::string& path, std::string_view bytes, std::string_view lineEnd);

// Writes `bytes` to a temporary file beside `target`, flushed, with permission
// bits `mode` (and `uid`/`gid` when given), then renames it over `target`, so a
// reader sees the old file or the new one, never a part.
struct Replaced {
    int error = 0;
    bool renamed = false;  // with an error: the new file is in place, but the
                           // directory could not be flushed
};
Replaced replace(const std::string& target, std::string_view bytes, mode_t mode,
                 const uid_t* uid = nullptr, const gid_t* gid = nullptr);

// The file a write to `path` has to replace: symbolic links followed to their
// target, even one that does not exist yet, so the link stays a link.
int resolveLinks(const std::string& path, std::string& target);

// The process's umask, read without changing it.
mode_t currentUmask();

}  // namespace platform::files
