#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Status.h"

namespace core {

struct SkippedArchive {
    std::string file;    // the archive's name in the ROM directory, as the system gives it
    std::string reason;  // why no game was added for it
};

struct RomsAdded {
    std::string romDir;              // the directory listed
    std::vector<std::string> added;  // the games added, in the order of their archives' names
    std::size_t alreadyListed = 0;   // archives the catalogue named already
    std::vector<SkippedArchive> skipped;
};

// Fills the catalogue QVT.CSV of `launcherDir` (the directory with QVT.ini)
// from the ROM directory of its settings, taken from `launcherDir` when
// relative, as the launch started there takes it. Every regular file (or link
// to one) whose name ends in ".zip" in any letter case is an archive; one the
// catalogue does not name yet (ROM names compared without regard to letter
// case, as the launch finds an archive) becomes the record a drop of it adds:
// "base","不明","base","不明". Of two archives that differ only in letter case
// the first in name order is added and the other counts as listed, as the
// launch would find the first. An archive whose record the catalogue cannot
// take, or whose name without ".zip" the launch would refuse ("." and ".."),
// is skipped with the reason. The records go in as one batch (one lock, all
// or none, whatever ends the program; see formats::catalogue::appendRecords),
// and the catalogue's ROM names are read again under its lock: of two runs at
// once, the second counts what the first added as listed.
// Fails, with nothing written, on a missing QVT.ini, an empty ROM directory
// setting, a ROM directory that cannot be listed, or a failed write.
platform::Result<RomsAdded> addRomsFromFolder(const std::string& launcherDir);

}  // namespace core
