/*
 * Checks that the last game played is stored per launcher directory under a state directory,
 * through writing and reading files and through the byte format itself. Damaged or foreign content
 * must read as no game, while a failed write must be reported as an error.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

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
    // The state directory does not exist yet, so this first write has to create it with its
    // parent.
    ASSERT_TRUE(formats::writeLastGame(state, "/games/a", first).ok());
    // The directory key is raw bytes and need not be valid UTF-8. The length 7 given for the name
    // above keeps the part after its NUL.
    ASSERT_TRUE(formats::writeLastGame(state, "/games/\x83\x8D", odd).ok());
    EXPECT_EQ(formats::readLastGame(state, "/games/a"), first);
    EXPECT_EQ(formats::readLastGame(state, "/games/\x83\x8D"), odd);
    EXPECT_EQ(formats::readLastGame(state, "/games/b"), std::nullopt);

    const LastGame second{"game2", "ゲーム2"};
    // A second write for the same directory replaces its entry.
    ASSERT_TRUE(formats::writeLastGame(state, "/games/a", second).ok());
    EXPECT_EQ(formats::readLastGame(state, "/games/a"), second);
}

TEST(LastGame, ADamagedFileIsNoGame) {
    // After a header line, the directory, ROM and name each follow as a byte count, a blank, the
    // bytes and a line feed, as in 3 rom.
    const std::string good = formats::lastGameBytes("/d", {"rom", "name"});
    // Shows that the undamaged bytes parse, so the failures below come from the damage. A count of
    // 99 reaches past the end, and -1 is no length.
    ASSERT_TRUE(formats::parseLastGame(good, "/d").has_value());
    const std::string cases[] = {
        "",
        good.substr(0, good.size() - 1),  // cut short
        good + "x",                       // trailing bytes
        "TarvixLauncher last game\n2 /d\n3 rom\n99 name\n",
        "TarvixLauncher last game\n2 /d\n3 rom\n-1 name\n",
        "TarvixLauncher last game\n2 /d\n3 rom\n4 name",  // no final LF
        "another header\n2 /d\n3 rom\n4 name\n",
    };
    for (const std::string& bytes : cases) {
        EXPECT_EQ(formats::parseLastGame(bytes, "/d"), std::nullopt) << bytes;
    }
    // The file of another directory (a hash collision) is no game for this one.
    EXPECT_EQ(formats::parseLastGame(good, "/e"), std::nullopt);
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
