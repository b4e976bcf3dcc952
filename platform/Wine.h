#pragma once

#include <string>
#include <vector>

// Starting a Windows program through Wine: how to tell one, and the Windows form
// of the paths it is given.
namespace platform::wine {

enum class ExeForm {
    kNotWindows,  // does not start with "MZ", or cannot be read
    kWindows,     // "MZ" and at least the 64-byte header every such program has
    kTooShort,    // "MZ" and nothing that could be a program
};

ExeForm examine(const std::string& path);

// `path` made absolute against the current directory ("./" and "//" dropped).
std::string absolutePath(const std::string& path);

// The drive Wine maps to the Linux root: "/roms/a b.zip" is "Z:\roms\a b.zip".
std::string zDrivePath(const std::string& absolute);

// The Windows forms of `paths`, each made absolute first: what `winepath -w`
// (found on PATH) answers, or by the Z: drive rule when there is no winepath, or
// it fails, or it takes longer than `timeoutMs` (it may set up Wine's
// directory on its first run).
std::vector<std::string> windowsPaths(const std::vector<std::string>& paths, int timeoutMs = 10000);

}  // namespace platform::wine
