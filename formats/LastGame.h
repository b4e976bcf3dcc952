#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Status.h"

// The game last selected in each launcher directory, kept in a state file of
// the launcher's own (never in QVT.ini, which the Windows side shares), so
// that the next start shows it again. One small file a directory, named by a
// hash of the directory's bytes, holding the directory itself (so a hash
// collision reads as no game), the ROM name, the game name and the list row
// the game was on:
//   "TarvixLauncher last game" LF, then for each of the four: its length in
//   bytes, a blank, the bytes, LF. The row is in decimal digits; a file
//   without it (the three others alone) is a game whose row is not known.
// Lengths make any byte safe in a name: a catalogue field may hold line ends.
namespace formats {

struct LastGame {
    std::string rom;   // UTF-8, as the catalogue gives it
    std::string name;  // UTF-8
    int row = -1;      // the list row it was on, -1 when not known
    bool operator==(const LastGame&) const = default;
};

// The largest state file. What the launcher writes for any game it lists is
// far less: the two fields are catalogue fields, at most kFieldCap bytes as
// parsed and three times that decoded, and the rest leaves room for a
// directory path many times the system's 4096-byte limit. A larger file was
// not written by the launcher (damage, or another program's) and is not read:
// it would be read whole, twice at every start, before the window shows.
inline constexpr std::size_t kLastGameMaxBytes = 64 * 1024;

// The file for `launcherDir` (its bytes) below `stateDir`.
std::string lastGameFile(const std::string& stateDir, std::string_view launcherDir);

// The game remembered for `launcherDir`; nothing when there is none, or the
// file is missing, damaged, larger than kLastGameMaxBytes (refused by its size,
// unread) or for another directory.
std::optional<LastGame> readLastGame(const std::string& stateDir, std::string_view launcherDir);

// Remembers `game` for `launcherDir`, replacing the file whole (a reader sees
// the old game or the new one), making the directories it needs. A game whose
// file would be larger than kLastGameMaxBytes is refused, the file left as it
// is.
platform::Status writeLastGame(const std::string& stateDir, std::string_view launcherDir,
                               const LastGame& game);

// The file's bytes, and back; exposed for the tests and the fuzz target.
std::string lastGameBytes(std::string_view launcherDir, const LastGame& game);
std::optional<LastGame> parseLastGame(std::string_view bytes, std::string_view launcherDir);

}  // namespace formats
