// Reading the settings file: the rules of the Windows profile functions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "formats/ProfileFile.h"
#include "tests/support/TestSupport.h"

using namespace std::string_view_literals;
using formats::readProfileString;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// One lookup in one file. A row passes when the reader, given the file's raw bytes, returns
// exactly this text for the section and key.
struct ReadCase {
    const char* what;
    // A plain literal is measured only up to its first NUL, so a row with NUL bytes needs the sv
    // suffix to reach the disk whole, as the garbage row does.
    std::string_view file;  // bytes on disk, code page 932
    const char* section;    // UTF-8
    const char* key;
    // Empty stands both for a key that is not found and for a key with an empty value: the reader
    // returns a plain string, so a row cannot tell the two apart.
    const char* want;
};

// A hex escape takes in every hex digit that follows it, so a byte written this way must be
// followed by something that is no hex digit, such as the z in \x85\x40z. Before a digit or a
// letter from a to f the literal has to be split in two.
const ReadCase kReadCases[] = {
    {"comment lines are skipped, also after blanks",
     "[Tarvix]\r\n;VSync=On\r\n \t; VGA=On\r\nVSync=Off\r\nVGA=Off\r\n", "Tarvix", "VSync", "Off"},
    {"a comment is no key", "[Tarvix]\r\n;Joy=1\r\n", "Tarvix", ";Joy", ""},
    {"# is part of the key name", "[Tarvix]\r\n#Joy=1\r\n", "Tarvix", "#Joy", "1"},
    {"# key is not the plain key", "[Tarvix]\r\n#Joy=1\r\n", "Tarvix", "Joy", ""},
    {"; after a value is part of it", "[Tarvix]\r\nJoy=1 ; one\r\n", "Tarvix", "Joy", "1 ; one"},
    {"names match without regard to ASCII case", "[tARVIX]\r\nvsync=On\r\n", "Tarvix", "VSync",
     "On"},
    {"full-width letters fold too", "[\x82\x60\x82\x81]\r\n\x82\x60=v\r\n", "ａＡ", "ａ", "v"},
    // ア is 0x83 0x41 and ヂ is 0x83 0x61: folding raw bytes would make them one name.
    {"trail bytes are not case-folded (key)", "[Tarvix]\r\n\x83\x61=di\r\n\x83\x41=a\r\n", "Tarvix",
     "ア", "a"},
    {"trail bytes are not case-folded (key, other way)",
     "[Tarvix]\r\n\x83\x41=a\r\n\x83\x61=di\r\n", "Tarvix", "ヂ", "di"},
    {"trail bytes are not case-folded (section)", "[\x83\x61]\r\nK=di\r\n[\x83\x41]\r\nK=a\r\n",
     "ア", "K", "a"},
    {"blanks around names and values go, inside stay",
     "[ \tTarvix \t]\r\n \tRom Dir \t= \t/roms/my games/ \t\r\n", "Tarvix", "Rom Dir",
     "/roms/my games/"},
    {"blanks inside a name are part of it", "[Tarvix]\r\nRom Dir=1\r\n", "Tarvix", "RomDir", ""},
    {"double quotes go, blanks inside stay", "[Tarvix]\r\nK=  \"  a b  \"  \r\n", "Tarvix", "K",
     "  a b  "},
    {"single quotes go", "[Tarvix]\r\nK='x'\r\n", "Tarvix", "K", "x"},
    {"quotes that do not match stay", "[Tarvix]\r\nK=\"x'\r\n", "Tarvix", "K", "\"x'"},
    {"a lone quote stays", "[Tarvix]\r\nK=\"\r\n", "Tarvix", "K", "\""},
    {"only one pair of quotes goes", "[Tarvix]\r\nK=\"\"x\"\"\r\n", "Tarvix", "K", "\"x\""},
    {"Key= is the empty value, and it is the first", "[Tarvix]\r\nK=\r\nK=late\r\n", "Tarvix", "K",
     ""},
    {"the first matching key wins", "[Tarvix]\r\nK=1\r\nk=2\r\n", "Tarvix", "K", "1"},
    {"only the first matching section is searched",
     "[Tarvix]\r\nA=1\r\n[Other]\r\nB=x\r\n[tarvix]\r\nB=3\r\n", "Tarvix", "B", ""},
    {"a key of another section is not found", "[Other]\r\nK=1\r\n[Tarvix]\r\n", "Tarvix", "K", ""},
    {"LF line ends", "[Tarvix]\nA=1\nB=2\n", "Tarvix", "B", "2"},
    {"CR line ends", "[Tarvix]\rA=1\rB=2\r", "Tarvix", "A", "1"},
    {"mixed line ends, last line without end", "[Tarvix]\r\nA=1\nB=2\rC=3", "Tarvix", "C", "3"},
    {"a UTF-8 byte-order mark is skipped", "\xEF\xBB\xBF[Tarvix]\r\nA=1\r\n", "Tarvix", "A", "1"},
    {"garbage and invalid bytes break no other line",
     "\0\xFF\x80[\x01\x02\r\n[Tarvix]\r\n\x85\x40\xFD\xFE=\x81\r\n\0=\0\r\nA=1\r\n"sv, "Tarvix",
     "A", "1"},
    {"invalid bytes in a value read as ・", "[Tarvix]\r\nB=\x85\x40z\x81\r\n", "Tarvix", "B",
     "・z・"},
    {"a key before any section belongs to none", "A=0\r\n[Tarvix]\r\nB=1\r\n", "Tarvix", "A", ""},
    {"a line without = is no key", "[Tarvix]\r\nA\r\nA=1\r\n", "Tarvix", "A", "1"},
    {"[ without ] is no header", "[Tarvix]\r\n[Broken\r\nA=1\r\n", "Tarvix", "A", "1"},
    {"a section with ソ (0x83 0x5C)", "[\x83\x5C]\r\nA=1\r\n", "ソ", "A", "1"},
    // A byte search for "]" would end the name at the trail byte of ゾ.
    {"a section with ゾ (0x83 0x5D)", "[\x83\x5D\x83\x5D]\r\nA=1\r\n", "ゾゾ", "A", "1"},
    {"a Japanese value with ソ and half-width katakana",
     "[Tarvix]\r\nA=\x83\x5C\xCC\xA7\xB2\xD9\r\n", "Tarvix", "A", "ソﾌｧｲﾙ"},
};

// Every row goes through the single and the several-key reader. The second asks for the same key
// on both sides of a missing one, so its results must keep the order and number of the keys: the
// LF row must give 2, empty, 2.
TEST(ProfileFileRead, FollowsTheProfileRules) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    for (const ReadCase& c : kReadCases) {
        // All rows share one path, so contents remembered from an earlier row would show up as a
        // wrong value here.
        writeFile(path, c.file);
        // A failed expectation does not end the loop, and the row's description tells which one it
        // was.
        EXPECT_EQ(readProfileString(c.section, c.key, path), c.want) << c.what;
        // Several keys from one reading, each as it reads alone.
        EXPECT_EQ(formats::readProfileStrings(c.section, {c.key, "NoSuchKey", c.key}, path),
                  (std::vector<std::string>{c.want, "", c.want}))
            << c.what;
    }
}

TEST(ProfileFileRead, MissingPartsReadEmpty) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    EXPECT_EQ(readProfileString("Tarvix", "A", path), "");  // no file
    writeFile(path, "[Tarvix]\r\nA=1\r\n");
    EXPECT_EQ(readProfileString("Other", "A", path), "");
    EXPECT_EQ(readProfileString("Tarvix", "B", path), "");
    // The control for the lines above: the file can be read, so their empty results come from the
    // missing names.
    EXPECT_EQ(readProfileString("Tarvix", "A", path), "1");
    // On POSIX systems a directory can be opened for reading and fails only when it is read, so a
    // failed read has to count as empty as well as a failed open.
    EXPECT_EQ(readProfileString("Tarvix", "A", dir.path()), "");  // a directory
    // Here a regular file stands where a directory is needed, which is a different system error
    // from a missing file but must give the same result.
    EXPECT_EQ(readProfileString("Tarvix", "A", dir.file("QVT.ini/x")), "");
}

TEST(ProfileFileRead, UnreadableFileReadsEmpty) {
    TempDir dir;
    const std::string readable = dir.file("readable.ini");
    const std::string locked = dir.file("locked.ini");
    writeFile(readable, "[Tarvix]\r\nA=1\r\n");
    writeFile(locked, "[Tarvix]\r\nA=1\r\n");
    // Set outright, so that the umask cannot decide whether the unprivileged reader may open the
    // file.
    ASSERT_EQ(::chmod(readable.c_str(), 0644), 0);
    // Write permission for the owner alone: nobody may read, not even the owner.
    ASSERT_EQ(::chmod(locked.c_str(), 0200), 0);
    // Root passes over permission bits, so the reads must run without its rights. The readable
    // file is the control: without it, a process that could open neither file would pass too.
    EXPECT_TRUE(testsupport::runUnprivileged([&] {
        return readProfileString("Tarvix", "A", readable) == "1" &&
               readProfileString("Tarvix", "A", locked).empty();
    }));
}

TEST(ProfileFileRead, ReadsLongValuesAndLargeFilesWhole) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    std::string longValue;
    // Runs through a to z and starts again, 5000 characters in all, so a piece that is lost,
    // doubled or moved changes the text and not just its length.
    for (int i = 0; longValue.size() < 5000; ++i) longValue += static_cast<char>('a' + i % 26);
    std::string big;
    // Each round adds a little over 200 bytes, which makes about 46,000 sections before the one
    // that is looked up.
    for (int i = 0; big.size() < 10'000'000; ++i) {
        big += "[S" + std::to_string(i) + "]\r\nKey=" + std::string(200, 'x') + "\r\n";
    }
    // The wanted section comes last, so a limit on the size read would lose it. The final line has
    // no line end, which checks the very last bytes too.
    big += "[Tarvix]\r\nLong=" + longValue + "\r\nLast=end";
    writeFile(path, big);
    EXPECT_EQ(readProfileString("Tarvix", "Long", path), longValue);
    EXPECT_EQ(readProfileString("Tarvix", "Last", path), "end");
}

}  // namespace
