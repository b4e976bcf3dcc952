/*
 * Derives directory paths from the environment and the working directory, giving an empty string
 * on failure.
 */
#include "platform/UserDirs.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {

std::string stateDir() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // The slash test also rejects an empty variable, which would otherwise give "/tarvixlauncher".
    if (state && state[0] == '/') return std::string(state) + "/tarvixlauncher";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/tarvixlauncher";
    return {};
}

std::string currentDirBytes() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return {};
        // ERANGE means the path did not fit: 4096 bytes become 8192, then 16384.
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

}  // namespace platform
