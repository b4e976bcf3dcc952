#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "formats/LastGame.h"
#include "tests/support/TestSupport.h"

namespace {

using formats::LastGame;
using testsupport::TempDir;

TEST(LastGame, RemembersOneGameForEachDirectory) {
    TempDir tmp;
    const std::string state = tmp.path() + "/state/tarvixlauncher";  // made when first written
    const LastGame first{"game1", "ゲーム1"};
    // A name may hold a line end or any byte: the lengths keep it whole.
    const LastGame odd{"odd\nrom", std::string("na\0me\r\n", 7)};
    ASSERT_TRUE(formats::writeLastGame(state, "/games/a", first).ok());
    ASSERT_TRUE(formats::writeLastGame(state, "/games/\x83\x8D", odd).ok());
    EXPECT_EQ(formats::readLastGame(state, "/games/a"), first);
    EXPECT_EQ(formats::readLastGame(state, "/games/\x83\x8D"), odd);
    EXPECT_EQ(formats::readLastGame(state, "/games/b"), std::nullopt);

    // With the row it was on, which a refresh looks at first.
    const LastGame second{"game2", "ゲーム2", 41};
    ASSERT_TRUE(formats::writeLastGame(state, "/games/a", second).ok());
    EXPECT_EQ(formats::readLastGame(state, "/games/a"), second);
    // A file without the row is a game whose row is not known.
    EXPECT_EQ(formats::parseLastGame("TarvixLauncher last game\n2 /d\n3 rom\n4 name\n", "/d"),
              (LastGame{"rom", "name", -1}));
}

TEST(LastGame, ADamagedFileIsNoGame) {
    const std::string good = formats::lastGameBytes("/d", {"rom", "name"});
    ASSERT_TRUE(formats::parseLastGame(good, "/d").has_value());
    const std::string cases[] = {
        "",
        good.substr(0, good.size() - 1),  // cut short
        good + "x",                       // trailing bytes
        "TarvixLauncher last game\n2 /d\n3 rom\n99 name\n",
        "TarvixLauncher last game\n2 /d\n3 rom\n-1 name\n",
        "TarvixLauncher last game\n2 /d\n3 rom\n4 name",  // no final LF
        "another header\n2 /d\n3 rom\n4 name\n",
        // A row that is no row.
        "TarvixLauncher last game\n2 /d\n3 rom\n4 name\n0 \n",
        "TarvixLauncher last game\n2 /d\n3 rom\n4 name\n2 -1\n",
        "TarvixLauncher last game\n2 /d\n3 rom\n4 name\n2 4x\n",
        "TarvixLauncher last game\n2 /d\n3 rom\n4 name\n11 99999999999\n",
        "TarvixLauncher last game\n2 /d\n3 rom\n4 name\n1 4\n1 5\n",
    };
    for (const std::string& bytes : cases) {
        EXPECT_EQ(formats::parseLastGame(bytes, "/d"), std::nullopt) << bytes;
    }
    // The file of another directory (a hash collision) is no game for this one.
    EXPECT_EQ(formats::parseLastGame(good, "/e"), std::nullopt);
}

// The bytes this thread has read through read() and its kin, as the kernel
// counts them (/proc's rchar, sparse files included); none where the kernel
// keeps no count.
std::optional<std::uint64_t> bytesReadByThisThread() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return std::nullopt;
}

// A game whose file is `size` bytes for directory `dir`: its name fills the
// rest (the caller checks the size; near a new digit of the name's length
// there may be none).
formats::LastGame gameOfFileSize(std::string_view dir, std::size_t size) {
    formats::LastGame game{"rom", ""};
    for (int step = 0; step < 4; ++step) {
        const std::size_t now = formats::lastGameBytes(dir, game).size();
        if (now == size) break;
        game.name.resize(game.name.size() + size - now, 'n');
    }
    return game;
}

// A file larger than any the launcher writes is refused by its size, unread:
// reading it whole, twice at every start, held up the window.
TEST(LastGame, AFileLargerThanAnyWrittenIsRefusedUnread) {
    TempDir tmp;
    const std::string state = tmp.path() + "/tarvixlauncher";
    const std::string dir = "/games/a";
    const std::string file = formats::lastGameFile(state, dir);
    const std::size_t limit = formats::kLastGameMaxBytes;
    const formats::LastGame atLimit = gameOfFileSize(dir, limit);
    ASSERT_EQ(formats::lastGameBytes(dir, atLimit).size(), limit);
    formats::LastGame overLimit = atLimit;
    overLimit.name += 'n';
    ASSERT_EQ(formats::lastGameBytes(dir, overLimit).size(), limit + 1);

    // The largest the launcher writes is written and read back.
    ASSERT_TRUE(formats::writeLastGame(state, dir, atLimit).ok());
    EXPECT_EQ(formats::readLastGame(state, dir), atLimit);

    const std::string small = formats::lastGameBytes(dir, {"game1", "ゲーム1"});
    const std::uint64_t gib = std::uint64_t{1} << 30;
    const struct {
        const char* what;
        std::string bytes;   // at the file's start
        std::uint64_t size;  // the file's size, the rest a hole
    } cases[] = {
        {"a good state with a sparse tail of 1 GiB", small, gib},
        {"1 GiB of nothing", "", gib},
        {"a good state one byte over the limit", formats::lastGameBytes(dir, overLimit), limit + 1},
    };
    bool counted = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(file, c.bytes);
        ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(c.size)), 0);
        const auto before = bytesReadByThisThread();
        EXPECT_EQ(formats::readLastGame(state, dir), std::nullopt);
        const auto after = bytesReadByThisThread();
        if (!before || !after) {
            counted = false;
            continue;
        }
        // Less than a page: the count's own reading of /proc, and no byte of the file.
        EXPECT_LT(*after - *before, 4096u);
    }

    // Nor is a game that would make such a file written: the file stays.
    testsupport::writeFile(file, small);
    EXPECT_FALSE(formats::writeLastGame(state, dir, overLimit).ok());
    EXPECT_TRUE(testsupport::readFile(file) == small);  // the bytes are not printed
    const std::string deep = "/" + std::string(limit, 'd');
    EXPECT_FALSE(formats::writeLastGame(state, deep, {"rom", "name"}).ok());
    EXPECT_FALSE(testsupport::exists(formats::lastGameFile(state, deep)));
    if (!counted) GTEST_SKIP() << "this kernel counts no bytes read (/proc/thread-self/io)";
}

TEST(LastGame, AStateDirectoryThatCannotBeMadeIsAnError) {
    TempDir tmp;
    // A regular file where a directory is needed stops creation whatever rights the user has,
    // which a read-only directory would not do for root.
    const std::string blocker = tmp.path() + "/file";
    std::ofstream(blocker) << "x";
    const platform::Status s =
        formats::writeLastGame(blocker + "/tarvixlauncher", "/d", {"r", "n"});
    EXPECT_FALSE(s.ok());
    // An empty state directory is an error when writing but simply no game when reading.
    EXPECT_FALSE(formats::writeLastGame("", "/d", {"r", "n"}).ok());
    EXPECT_EQ(formats::readLastGame("", "/d"), std::nullopt);
}

}  // namespace
