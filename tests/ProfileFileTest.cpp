/*
 * Puts exact bytes on disk, calls the profile reader or writer on them, and compares the returned
 * text or the bytes left on disk. Names, values and expected results are passed as UTF-8 while
 * many files are spelled as raw bytes, so the conversion from and to code page 932, UTF-8 and
 * UTF-16 is tested along with the parsing. Tables of cases drive the line-level rules; separate
 * tests cover permissions, links, refused text, and writers that compete or are killed. Tests work
 * in temporary directories of their own and share only constant tables and small helpers. Within a
 * test the steps often build on the file that the step before left.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ProfileFile.h"
#include "tests/support/TestSupport.h"

using namespace std::string_view_literals;
using formats::readProfileString;
using formats::writeProfileString;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// The mask keeps the permission, setuid, setgid and sticky bits and drops the file type, so the
// result compares directly with an octal mode such as 0640. A failed stat records a failure
// without ending the test.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The iterator yields names in no fixed order, so callers either expect exactly one name or check
// each name by itself. It passes over "." and ".." but not over other names with a leading dot,
// which is how a hidden temporary file gets noticed.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    return names;
}

// ---------------------------------------------------------------------------
// Reading

struct ReadCase {
    const char* what;
    // A string_view can hold NUL bytes, but only if the literal carries the sv suffix; a plain
    // literal would end at its first NUL.
    std::string_view file;  // bytes on disk, code page 932
    const char* section;    // UTF-8
    const char* key;
    // UTF-8 as well. An empty string stands both for a key that is not found and for a key with an
    // empty value, since the reader returns the same for both.
    const char* want;
};

// Each row asks for one key in one file. Rows that expect "" often hold a tempting wrong answer:
// in the row on the first matching section, B=3 stands under a second [tarvix], so a reader that
// merged sections of the same name would return 3. When adding rows, mind that a hex escape
// swallows all hex digits after it, so a letter from a to f or a digit must not follow one
// directly.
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

// All cases go through the same path, so each read has to see the bytes just written and not those
// of an earlier case. The call for several keys must return one result per requested key in the
// order asked, with "" for an unknown key and the same value again for a repeated one.
TEST(ProfileFileRead, FollowsTheProfileRules) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    for (const ReadCase& c : kReadCases) {
        writeFile(path, c.file);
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
    // Failures while reading are not reported: a missing file, section or key gives the same empty
    // string. The one read that expects "1" shows that the file itself is well formed, so the
    // empty results come from what was asked for.
    EXPECT_EQ(readProfileString("Tarvix", "A", path), "");  // no file
    writeFile(path, "[Tarvix]\r\nA=1\r\n");
    EXPECT_EQ(readProfileString("Other", "A", path), "");
    EXPECT_EQ(readProfileString("Tarvix", "B", path), "");
    EXPECT_EQ(readProfileString("Tarvix", "A", path), "1");
    EXPECT_EQ(readProfileString("Tarvix", "A", dir.path()), "");  // a directory
    // Here a regular file stands where a directory is needed, so opening fails with a different
    // error than for a file that is merely absent.
    EXPECT_EQ(readProfileString("Tarvix", "A", dir.file("QVT.ini/x")), "");
}

TEST(ProfileFileRead, UnreadableFileReadsEmpty) {
    TempDir dir;
    const std::string readable = dir.file("readable.ini");
    const std::string locked = dir.file("locked.ini");
    writeFile(readable, "[Tarvix]\r\nA=1\r\n");
    writeFile(locked, "[Tarvix]\r\nA=1\r\n");
    ASSERT_EQ(::chmod(readable.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0200), 0);
    // Root can read a file whatever its mode, so the check has to run without privileges. The
    // readable file is the control: without it, an empty result for the locked one could just mean
    // that the child cannot reach the directory.
    EXPECT_TRUE(testsupport::runUnprivileged([&] {
        return readProfileString("Tarvix", "A", readable) == "1" &&
               readProfileString("Tarvix", "A", locked).empty();
    }));
}

TEST(ProfileFileRead, ReadsLongValuesAndLargeFilesWhole) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    std::string longValue;
    // The repeating alphabet makes a shifted or shortened value differ from the expected one,
    // which a run of one letter would show only by its length.
    for (int i = 0; longValue.size() < 5000; ++i) longValue += static_cast<char>('a' + i % 26);
    std::string big;
    // Around 46,000 sections of a little over 200 bytes come before the one that is looked up, so
    // the reader must get through ten million bytes before its first match.
    for (int i = 0; big.size() < 10'000'000; ++i) {
        big += "[S" + std::to_string(i) + "]\r\nKey=" + std::string(200, 'x') + "\r\n";
    }
    // The last value ends at the last byte of the file without a line end, so losing even the
    // final byte would turn "end" into "en".
    big += "[Tarvix]\r\nLong=" + longValue + "\r\nLast=end";
    writeFile(path, big);
    EXPECT_EQ(readProfileString("Tarvix", "Long", path), longValue);
    EXPECT_EQ(readProfileString("Tarvix", "Last", path), "end");
}

// ---------------------------------------------------------------------------
// Writing

TEST(ProfileFileWrite, FreshFileMatchesWindowsByteForByte) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    const std::pair<const char*, const char*> keys[] = {
        {"RomDirectry", "/home/user/roms/"},
        {"TarvixDirectry", "/opt/tarvix/"},
        {"BMPDirectry", "/home/user/bmp/"},
        {"VSync", "On"},
        {"VGA", "Off"},
        {"Joy", "1"},
        {"ModeX", "Off"},
        {"Analyse", "On"},
    };
    // The path does not exist yet: the first write creates the file with its section header, and
    // each later one adds its line after the last key. The expected text therefore lists the keys
    // in the order of this array. A failed write ends the test, as the following ones build on it.
    for (const auto& [key, value] : keys) {
        ASSERT_TRUE(writeProfileString("Tarvix", key, value, path).ok()) << key;
    }
    EXPECT_EQ(readFile(path),
              "[Tarvix]\r\n"
              "RomDirectry=/home/user/roms/\r\n"
              "TarvixDirectry=/opt/tarvix/\r\n"
              "BMPDirectry=/home/user/bmp/\r\n"
              "VSync=On\r\n"
              "VGA=Off\r\n"
              "Joy=1\r\n"
              "ModeX=Off\r\n"
              "Analyse=On\r\n");
    // No temporary file is left behind.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"QVT.ini"});
}

struct WriteCase {
    const char* what;
    // The whole file before the write; after holds the whole file expected afterwards, so a change
    // to any other line fails the comparison too.
    std::string_view before;
    const char* section;
    const char* key;
    const char* value;
    std::string_view after;
};

// The written line takes the form key=value with CR LF, even in a file that otherwise uses LF. A
// replaced line keeps the spelling of the key found in the file but loses its blanks and whatever
// followed the old value: "vsync = Off ; old" becomes "vsync=On". A new key goes after the last
// line of the section that is not blank. Values that begin and end with blanks or quotes are
// wrapped in double quotes, because the reader removes one matching pair: 'x' is stored as "'x'"
// and comes back as 'x'.
const WriteCase kWriteCases[] = {
    {"replacing a key keeps every other byte",
     "; settings\r\n[General]\n  odd =  spacing \n\x85\x40\xFD\xFF=bad\x81\r\n\r\n"
     "[TARVIX]\r\n\x82\xA0\xFE\r\nvsync = Off ; old\r\nVGA=On\r\n",
     "Tarvix", "VSync", "On",
     "; settings\r\n[General]\n  odd =  spacing \n\x85\x40\xFD\xFF=bad\x81\r\n\r\n"
     "[TARVIX]\r\n\x82\xA0\xFE\r\nvsync=On\r\nVGA=On\r\n"},
    {"other LF line ends stay", "[Tarvix]\nA=1\nB=2\n", "Tarvix", "A", "9",
     "[Tarvix]\nA=9\r\nB=2\n"},
    {"a replaced last line gets its end", "[Tarvix]\r\nA=1", "Tarvix", "A", "9",
     "[Tarvix]\r\nA=9\r\n"},
    {"only the first key of the first section changes",
     "[Tarvix]\r\nA=1\r\nA=2\r\n[tarvix]\r\nA=3\r\n", "Tarvix", "a", "9",
     "[Tarvix]\r\nA=9\r\nA=2\r\n[tarvix]\r\nA=3\r\n"},
    {"a new key goes before the blank lines that part sections",
     "[Tarvix]\r\nA=1\r\n\r\n \r\n[Other]\r\nB=2\r\n", "Tarvix", "C", "3",
     "[Tarvix]\r\nA=1\r\nC=3\r\n\r\n \r\n[Other]\r\nB=2\r\n"},
    {"a comment is a line of the section", "[Tarvix]\r\nA=1\r\n; end\r\n\r\n[Other]\r\n", "Tarvix",
     "C", "3", "[Tarvix]\r\nA=1\r\n; end\r\nC=3\r\n\r\n[Other]\r\n"},
    {"a new key in an empty section follows its header", "[Tarvix]\r\n[Other]\r\n", "Tarvix", "C",
     "3", "[Tarvix]\r\nC=3\r\n[Other]\r\n"},
    {"a new key after a last line without end", "[Tarvix]\r\nA=1", "Tarvix", "C", "3",
     "[Tarvix]\r\nA=1\r\nC=3\r\n"},
    {"a new section at the end of a file without final line end", "[Other]\r\nB=2", "Tarvix", "C",
     "3", "[Other]\r\nB=2\r\n[Tarvix]\r\nC=3\r\n"},
    {"no blank line is added before a new section", "[Other]\nB=2\n\n", "Tarvix", "C", "3",
     "[Other]\nB=2\n\n[Tarvix]\r\nC=3\r\n"},
    {"a key before any section is not the section's", "A=0\r\n[Tarvix]\r\n", "Tarvix", "A", "1",
     "A=0\r\n[Tarvix]\r\nA=1\r\n"},
    {"a byte-order mark stays", "\xEF\xBB\xBF[Tarvix]\r\nA=1\r\n", "Tarvix", "B", "2",
     "\xEF\xBB\xBF[Tarvix]\r\nA=1\r\nB=2\r\n"},
    {"a file of only a byte-order mark", "\xEF\xBB\xBF", "Tarvix", "A", "1",
     "\xEF\xBB\xBF[Tarvix]\r\nA=1\r\n"},
    {"ヂ (0x83 0x61) is not ア (0x83 0x41)", "[Tarvix]\r\n\x83\x61=di\r\n", "Tarvix", "ア", "a",
     "[Tarvix]\r\n\x83\x61=di\r\n\x83\x41=a\r\n"},
    {"a section named with ゾ (0x83 0x5D) is found", "[\x83\x5D]\r\nA=1\r\n", "ゾ", "A", "2",
     "[\x83\x5D]\r\nA=2\r\n"},
    {"blanks at the edges of a value are kept by quoting it", "", "Tarvix", "A", "  x  ",
     "[Tarvix]\r\nA=\"  x  \"\r\n"},
    {"a quoted value keeps its quotes", "", "Tarvix", "A", "'x'", "[Tarvix]\r\nA=\"'x'\"\r\n"},
    {"names are written without their edge blanks", "", " Tarvix ", " A ", "1",
     "[Tarvix]\r\nA=1\r\n"},
};

TEST(ProfileFileWrite, ChangesOnlyTheLineOfItsKey) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    for (const WriteCase& c : kWriteCases) {
        // An empty before still creates a file, of length zero; writing to a path that does not
        // exist is covered by other tests.
        writeFile(path, c.before);
        const platform::Status s = writeProfileString(c.section, c.key, c.value, path);
        ASSERT_TRUE(s.ok()) << c.what << ": " << s.error();
        EXPECT_EQ(readFile(path), c.after) << c.what;
        // Reading back with the same arguments shows that the lookup normalises names as the
        // writer does: " Tarvix " and " A " find the line stored as A=1 under [Tarvix].
        EXPECT_EQ(readProfileString(c.section, c.key, path), c.value) << c.what;
    }
}

TEST(ProfileFileWrite, WritingAKeyTwiceLeavesOneLine) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    ASSERT_TRUE(writeProfileString("Tarvix", "VSync", "On", path).ok());
    // The second write must match the existing line without regard to case and change only its
    // value, so the spelling VSync from the first write remains.
    ASSERT_TRUE(writeProfileString("Tarvix", "vsync", "Off", path).ok());
    EXPECT_EQ(readFile(path), "[Tarvix]\r\nVSync=Off\r\n");
}

// The settings window saves its eight keys in one write; the file must end as
// eight single writes would leave it, and a refused key must leave it untouched.
TEST(ProfileFileWrite, SeveralKeysAtOnceAreTheSingleWritesInOne) {
    // The entries mix a value that is not ASCII, a key with blanks at its edges and a value that
    // needs quoting, so the batch has to convert, trim and quote just as single writes do.
    const std::vector<formats::ProfileEntry> entries = {
        {"RomDirectry", "/roms/ソフト/"}, {"VSync", "On"}, {"  Joy  ", " spaced "}, {"VGA", "Off"}};
    // The starting states differ in where the new lines must go. In the second one VSync is
    // replaced in place while the other three keys are added before the blank line, and the Joy=x
    // under [Other] must not be taken for the section's own Joy.
    const std::string states[] = {
        "",  // no file
        "; comment\r\n[Tarvix]\r\nVSync=Off\r\n\r\n[Other]\r\nJoy=x", "[tarvix]\nvga=On\n",
        "\xEF\xBB\xBF[Tarvix]\r\nBMPDirectry=/画像/\r\n",  // UTF-8 with its mark
    };
    for (const std::string& state : states) {
        SCOPED_TRACE(state);
        TempDir dir;
        const std::string one = dir.file("one.ini"), all = dir.file("all.ini");
        // An empty state means that neither file exists, so both ways of writing also have to
        // create one.
        if (!state.empty()) {
            writeFile(one, state);
            writeFile(all, state);
        }
        // The single writes follow the order of the entries, because that order decides how newly
        // added lines are arranged.
        for (const auto& e : entries)
            ASSERT_TRUE(writeProfileString("Tarvix", e.key, e.value, one).ok());
        ASSERT_TRUE(formats::writeProfileStrings("Tarvix", entries, all).ok());
        EXPECT_EQ(readFile(all), readFile(one));
    }

    TempDir dir;
    const std::string ini = dir.file("QVT.ini");
    writeFile(ini, "[Tarvix]\r\nVSync=On\r\n");
    // The start value is no valid index into the three entries, so the later check proves that the
    // call stored one. The index counts from zero: 1 is the value with ä, which code page 932
    // cannot hold.
    std::size_t refused = 99;
    const auto status = formats::writeProfileStrings(
        "Tarvix", {{"VSync", "Off"}, {"RomDirectry", "/roms/ä/"}, {"Joy", "On"}}, ini, &refused);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(refused, 1u);
    // VSync comes before the refused entry and would be acceptable on its own, yet it still reads
    // On: the entries are written together or not at all.
    EXPECT_EQ(readFile(ini), "[Tarvix]\r\nVSync=On\r\n");
}

TEST(ProfileFileWrite, JapaneseTextRoundTrips) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    // These characters have second bytes that look like syntax in code page 932: ゾ ends in 0x5D,
    // the closing bracket, 表 and ソ in 0x5C, the backslash, and ー in 0x5B, the opening bracket. The
    // half-width katakana take one byte each. Handling the text byte by byte instead of by
    // character would cut the section name short or alter the value.
    const char* value = "/ゲーム/ソﾌｧｲﾙ";
    ASSERT_TRUE(writeProfileString("ゾ", "表", value, path).ok());
    EXPECT_EQ(readFile(path),
              "[\x83\x5D]\r\n\x95\x5C=/\x83\x51\x81\x5B\x83\x80/\x83\x5C\xCC\xA7\xB2\xD9\r\n");
    EXPECT_EQ(readProfileString("ゾ", "表", path), value);
}

struct RefusedCase {
    const char* what;
    const char* section;
    const char* key;
    const char* value;
    // A piece of text that the error must contain: the offending character itself, or the Japanese
    // word for a line break (改行), section (セクション) or key (キー).
    const char* inMessage;
};

// Each row holds text that the file could not give back unchanged. A bare CR ends a line for the
// reader, so the value "1\r[Evil]" would be read as the value 1 followed by a new section header,
// and the key ";A" would turn its line into a comment.
const RefusedCase kRefused[] = {
    {"a value code page 932 cannot hold", "Tarvix", "A", "Bär", "ä"},
    {"an emoji in a key", "Tarvix", "😀", "1", "😀"},
    {"U+00A5, which would read back as a backslash", "¥", "A", "1", "¥"},
    {"CR in a value", "Tarvix", "A", "1\r[Evil]", "改行"},
    {"LF in a key", "Tarvix", "A\nB", "1", "改行"},
    {"CR LF in a section", "Tar\r\nvix", "A", "1", "改行"},
    {"] in a section", "Tar]vix", "A", "1", "]"},
    {"= in a key", "Tarvix", "A=B", "1", "="},
    {"an empty section", "", "A", "1", "セクション"},
    {"a blank key", "Tarvix", " \t", "1", "キー"},
    {"a key that would read as a comment", "Tarvix", ";A", "1", ";"},
};

TEST(ProfileFileWrite, RefusesTextThatWouldNotReadBack) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    const std::string before = "[Tarvix]\r\nA=0\r\n";
    writeFile(path, before);
    for (const RefusedCase& c : kRefused) {
        const platform::Status s = writeProfileString(c.section, c.key, c.value, path);
        ASSERT_FALSE(s.ok()) << c.what;
        // The message has to name the file as well as the cause, so that a user can tell which
        // file was refused.
        EXPECT_NE(s.error().find(path), std::string::npos) << c.what << ": " << s.error();
        EXPECT_NE(s.error().find(c.inMessage), std::string::npos) << c.what << ": " << s.error();
        EXPECT_EQ(readFile(path), before) << c.what;
    }
    // A refused write must not leave a temporary file behind either.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"QVT.ini"});
}

// Found by fuzzing: half-width katakana such as ﾃｩ are, in code page 932, the
// UTF-8 bytes of "é"; in a file otherwise all ASCII they made the whole file
// read as UTF-8, so the value came back as "é". Refused there; kept where other
// Japanese text already fixes the file's encoding.
TEST(ProfileFileWrite, RefusesTextThatWouldTurnTheFileIntoUtf8) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    const std::string ascii = "[Tarvix]\r\nA=0\r\n";
    // Both pairs form valid two-byte UTF-8 sequences: ﾃｩ is 0xC3 0xA9, which is é, and ﾃｽ is 0xC3
    // 0xBD, which is ý.
    for (const char* value : {"ﾃｩ", "ﾃｽ"}) {
        writeFile(path, ascii);
        const platform::Status s = writeProfileString("Tarvix", "B", value, path);
        ASSERT_FALSE(s.ok()) << value;
        EXPECT_NE(s.error().find("UTF-8"), std::string::npos) << s.error();
        EXPECT_EQ(readFile(path), ascii);
        // With the file gone, the next call tries the same text as a key in a file that would have
        // to be created. The refusal must come before anything is created, so the path still does
        // not exist afterwards.
        ASSERT_EQ(::unlink(path.c_str()), 0);
        EXPECT_FALSE(writeProfileString("Tarvix", value, "1", path).ok()) << value;
        EXPECT_FALSE(testsupport::exists(path));
    }
    // The byte 0x83 cannot begin a UTF-8 character, so this file cannot be taken for UTF-8
    // whatever is added to it. The value refused above is therefore accepted here and reads back
    // intact.
    writeFile(path, "[Tarvix]\r\nName=\x83\x51\x81\x5B\x83\x80\r\n");  // ゲーム
    ASSERT_TRUE(writeProfileString("Tarvix", "B", "ﾃｩ", path).ok());
    EXPECT_EQ(readProfileString("Tarvix", "B", path), "ﾃｩ");
    EXPECT_EQ(readProfileString("Tarvix", "Name", path), "ゲーム");
}

TEST(ProfileFileWrite, ReadOnlyFileIsNotReplacedEvenByRoot) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    const std::string before = "[Tarvix]\r\nA=0\r\n";
    writeFile(path, before);
    // The mode has to be looked at explicitly: root may open the file for writing regardless of
    // it, and a rename over the file depends on the rights of the directory, not on those of the
    // file. The expected message says "read-only" (読み取り専用).
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const platform::Status s = writeProfileString("Tarvix", "A", "1", path);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find("読み取り専用"), std::string::npos) << s.error();
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(modeOf(path), 0444u);
}

// A directory that refuses new files: the file is written in place, and no
// new file may be made there.
TEST(ProfileFileWrite, ReadOnlyDirectoryWritesInPlace) {
    TempDir dir;
    const std::string sub = dir.file("ro");
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    const std::string path = sub + "/QVT.ini";
    const std::string before = "[Tarvix]\r\nA=0\r\n";
    writeFile(path, before);
    // The file itself is writable by all: only the directory stops the rename.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    // Without write permission on the directory, no file can be created in it or renamed over
    // another. Replacing the text of the existing file is still possible, while the write to
    // new.ini must fail with an error that names the file. The call runs unprivileged because root
    // would not be held back by the mode.
    ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
    EXPECT_TRUE(testsupport::runUnprivileged([&] {
        const platform::Status replace = writeProfileString("Tarvix", "A", "1", path);
        const platform::Status create = writeProfileString("Tarvix", "A", "1", sub + "/new.ini");
        return replace.ok() && !create.ok() && create.error().find("new.ini") != std::string::npos;
    }));
    EXPECT_EQ(readFile(path), "[Tarvix]\r\nA=1\r\n");
    EXPECT_EQ(namesIn(sub), std::vector<std::string>{"QVT.ini"});
}

TEST(ProfileFileWrite, UnreadableFileIsNotReplaced) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    const std::string before = "[Tarvix]\r\nA=0\r\nOther=keep\r\n";
    writeFile(path, before);
    ASSERT_EQ(::chmod(path.c_str(), 0222), 0);  // writable, not readable
    EXPECT_TRUE(testsupport::runUnprivileged([&] {
        // Changing one key means reading the rest of the file first. If the failed read were
        // treated as an empty file, the write would go through and Other=keep would be lost. The
        // expected message says that the file cannot be read.
        const platform::Status s = writeProfileString("Tarvix", "A", "1", path);
        return !s.ok() && s.error().find("読み込めません") != std::string::npos;
    }));
    // The file's owner may be the one who could not read it.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(readFile(path), before);
}

TEST(ProfileFileWrite, PathsThatAreNoFileFail) {
    TempDir dir;
    const std::string plain = dir.file("plain.txt");
    writeFile(plain, "text");
    // Three paths that cannot become a file: one below a regular file, the directory itself, and
    // one in a directory that does not exist. The final listing shows that the writer neither
    // creates missing parent directories nor leaves a temporary file.
    EXPECT_FALSE(writeProfileString("Tarvix", "A", "1", plain + "/QVT.ini").ok());
    EXPECT_EQ(readFile(plain), "text");
    EXPECT_FALSE(writeProfileString("Tarvix", "A", "1", dir.path()).ok());
    EXPECT_FALSE(writeProfileString("Tarvix", "A", "1", dir.file("missing/QVT.ini")).ok());
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"plain.txt"});
}

TEST(ProfileFileWrite, KeepsPermissionsAndHonoursUmask) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    writeFile(path, "[Tarvix]\r\nA=0\r\n");
    // 0640 is neither the 0600 that mkstemp gives nor the 0644 usual for new files, so the check
    // fails if the replacement takes over either of them instead of the old mode.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(writeProfileString("Tarvix", "A", "1", path).ok());
    EXPECT_EQ(modeOf(path), 0640u);

    // The umask belongs to the whole process, so it is put back right after the call and before
    // any assertion that could leave the test early.
    const mode_t old = ::umask(027);
    const platform::Status s = writeProfileString("Tarvix", "A", "1", dir.file("new.ini"));
    ::umask(old);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(modeOf(dir.file("new.ini")), 0640u);  // 0666 & ~027, not mkstemp's 0600
}

TEST(ProfileFileWrite, ReplacesTheTargetOfASymbolicLink) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
    const std::string target = dir.file("real/QVT.ini");
    const std::string link = dir.file("QVT.ini");
    writeFile(target, "[Tarvix]\r\nA=0\r\n");
    // The link text is relative and counts from the directory of the link, not from the current
    // directory, so the writer has to resolve it that way to find the target.
    ASSERT_EQ(::symlink("real/QVT.ini", link.c_str()), 0);
    ASSERT_TRUE(writeProfileString("Tarvix", "A", "1", link).ok());
    // A rename onto the path of the link would put a regular file in its place and leave the
    // target at A=0. The check of the link and the check of the target's bytes each catch one half
    // of that.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(target), "[Tarvix]\r\nA=1\r\n");

    // A link whose target does not exist yet: the target is created.
    const std::string dangling = dir.file("dangling.ini");
    // The target is missing but its directory exists, so the write goes through the link and
    // creates the file there, again leaving the link in place.
    ASSERT_EQ(::symlink("real/created.ini", dangling.c_str()), 0);
    ASSERT_TRUE(writeProfileString("Tarvix", "A", "2", dangling).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_EQ(readFile(dir.file("real/created.ini")), "[Tarvix]\r\nA=2\r\n");
}

// ---------------------------------------------------------------------------
// Concurrent writers, interrupted writes, in-place writes, encodings

namespace concurrency {

// Runs `body` in a child process; returns its pid.
pid_t spawn(const std::function<void()>& body) {
    // A forked child inherits a copy of the stdio buffers; emptying them first keeps pending
    // output from being printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        // The child must end here. Returning would let it carry on with the parent's test and run
        // the destructors of that test's objects, and exit would run the handlers registered by
        // the parent.
        _exit(0);
    }
    return pid;
}

// Reaps the child, so it can be called once per pid. A wait interrupted by a signal is repeated; a
// child that was killed or ended with a code other than zero counts as a failure.
bool exitedCleanly(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace concurrency

TEST(ProfileFileConcurrency, TwoProcessesWritingDifferentKeysLoseNothing) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    writeFile(path, "[Tarvix]\r\n");
    constexpr int kWrites = 150;
    const auto writer = [&](const char* prefix) {
        // The reference to the path stays valid in the child because fork copies the memory of the
        // parent. A failed write ends the child with code 1, which is how the parent learns of it.
        return concurrency::spawn([&path, prefix] {
            for (int i = 0; i < kWrites; ++i) {
                const std::string n = std::to_string(i);
                if (!writeProfileString("Tarvix", prefix + n, n, path).ok()) _exit(1);
                // Rewriting the last key too: its final value must stay.
                if (!writeProfileString("Tarvix", std::string(prefix) + "Last", n, path).ok())
                    _exit(1);
            }
        });
    };
    // Both children are started before either is waited for, so their writes overlap. Each write
    // reads the file, changes it and stores it. If both read the same state without excluding each
    // other, say before A5 and B5 are added, the one that stores last would drop the key of the
    // other.
    const pid_t a = writer("A");
    const pid_t b = writer("B");
    ASSERT_TRUE(concurrency::exitedCleanly(a));
    ASSERT_TRUE(concurrency::exitedCleanly(b));
    int lost = 0;
    for (const char* prefix : {"A", "B"}) {
        for (int i = 0; i < kWrites; ++i) {
            const std::string n = std::to_string(i);
            // The comparison adds 1 for each key whose value is missing or wrong, so the test
            // reports one total rather than up to 300 separate failures.
            lost += readProfileString("Tarvix", prefix + n, path) != n;
        }
        EXPECT_EQ(readProfileString("Tarvix", std::string(prefix) + "Last", path),
                  std::to_string(kWrites - 1));
    }
    EXPECT_EQ(lost, 0);
    // Whatever the writers use to take turns or to prepare the new text must not remain in the
    // directory.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"QVT.ini"});
}

TEST(ProfileFileConcurrency, KillsDuringWritesLeaveNoTornFileNorTemporary) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    // Large enough that a write takes a while to be killed in.
    std::string big = "[Tarvix]\r\n";
    for (int i = 0; i < 2000; ++i) big += "Filler" + std::to_string(i) + "=some value\r\n";
    // The counter is the last line, so big stays the unchanged start of the file through every
    // write and can be compared as a whole, about 45 kilobytes of it.
    writeFile(path, big + "Counter=0\r\n");
    // The fixed seed gives the same series of delays on each run, between 200 and 3199
    // microseconds, so the kills land at varied points of a write.
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        const pid_t pid = concurrency::spawn([&path] {
            for (int i = 1;; ++i) {
                if (!writeProfileString("Tarvix", "Counter", std::to_string(i), path).ok())
                    _exit(1);
            }
        });
        ::usleep(static_cast<useconds_t>(200 + random() % 3000));
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // The child loops without end and leaves by itself only with code 1 after a failed write.
        // Death by signal therefore shows that the writes before the kill had succeeded.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";
        // Whole: the last line and the first filler are both there.
        const std::string now = readFile(path);
        ASSERT_TRUE(now.starts_with(big)) << "round " << round;
        // The kill may fall before or after the new text takes effect, so the number itself is
        // unknown; what matters is that a complete value is there.
        ASSERT_FALSE(readProfileString("Tarvix", "Counter", path).empty()) << "round " << round;
        // At most the one temporary of the write that was killed: none pile up.
        for (const std::string& name : namesIn(dir.path())) {
            // The temporary has one fixed name and not a random one, so repeated kills can leave
            // no more than a single file.
            EXPECT_TRUE(name == "QVT.ini" || name == ".QVT.ini.tarvix-new") << name;
        }
    }
    // A temporary that a kill left between its naming and the rename goes with
    // the next write.
    ASSERT_TRUE(writeProfileString("Tarvix", "Counter", "done", path).ok());
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"QVT.ini"});
}

TEST(ProfileFileWrite, HardLinkedFileIsWrittenInPlace) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    const std::string other = dir.file("shared.ini");
    writeFile(path, "[Tarvix]\r\nA=0\r\n; comment\r\n");
    // Both names now refer to one inode. Replacing the file by a rename would give the first name
    // a new inode and leave the second with the old text, so the writer has to change the file in
    // place; the inode number, the link count and the text read through the other name all confirm
    // it.
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(writeProfileString("Tarvix", "A", "1", path).ok());
    // The empty value makes the file one byte shorter. Without cutting it to its new length, the
    // last byte of the old text would remain as an extra LF at the end.
    ASSERT_TRUE(writeProfileString("Tarvix", "A", "", path).ok());  // shorter: truncated
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(readFile(other), "[Tarvix]\r\nA=\r\n; comment\r\n");
}

// A sticky shared directory: the user may write the file, not rename over it;
// the file stays its owner's.
TEST(ProfileFileWrite, FileOfAnotherUserInASharedDirectoryKeepsItsOwner) {
    // The file must belong to a user other than the one who writes, and only root can arrange
    // that: root creates it here and the write runs unprivileged.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
    TempDir dir;
    const std::string shared = dir.file("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    // The mode passed to mkdir is reduced by the umask, so chmod sets it in full. In a sticky
    // directory an unprivileged user may add files but may rename over or delete only their own,
    // unless the directory is theirs.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string path = shared + "/QVT.ini";
    writeFile(path, "[Tarvix]\r\nA=0\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    EXPECT_TRUE(testsupport::runUnprivileged(
        [&] { return writeProfileString("Tarvix", "A", "1", path).ok(); }));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // A replacement file would belong to the unprivileged writer, so uid 0 shows that the original
    // was written in place.
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(readFile(path), "[Tarvix]\r\nA=1\r\n");
    EXPECT_EQ(namesIn(shared), std::vector<std::string>{"QVT.ini"});
}

TEST(ProfileFileWrite, NulIsRefusedLikeALineEnd) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    const std::string before = "[Tarvix]\r\nA=0\r\n";
    writeFile(path, before);
    // String views with the sv suffix carry the NUL into the call. As C strings the first value
    // would arrive as "game1" and the test would pass harmless text. The expected message contains
    // the Japanese term for the NUL character (ヌル文字).
    const struct {
        std::string_view section, key, value;
    } cases[] = {
        {"Tarvix", "A", "game1\0old"sv},
        {"Tarvix", "A\0B"sv, "1"},
        {"Tar\0vix"sv, "A", "1"},
    };
    for (const auto& c : cases) {
        const platform::Status s = writeProfileString(c.section, c.key, c.value, path);
        EXPECT_FALSE(s.ok());
        EXPECT_NE(s.error().find("ヌル文字"), std::string::npos) << s.error();
    }
    EXPECT_EQ(readFile(path), before);
}

// UTF-16 with its byte-order mark, as Notepad saves "Unicode" (little endian)
// and "Unicode big endian".
std::string utf16(std::string_view utf8, bool bigEndian = false) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // The path class serves as the converter from UTF-8 to UTF-16. The loop runs over code units,
    // so a character beyond U+FFFF comes as two surrogates, each written as its own pair of bytes.
    for (char32_t c : std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).u16string()) {
        // For ア, U+30A2, low is 0xA2 and high is 0x30: little endian writes A2 30, big endian 30
        // A2.
        const auto low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

// Each file is read in its encoding and written back in it: never two
// encodings in one file.
TEST(ProfileFileWrite, UnicodeFilesStayInTheirEncoding) {
    const std::string cp932Game = "\x83\x51\x81\x5B\x83\x80";  // ゲーム
    const struct {
        const char* what;
        // Owning strings, as the UTF-16 contents are built at run time and contain NUL bytes. In
        // the row with an odd last byte the new line goes before that byte, which stays at the
        // very end. A file of pure ASCII gives no hint of its encoding, and there the new text is
        // written in code page 932.
        std::string before;
        std::string after;  // after writing B=テスト
    } cases[] = {
        {"UTF-16 LE", utf16("[Tarvix]\r\nA=ゲーム\r\n"),
         utf16("[Tarvix]\r\nA=ゲーム\r\nB=テスト\r\n")},
        {"UTF-16 BE", utf16("[Tarvix]\r\nA=ゲーム\r\n", true),
         utf16("[Tarvix]\r\nA=ゲーム\r\nB=テスト\r\n", true)},
        {"UTF-16 BE, odd last byte", utf16("[Tarvix]\r\nA=ゲーム\r\n", true) + "\x01",
         utf16("[Tarvix]\r\nA=ゲーム\r\nB=テスト\r\n", true) + "\x01"},
        {"UTF-8 with mark", "\xEF\xBB\xBF[Tarvix]\r\nA=ゲーム\r\n",
         "\xEF\xBB\xBF[Tarvix]\r\nA=ゲーム\r\nB=テスト\r\n"},
        {"UTF-8", "[Tarvix]\nA=ゲーム\n", "[Tarvix]\nA=ゲーム\nB=テスト\r\n"},
        {"code page 932", "[Tarvix]\r\nA=" + cp932Game + "\r\n",
         "[Tarvix]\r\nA=" + cp932Game + "\r\nB=\x83\x65\x83\x58\x83\x67\r\n"},
        {"ASCII is code page 932", "[Tarvix]\r\nA=game\r\n",
         "[Tarvix]\r\nA=game\r\nB=\x83\x65\x83\x58\x83\x67\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("QVT.ini");
        writeFile(path, c.before);
        // One row has the ASCII value "game" instead of ゲーム, so this check is left out for it.
        if (c.before.find("game") == std::string::npos) {
            EXPECT_EQ(readProfileString("Tarvix", "A", path), "ゲーム");
        }
        ASSERT_TRUE(writeProfileString("Tarvix", "B", "テスト", path).ok());
        EXPECT_EQ(readFile(path), c.after);
        // The lower-case names show that matching ignores case in each of these encodings, not
        // just in code page 932.
        EXPECT_EQ(readProfileString("tarvix", "b", path), "テスト");
    }
    // A UTF-8 file holds what code page 932 cannot.
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    writeFile(path, "[Tarvix]\r\nA=ゲーム\r\n");
    // The writer refuses both ä and ¥ for a file in code page 932, so accepting them here shows
    // that the limit depends on the encoding of the file.
    ASSERT_TRUE(writeProfileString("Tarvix", "A", "Käse ¥", path).ok());
    EXPECT_EQ(readFile(path), "[Tarvix]\r\nA=Käse ¥\r\n");
}

// Untouched bytes stay as they were in a UTF-16 file too, in either byte order:
// an unpaired surrogate and an odd last byte survive a write elsewhere.
TEST(ProfileFileWrite, Utf16KeepsUntouchedBytes) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
        // Drops the two bytes of the byte-order mark, which may stand only at the start of the
        // file, so that the result can be appended or searched for.
        const auto units = [bigEndian](std::string_view utf8) {
            return utf16(utf8, bigEndian).substr(2);
        };
        TempDir dir;
        const std::string path = dir.file("QVT.ini");
        std::string before = utf16("[Tarvix]\r\nA=1\r\n; x", bigEndian);
        // The explicit length of 2 is needed because one of the bytes is NUL. The unit is 0xD800,
        // the first half of a surrogate pair, and the CR after it cannot complete the pair. It
        // sits in a comment line, which the write must copy as raw bytes, since converting it to
        // UTF-8 and back would not preserve it.
        before += bigEndian ? std::string("\xD8\x00", 2) : std::string("\x00\xD8", 2);  // alone
        before += units("\r\n");
        before += units("[Other]\r\nZ=ア");
        before += '\x01';
        writeFile(path, before);
        EXPECT_EQ(readProfileString("Tarvix", "A", path), "1");
        ASSERT_TRUE(writeProfileString("Tarvix", "A", "2", path).ok());
        // The expected file is the old one with just the bytes of A=1 exchanged for those of A=2,
        // so any other changed byte fails the comparison, including the lone surrogate and the odd
        // byte at the end.
        std::string want = before;
        const std::string one = units("A=1"), two = units("A=2");
        want.replace(want.find(one), one.size(), two);
        EXPECT_EQ(readFile(path), want);
        // The odd byte directly follows the last value, which has no line end; it must not become
        // part of that value.
        EXPECT_EQ(readProfileString("Other", "Z", path), "ア");
    }
}

}  // namespace
