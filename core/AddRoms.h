#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/Status.h"

namespace core {

struct SkippedArchive {
    std::string file;    // the archive's name in the ROM directory, as the system gives it
    std::string reason;  // why no game was added for it; empty for an archive named ".zip"
};

// Why nothing was added, for the command line's words and the windows' alike.
struct RomsFailure {
    enum class What {
        kLauncherDir,         // the launcher's directory cannot be used
        kNoSettings,          // no QVT.ini there
        kSettingsUnreadable,  // QVT.ini cannot be read
        kNoRomDir,            // no ROM folder set
        kRomDirUnreadable,    // the ROM folder cannot be listed
        kWrite,               // the catalogue was not written (`written` below)
    };
    What what = What::kWrite;
    std::string path;     // the directory or file it is about
    int error = 0;        // the files layer's result, where there is one
    std::string written;  // kWrite: the catalogue's own message
};

struct RomsAdded {
    std::string romDir;              // the directory listed
    std::vector<std::string> added;  // the games added, in the order of their archives' names
    std::size_t alreadyListed = 0;   // archives the catalogue named already
    std::vector<SkippedArchive> skipped;
};

// What a fill did: the games, or why nothing was added.
struct RomsOutcome {
    RomsAdded roms;
    std::optional<RomsFailure> failure;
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
// With `onlyCount`, nothing is written: `added` names the games that would be
// added, before the catalogue's checks of their records.
RomsOutcome addRoms(const std::string& launcherDir, bool onlyCount = false);

// addRoms, with a failure in the command line's words.
platform::Result<RomsAdded> addRomsFromFolder(const std::string& launcherDir);
// What a failure is, in the command line's words (English).
std::string commandLineText(const RomsFailure& failure);
// What the windows tell of a fill: how many were added, already listed and
// skipped, with the first few skips' reasons; or why nothing was added.
std::string windowReport(const RomsOutcome& outcome);

}  // namespace core
