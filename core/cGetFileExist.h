#pragma once

#include <string>

// Tells whether a file can be opened for reading.
class cGetFileExist {
public:
    // True when strPathName names a regular file that can be opened for reading.
    // A final separator is removed from the caller's variable first. The name is
    // matched as Windows matches it: when it does not exist as spelled but one
    // entry of its directory has the same name without regard to letter case,
    // strPathName is set to the name on disk, so callers open and pass on the
    // file that really is there. A directory, a missing file and an unreadable
    // one are all false.
    bool GetFileExistence(std::string& strPathName) const;
};
