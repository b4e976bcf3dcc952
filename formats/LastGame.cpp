#include "formats/LastGame.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "formats/CatalogueRecord.h"
#include "platform/Files.h"

namespace formats {
namespace {

namespace files = platform::files;

constexpr std::string_view kHeader = "TarvixLauncher last game\n";

// A game of the longest fields the catalogue gives, decoded, in a directory of
// eight times the system's longest path, fits.
constexpr std::size_t kEntryOverhead = 8;  // the length's digits, the blank, the LF
static_assert(kHeader.size() + 8 * 4096 + kEntryOverhead +
                  2 * (3 * catalogue::kFieldCap + kEntryOverhead) + 10 + kEntryOverhead <=
              kLastGameMaxBytes);

// FNV-1a: a stable name for a directory of any length or bytes.
std::uint64_t hashOf(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3u;
    }
    return h;
}

// The length counts bytes, not characters: "ab" becomes "2 ab" and LF, and an empty value becomes
// "0 " and LF.
void appendEntry(std::string& out, std::string_view value) {
    out += std::to_string(value.size());
    out += ' ';
    out += value;
    out += '\n';
}

// One "length blank bytes LF" at `at`, moving past it.
std::optional<std::string_view> readEntry(std::string_view bytes, std::size_t& at) {
    std::size_t length = 0;
    const char* begin = bytes.data() + at;
    const char* end = bytes.data() + bytes.size();
    const auto [next, error] = std::from_chars(begin, end, length);
    // A number too large for size_t fails here too, and ruling out next == end keeps start within
    // bytes.
    if (error != std::errc() || next == begin || next == end || *next != ' ') return std::nullopt;
    const std::size_t start = static_cast<std::size_t>(next - bytes.data()) + 1;
    // The first test must come before the sum: it bounds length by what is left, so start + length
    // cannot wrap. For "3 abc" LF, start is 2, the LF is found at 5 and `at` becomes 6.
    if (length > bytes.size() - start || start + length >= bytes.size() ||
        bytes[start + length] != '\n') {
        return std::nullopt;
    }
    // Moved only on success; a refused entry leaves `at` where it was.
    at = start + length + 1;
    return bytes.substr(start, length);
}

}  // namespace

std::string lastGameFile(const std::string& stateDir, std::string_view launcherDir) {
    char name[32];
    std::snprintf(name, sizeof name, "%016llx",
                  static_cast<unsigned long long>(hashOf(launcherDir)));
    return stateDir + "/last-game/" + name;
}

std::string lastGameBytes(std::string_view launcherDir, const LastGame& game) {
    std::string out(kHeader);
    appendEntry(out, launcherDir);
    appendEntry(out, game.rom);
    appendEntry(out, game.name);
    if (game.row >= 0) appendEntry(out, std::to_string(game.row));
    return out;
}

std::optional<LastGame> parseLastGame(std::string_view bytes, std::string_view launcherDir) {
    if (bytes.substr(0, kHeader.size()) != kHeader) return std::nullopt;
    std::size_t at = kHeader.size();
    const auto dir = readEntry(bytes, at);
    if (!dir || *dir != launcherDir) return std::nullopt;
    const auto rom = readEntry(bytes, at);
    if (!rom) return std::nullopt;
    const auto name = readEntry(bytes, at);
    if (!name) return std::nullopt;
    LastGame game{std::string(*rom), std::string(*name)};
    if (at != bytes.size()) {
        const auto row = readEntry(bytes, at);
        if (!row || at != bytes.size() || row->empty()) return std::nullopt;
        const char* end = row->data() + row->size();
        const auto [next, error] = std::from_chars(row->data(), end, game.row);
        if (error != std::errc() || next != end || game.row < 0) return std::nullopt;
    }
    return game;
}

std::optional<LastGame> readLastGame(const std::string& stateDir, std::string_view launcherDir) {
    if (stateDir.empty()) return std::nullopt;
    files::InputFile file(lastGameFile(stateDir, launcherDir));
    if (!file.isOpen() || file.state().size > kLastGameMaxBytes) return std::nullopt;
    // One byte more than its size: a file that grew since it was opened is
    // damaged as well, and read no further.
    const auto size = static_cast<std::size_t>(file.state().size);
    std::string bytes(size + 1, '\0');
    std::size_t used = 0;
    while (used < bytes.size()) {
        const std::size_t n = file.read(bytes.data() + used, bytes.size() - used);
        if (n == 0) break;
        used += n;
    }
    if (file.error() != 0 || used > size) return std::nullopt;
    bytes.resize(used);
    return parseLastGame(bytes, launcherDir);
}

platform::Status writeLastGame(const std::string& stateDir, std::string_view launcherDir,
                               const LastGame& game) {
    const auto failure = [](int error) {
        return platform::Status::failure("前回のゲームを記録できません（" +
                                         files::errorText(error) + "）。");
    };
    if (stateDir.empty()) return failure(ENOENT);
    std::string bytes = lastGameBytes(launcherDir, game);
    if (bytes.size() > kLastGameMaxBytes) return failure(EFBIG);
    if (const int error = files::makeDirectories(stateDir + "/last-game", 0700)) {
        return failure(error);
    }
    // Written at every selection, on the window's thread: replaced whole, but
    // not waited for on disk. A power cut may bring back the game before. The
    // file is the launcher's own, its old bytes of no use: it is written where
    // it is named, without the checks a file that the user shares gets.
    const files::Replaced replaced =
        files::replaceFile(lastGameFile(stateDir, launcherDir),
                           [&](const files::FileState&, std::string) -> std::optional<std::string> {
                               return std::move(bytes);
                           },
                           {.followLinks = false,
                            .mustBeWritable = false,
                            .readOld = false,
                            .durability = files::Durability::kAtomic});
    return replaced.error == 0 ? platform::Status() : failure(replaced.error);
}

}  // namespace formats
