#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr char kPathSeparator = '/';

// Joins a directory and a name, adding the separator when the directory lacks
// it. An empty directory is the current directory: the name alone.
std::string joinPath(std::string_view dir, std::string_view name);

// True for a name that stays inside the directory it is joined to: not empty,
// no separator, not "." or "..". A ROM base name must be one.
bool isPlainFileName(std::string_view name);

// The directory part of a path ("" when it has none), without the final separator
// unless it is the root.
std::string dirName(std::string_view path);

// The directory a path's entry is in, to open or stat: dirName, or "." (the
// current directory) when the path has no separator.
std::string parentDir(std::string_view path);

// The part of a path after its last separator: the whole path when it has none,
// "" when it ends with one.
std::string baseName(std::string_view path);

// The path up to and including its last separator ("" when it has none): what
// the name of another entry of the same directory is appended to.
std::string dirPrefix(std::string_view path);

// Finds `path` the way Windows matches file names: the exact name first, else the
// first entry (in name order) of its directory whose name equals the last
// component without regard to letter case. Returns the path as it is on disk, or
// nothing when neither exists. Says nothing about the entry's type.
std::optional<std::string> resolveCase(const std::string& path);

// The entries of PATH in order, an empty one as "." (the current directory, as
// for execvp); none when PATH is not set.
std::vector<std::string> pathDirs();

// The first executable regular file named `name` (exactly) in a PATH entry, as
// that entry joined with the name; "" when there is none.
std::string findOnPath(std::string_view name);

// This machine's host name ("" when unknown).
std::string hostName();

// Directory of the running program, without the final separator ("" when unknown).
std::string launcherDir();

}  // namespace platform
