// Preloaded into the launcher by StartupTest.cpp: every converter of glibc opened
// appends one line to the file that TARVIX_ICONV_RECORD names, "main" or
// "thread" (which thread opened it), the encodings it converts from and to.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Open = void* (*)(const char*, const char*);

// Read at load time: getenv on a thread could race with the toolkit's setenv.
const std::string& recordPath() {
    static const std::string path = [] {
        const char* value = std::getenv("TARVIX_ICONV_RECORD");
        return std::string(value ? value : "");
    }();
    return path;
}
[[maybe_unused]] const std::string& kLoaded = recordPath();

Open realOpen() {
    void* symbol = dlsym(RTLD_NEXT, "iconv_open");
    Open open = nullptr;
    std::memcpy(&open, &symbol, sizeof open);
    return open;
}

}  // namespace

extern "C" void* iconv_open(const char* to, const char* from) {
    static const Open real = realOpen();
    if (!recordPath().empty()) {
        std::string line = gettid() == getpid() ? "main " : "thread ";
        line += from;
        line += " -> ";
        line += to;
        line += '\n';
        const int fd =
            ::open(recordPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (::write(fd, line.data(), line.size()) < 0) {
            }
            ::close(fd);
        }
    }
    return real(to, from);
}
