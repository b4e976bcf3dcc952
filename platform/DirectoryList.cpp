/*
 * Reads a directory in one pass, settling each entry's type on the way, then sorts; a failure
 * midway discards the partial list.
 */
#include "platform/DirectoryList.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace platform {

int listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    DIR* d = ::opendir(path.c_str());
    if (!d) return errno;
    // Belongs to `d`: closedir closes it too.
    const int fd = ::dirfd(d);
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            error = errno;
            break;
        }
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        bool regular = e->d_type == DT_REG;
        // A link is judged by what it points to; some file systems tell no type.
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st {};
            // Flags 0 follow a link; a dangling one fails here and stays listed, as not regular.
            regular = ::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        entries.push_back({std::string(name), regular});
    }
    ::closedir(d);
    if (error != 0) {
        entries.clear();
        return error;
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return 0;
}

}  // namespace platform
