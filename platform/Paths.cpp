/*
 * Takes path strings apart, joins them, and looks names up on disk. The string helpers work on the
 * text alone, without a system call. resolveCase splits a path with baseName and parentDir, then
 * uses dirPrefix to put the spelling found on disk back behind the same directory text. findOnPath
 * tries the name in each directory pathDirs lists. Nothing is kept between calls, and a failed
 * lookup comes back empty.
 */
#include "platform/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <vector>

#include "text/Text.h"

namespace platform {

std::string joinPath(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (!path.empty() && path.back() != kPathSeparator) path += kPathSeparator;
    path += name;
    return path;
}

bool isPlainFileName(std::string_view name) {
    // A NUL would end the name early at the system call: another file.
    return !name.empty() && name != "." && name != ".." &&
           name.find(kPathSeparator) == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string dirName(std::string_view path) {
    const auto slash = path.rfind(kPathSeparator);
    if (slash == std::string_view::npos) return {};
    // For "/etc" the substr below would give "", which means no directory part.
    if (slash == 0) return std::string(1, kPathSeparator);
    return std::string(path.substr(0, slash));
}

std::string parentDir(std::string_view path) {
    if (path.find(kPathSeparator) == std::string_view::npos) return std::string(1, '.');
    return dirName(path);
}

std::string baseName(std::string_view path) {
    const auto slash = path.rfind(kPathSeparator);
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string dirPrefix(std::string_view path) {
    const auto slash = path.rfind(kPathSeparator);
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::optional<std::string> resolveCase(const std::string& path) {
    struct stat st {};
    if (path.empty()) return std::nullopt;
    // stat follows links, so a dangling link fails here, yet its own entry can still match in the
    // scan below.
    if (::stat(path.c_str(), &st) == 0) return path;

    const std::string name = baseName(path);
    // "dir/" has no last component to compare, so only the stat above can find it.
    if (name.empty()) return std::nullopt;

    // For a bare name this opens ".", while dirPrefix below gives "", so the result gains no "./".
    DIR* d = ::opendir(parentDir(path).c_str());
    if (!d) return std::nullopt;
    const std::string wanted = text::folded(name);
    std::vector<std::string> matches;
    while (const dirent* e = ::readdir(d)) {
        if (text::folded(e->d_name) == wanted) matches.emplace_back(e->d_name);
    }
    ::closedir(d);
    if (matches.empty()) return std::nullopt;
    // Several spellings can exist side by side here; take the first in name order
    // so the choice does not depend on the directory's internal order.
    std::sort(matches.begin(), matches.end());
    return dirPrefix(path) + matches.front();
}

std::vector<std::string> pathDirs() {
    std::vector<std::string> dirs;
    const char* path = std::getenv("PATH");
    if (!path) return dirs;
    std::string_view rest(path);
    for (;;) {
        const std::size_t colon = rest.find(':');
        // Without a colon, substr(0, npos) takes all that is left. "/bin::/usr" gives "/bin", "."
        // and "/usr"; a PATH set to "" gives one ".".
        const std::string_view entry = rest.substr(0, colon);
        dirs.emplace_back(entry.empty() ? std::string_view(".") : entry);
        if (colon == std::string_view::npos) return dirs;
        rest.remove_prefix(colon + 1);
    }
}

std::string findOnPath(std::string_view name) {
    if (name.empty()) return {};
    for (const std::string& dir : pathDirs()) {
        std::string candidate = joinPath(dir, name);
        struct stat st {};
        // Directories usually carry execute bits too, so X_OK alone would accept one.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::faccessat(AT_FDCWD, candidate.c_str(), X_OK, AT_EACCESS) == 0) {
            return candidate;
        }
    }
    return {};
}

std::string hostName() {
    std::array<char, HOST_NAME_MAX + 1> name{};
    // The last byte is held back and stays zero, so the name is terminated even when it fills the
    // rest.
    if (::gethostname(name.data(), name.size() - 1) != 0) return {};
    return name.data();
}

std::string launcherDir() {
    std::string buf(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    // readlink cuts a long target without an error, so a full buffer may hold only part of the
    // path and is refused.
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return {};
    buf.resize(static_cast<std::size_t>(n));
    return dirName(buf);
}

}  // namespace platform
