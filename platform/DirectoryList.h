#pragma once

#include <string>
#include <vector>

namespace platform {

struct DirectoryEntry {
    std::string name;          // as the system gives it: bytes, whatever their encoding
    bool regularFile = false;  // a regular file, or a symbolic link to one
};

// The entries of the directory `path` ("." and ".." left out) in name order
// (by bytes, so the order does not depend on the file system's), into
// `entries`. 0, or why the directory could not be listed (errno); then
// `entries` is empty.
int listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries);

}  // namespace platform
