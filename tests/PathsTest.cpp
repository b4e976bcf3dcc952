/*
 * Checks path joining on plain strings, then case-insensitive lookup against real files in a
 * temporary directory, where a file added midway changes what the same query returns.
 */
#include <gtest/gtest.h>

#include "platform/Paths.h"
#include "tests/support/TestSupport.h"

using testsupport::TempDir;
using testsupport::writeFile;

namespace {

TEST(Paths, JoinAddsTheSeparatorOnlyWhenMissing) {
    EXPECT_EQ(platform::joinPath("/roms/", "a.zip"), "/roms/a.zip");
    EXPECT_EQ(platform::joinPath("/roms", "a.zip"), "/roms/a.zip");
    // An empty directory adds no separator, since "/a.zip" would turn a relative name into one at
    // the root.
    EXPECT_EQ(platform::joinPath("", "a.zip"), "a.zip");
    EXPECT_EQ(platform::joinPath("/", "QVT.ini"), "/QVT.ini");
}

TEST(Paths, ResolvesLetterCaseLikeWindows) {
    TempDir dir;
    writeFile(dir.file("Game1.ZIP"), "x");
    writeFile(dir.file("ＡＢＣ.bmp"), "x");
    EXPECT_EQ(platform::resolveCase(dir.file("Game1.ZIP")), dir.file("Game1.ZIP"));
    EXPECT_EQ(platform::resolveCase(dir.file("game1.zip")), dir.file("Game1.ZIP"));
    // Full-width letters match across case too, not just ASCII.
    EXPECT_EQ(platform::resolveCase(dir.file("ａｂｃ.BMP")), dir.file("ＡＢＣ.bmp"));
    EXPECT_EQ(platform::resolveCase(dir.file("game2.zip")), std::nullopt);
    // Two spellings: the exact one wins, else the first in name order.
    writeFile(dir.file("game1.zip"), "y");
    EXPECT_EQ(platform::resolveCase(dir.file("game1.zip")), dir.file("game1.zip"));
    // Neither spelling is exact; 'G' (0x47) sorts before 'g' (0x67), so Game1.ZIP wins.
    EXPECT_EQ(platform::resolveCase(dir.file("GAME1.zip")), dir.file("Game1.ZIP"));
}

}  // namespace
