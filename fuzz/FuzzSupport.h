#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "text/Text.h"

// What every fuzz target shares: one scratch directory for the process, whole
// files in and out, and a check that stops the run with its reason.
namespace fuzzsupport {

// A directory of this process, on a RAM file system when there is one, so that
// a million runs cost no disk. Removed when the process ends normally.
class ScratchDir {
public:
    ScratchDir() {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : nullptr;
        if (!base) base = std::getenv("TMPDIR");
        if (!base || !*base) base = "/tmp";
        std::string pattern = std::string(base) + "/tarvix-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        m_path = pattern;
    }
    ~ScratchDir() {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
        if (error) {
            std::fprintf(stderr, "could not remove %s: %s\n", m_path.c_str(),
                         error.message().c_str());
        }
    }
    std::string file(std::string_view name) const { return m_path + "/" + std::string(name); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

inline const ScratchDir& scratch() {
    static const ScratchDir dir;
    return dir;
}

inline void writeFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::perror(path.c_str());
        std::abort();
    }
    ::close(fd);
}

// The whole file; `exists` false when there is none.
inline std::string readFile(const std::string& path, bool* exists = nullptr) {
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (exists) *exists = fd >= 0;
    if (fd < 0) return out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

inline void removeFile(const std::string& path) { ::unlink(path.c_str()); }

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "\nproperty failed at %s:%d: %s\n", file, line, what);
    std::abort();
}

}  // namespace fuzzsupport

// A property of the input; a failure stops the run as a finding.
#define FUZZ_CHECK(condition) \
    ((condition) ? void(0) : ::fuzzsupport::fail(#condition, __FILE__, __LINE__))
