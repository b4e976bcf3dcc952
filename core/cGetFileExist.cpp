#include "core/cGetFileExist.h"

#include "platform/Files.h"
#include "platform/Paths.h"

bool cGetFileExist::GetFileExistence(std::string& strPathName) const {
    if (strPathName.empty()) return false;
    if (strPathName.back() == platform::kPathSeparator) strPathName.pop_back();
    if (strPathName.empty()) return false;

    const auto onDisk = platform::resolveCase(strPathName);
    // Linux opens directories for reading too; only a regular file counts.
    if (!onDisk || platform::files::checkReadable(*onDisk) != 0) return false;
    strPathName = *onDisk;
    return true;
}
