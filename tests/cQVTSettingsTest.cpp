/*
 * Checks how cQVT reads and writes QVT.ini. FunkNums takes a directory, forms the file names in it
 * and fills the directory fields, while the static functions read or write one value in a named
 * file. The file holds code page 932 text with CRLF line ends and the strings in memory are UTF-8,
 * so writes are checked against raw bytes and reads against UTF-8.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/cQVT.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestSupport.h"

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

TEST(cQVTBinding, WithoutSettingsFileEverythingIsEmpty) {
    TempDir dir;
    fakes::FakeServices services;
    fakes::MainControls window;
    cQVT qvt(services.view(), window.shared);
    qvt.FunkNums(dir.path());
    EXPECT_EQ(qvt.IniFile, dir.file("QVT.ini"));
    EXPECT_EQ(qvt.qvtCsv, dir.file("QVT.CSV"));
    EXPECT_EQ(qvt.qvtZipDir, "");
    EXPECT_EQ(qvt.qvtBMPDir, "");
    EXPECT_EQ(qvt.qvtTarvixDir, "");
    EXPECT_EQ(qvt.GameFile, "");
    EXPECT_FALSE(testsupport::exists(qvt.IniFile));  // reading creates nothing
}

TEST(cQVTBinding, ReadsTheDirectoriesWholeAndAsStored) {
    TempDir dir;
    // Longer than 49 bytes: a value cut there would break every path made from it.
    const std::string longDir = "/home/user/" + std::string(60, 'r') + "/ゲーム/";
    // The directory name is in code page 932 bytes here and in UTF-8 in longDir, so the comparison
    // covers the conversion as well as the length.
    writeFile(dir.file("QVT.ini"),
              "[Tarvix]\r\nRomDirectry=" + std::string("/home/user/") + std::string(60, 'r') +
                  "/\x83\x51\x81\x5B\x83\x80/\r\nTarvixDirectry=/opt/tarvix\r\n"
                  "BMPDirectry=pics\r\n");
    fakes::FakeServices services;
    fakes::MainControls window;
    cQVT qvt(services.view(), window.shared);
    qvt.FunkNums(dir.path() + "/");  // a directory given with its separator
    EXPECT_EQ(qvt.IniFile, dir.file("QVT.ini"));
    EXPECT_EQ(qvt.qvtZipDir, longDir);
    EXPECT_EQ(qvt.qvtTarvixDir, "/opt/tarvix");  // kept without the final separator
    EXPECT_EQ(qvt.qvtBMPDir, "pics");
}

TEST(cQVTBinding, BufEditCutsAtTheFirstNul) {
    // The length of 7 keeps the NUL and the text after it in the input.
    EXPECT_EQ(cQVT::BufEdit(std::string("abc\0def", 7)), "abc");
    EXPECT_EQ(cQVT::BufEdit("abc"), "abc");
    EXPECT_EQ(cQVT::BufEdit(""), "");
}

TEST(cQVTSettings, WritesAndReadsBack) {
    TempDir dir;
    const std::string ini = dir.file("QVT.ini");
    // The first write makes the file and its section, the second replaces the value in place, and
    // the third adds a line to the same section.
    ASSERT_TRUE(cQVT::Y_SetINIValue("Tarvix", "VSync", "On", ini).ok());
    ASSERT_TRUE(cQVT::Y_SetINIValue("Tarvix", "VSync", "Off", ini).ok());
    ASSERT_TRUE(cQVT::Y_SetINIValue("Tarvix", "RomDirectry", "/roms/ソフト/", ini).ok());
    // The second byte of ソ in code page 932 is 5C, the same as a backslash, and must be written
    // unchanged.
    EXPECT_EQ(readFile(ini),
              "[Tarvix]\r\nVSync=Off\r\nRomDirectry=/roms/\x83\x5C\x83\x74\x83\x67/\r\n");
    EXPECT_EQ(cQVT::Y_GetINIValue("Tarvix", "VSync", ini), "Off");
    EXPECT_EQ(cQVT::Y_GetINIValue("tarvix", "romdirectry", ini), "/roms/ソフト/");
    EXPECT_EQ(cQVT::Y_GetINIValue("Tarvix", "Joy", ini), "");
}

TEST(cQVTSettings, AFailedWriteIsReportedAndChangesNothing) {
    TempDir dir;
    const std::string ini = dir.file("QVT.ini");
    writeFile(ini, "[Tarvix]\r\nVSync=On\r\n");
    ASSERT_EQ(chmod(ini.c_str(), 0444), 0);
    const auto readOnly = cQVT::Y_SetINIValue("Tarvix", "VSync", "Off", ini);
    EXPECT_FALSE(readOnly.ok());
    EXPECT_NE(readOnly.error().find(ini), std::string::npos) << readOnly.error();
    // Writable again, so the next failure can only come from the text: ä has no place in code page
    // 932.
    ASSERT_EQ(chmod(ini.c_str(), 0644), 0);
    EXPECT_FALSE(cQVT::Y_SetINIValue("Tarvix", "RomDirectry", "/roms/ä/", ini).ok());
    // Both refused writes must leave the old content whole, not an emptied or half-written file.
    EXPECT_EQ(readFile(ini), "[Tarvix]\r\nVSync=On\r\n");
}

}  // namespace
