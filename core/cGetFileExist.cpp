#include "core/cGetFileExist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Paths.h"

bool cGetFileExist::GetFileExistence(std::string& strPathName) const {
    if (strPathName.empty()) return false;
    if (strPathName.back() == platform::kPathSeparator) strPathName.pop_back();
    if (strPathName.empty()) return false;

    const auto onDisk = platform::resolveCase(strPathName);
    if (!onDisk) return false;
    // Linux opens directories for reading too; only a regular file counts.
    const int fd = ::open(onDisk->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (regular) strPathName = *onDisk;
    return regular;
}
