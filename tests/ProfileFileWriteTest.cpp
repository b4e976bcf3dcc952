// Writing the settings file: which bytes change, which text is refused, and
// encodings kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/ProfileFile.h"
#include "tests/support/TestSupport.h"

using namespace std::string_view_literals;
using formats::readProfileString;
using formats::writeProfileString;
using testsupport::entries;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::utf16;
using testsupport::writeFile;

namespace {

// The first write creates the file and its section header; each later one adds its line below the
// last key. The keys must therefore stand in the order of the calls, with CR LF line ends
// throughout.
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
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"QVT.ini"});
}

// One write and the complete file before and after it. All bytes are compared, so a change outside
// the wanted line fails the row as well.
struct WriteCase {
    const char* what;
    // Empty means a file of no bytes that does exist, because the test writes it in any case; a
    // missing file is covered by other tests.
    std::string_view before;
    const char* section;
    const char* key;
    const char* value;
    std::string_view after;
};

// A replaced line keeps the spelling of its name in the file, and the rest is built anew: "vsync =
// Off ; old" with VSync set to On becomes "vsync=On", without the blanks and the old tail. Lines
// that are written always end in CR LF, even in a file with LF ends, while the other lines keep
// theirs.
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
        writeFile(path, c.before);
        const platform::Status s = writeProfileString(c.section, c.key, c.value, path);
        // After a failed write the comparisons below would say nothing, so the test stops here and
        // shows the writer's own message.
        ASSERT_TRUE(s.ok()) << c.what << ": " << s.error();
        EXPECT_EQ(readFile(path), c.after) << c.what;
        // Reads with the names exactly as the row gives them, so the reader has to drop the edge
        // blanks of " Tarvix " and " A " too. A value stored in added quotes must come back
        // without them.
        EXPECT_EQ(readProfileString(c.section, c.key, path), c.value) << c.what;
    }
}

// The second write has to find the line despite the different case. It changes only the value, so
// the spelling of the first write stays.
TEST(ProfileFileWrite, WritingAKeyTwiceLeavesOneLine) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    ASSERT_TRUE(writeProfileString("Tarvix", "VSync", "On", path).ok());
    ASSERT_TRUE(writeProfileString("Tarvix", "vsync", "Off", path).ok());
    EXPECT_EQ(readFile(path), "[Tarvix]\r\nVSync=Off\r\n");
}

// The settings window saves its eight keys in one write; the file must end as
// eight single writes would leave it, and a refused key must leave it untouched.
TEST(ProfileFileWrite, SeveralKeysAtOnceAreTheSingleWritesInOne) {
    // The third entry has blanks around its name, which are dropped, and around its value, which
    // calls for quotes. In this test the local name hides testsupport::entries.
    const std::vector<formats::ProfileEntry> entries = {
        {"RomDirectry", "/roms/ソフト/"}, {"VSync", "On"}, {"  Joy  ", " spaced "}, {"VGA", "Off"}};
    // In the second state VSync is replaced and the other three keys are inserted before the blank
    // line, while the Joy of [Other] must keep its x. That state also ends without a line end, and
    // the third has LF ends and names in another case.
    const std::string states[] = {
        "",  // no file
        "; comment\r\n[Tarvix]\r\nVSync=Off\r\n\r\n[Other]\r\nJoy=x", "[tarvix]\nvga=On\n",
        "\xEF\xBB\xBF[Tarvix]\r\nBMPDirectry=/画像/\r\n",  // UTF-8 with its mark
    };
    for (const std::string& state : states) {
        SCOPED_TRACE(state);
        // A new directory for each state, so that the files of the state before are gone and the
        // first state really starts without any.
        TempDir dir;
        const std::string one = dir.file("one.ini"), all = dir.file("all.ini");
        if (!state.empty()) {
            writeFile(one, state);
            writeFile(all, state);
        }
        // The expected text is not spelled out: whatever the single writes produce, one after the
        // other, is the measure for the joint write.
        for (const auto& e : entries)
            ASSERT_TRUE(writeProfileString("Tarvix", e.key, e.value, one).ok());
        ASSERT_TRUE(formats::writeProfileStrings("Tarvix", entries, all).ok());
        EXPECT_EQ(readFile(all), readFile(one));
    }

    // The second half: a refused entry in the middle of a list. VSync stands before it and could
    // be written on its own, but must not reach the file either.
    TempDir dir;
    const std::string ini = dir.file("QVT.ini");
    writeFile(ini, "[Tarvix]\r\nVSync=On\r\n");
    // Starts at an index that no entry has, so a call that left it alone could not pass for the
    // right answer.
    std::size_t refused = 99;
    const auto status = formats::writeProfileStrings(
        "Tarvix", {{"VSync", "Off"}, {"RomDirectry", "/roms/ä/"}, {"Joy", "On"}}, ini, &refused);
    EXPECT_FALSE(status.ok());
    // Counted from zero: entry 1 is the path with ä, which code page 932 does not have.
    EXPECT_EQ(refused, 1u);
    EXPECT_EQ(readFile(ini), "[Tarvix]\r\nVSync=On\r\n");
}

// In code page 932 the second byte of several of these characters looks like ASCII punctuation: ゾ
// ends in 0x5D, which is "]", ー in 0x5B, which is "[", and 表 and ソ in 0x5C, the backslash. None of
// them may end a name or be altered, and the half-width letters take one byte each.
TEST(ProfileFileWrite, JapaneseTextRoundTrips) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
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
    // Text that the error must contain. It ties the refusal to its reason, so a row cannot pass
    // because the write failed for something else.
    const char* inMessage;
};

// Each of these texts would come back as something else. For example, a CR alone ends a line, so
// the value "1\r[Evil]" would be read as A=1 followed by the header of a new section. A line that
// starts with ;A would be skipped as a comment.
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
    // Written once for all rows, since no refused write may change it. A row that did would fail
    // its own comparison at the end of the loop.
    writeFile(path, before);
    for (const RefusedCase& c : kRefused) {
        const platform::Status s = writeProfileString(c.section, c.key, c.value, path);
        ASSERT_FALSE(s.ok()) << c.what;
        // The message has to name the file as well as the reason.
        EXPECT_NE(s.error().find(path), std::string::npos) << c.what << ": " << s.error();
        EXPECT_NE(s.error().find(c.inMessage), std::string::npos) << c.what << ": " << s.error();
        EXPECT_EQ(readFile(path), before) << c.what;
    }
    // No refused write may leave a temporary file either.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"QVT.ini"});
}

// Found by fuzzing: half-width katakana such as ﾃｩ are, in code page 932, the
// UTF-8 bytes of "é"; in a file otherwise all ASCII they made the whole file
// read as UTF-8, so the value came back as "é". Refused there; kept where other
// Japanese text already fixes the file's encoding.
TEST(ProfileFileWrite, RefusesTextThatWouldTurnTheFileIntoUtf8) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    const std::string ascii = "[Tarvix]\r\nA=0\r\n";
    // In code page 932 these are the bytes C3 A9 and C3 BD, which in UTF-8 are é and ý.
    for (const char* value : {"ﾃｩ", "ﾃｽ"}) {
        writeFile(path, ascii);
        const platform::Status s = writeProfileString("Tarvix", "B", value, path);
        ASSERT_FALSE(s.ok()) << value;
        EXPECT_NE(s.error().find("UTF-8"), std::string::npos) << s.error();
        EXPECT_EQ(readFile(path), ascii);
        // Now the same characters as a key, and with no file at all: a new file would hold only
        // ASCII besides them and be misread in the same way. The refusal must come before anything
        // is created.
        ASSERT_EQ(::unlink(path.c_str()), 0);
        EXPECT_FALSE(writeProfileString("Tarvix", value, "1", path).ok()) << value;
        EXPECT_FALSE(testsupport::exists(path));
    }
    // The byte 0x83 cannot begin a UTF-8 character, so this file is not valid UTF-8 whatever is
    // added to it, and the same value can be accepted.
    writeFile(path, "[Tarvix]\r\nName=\x83\x51\x81\x5B\x83\x80\r\n");  // ゲーム
    ASSERT_TRUE(writeProfileString("Tarvix", "B", "ﾃｩ", path).ok());
    EXPECT_EQ(readProfileString("Tarvix", "B", path), "ﾃｩ");
    EXPECT_EQ(readProfileString("Tarvix", "Name", path), "ゲーム");
}

TEST(ProfileFileWrite, NulIsRefusedLikeALineEnd) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    const std::string before = "[Tarvix]\r\nA=0\r\n";
    writeFile(path, before);
    const struct {
        // Views carry their length, so the NUL and the text behind it reach the writer. As a C
        // string, the first value would be cut to "game1" and accepted.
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
    // One look after the loop is enough, because every write in it has to be refused.
    EXPECT_EQ(readFile(path), before);
}

// Each file is read in its encoding and written back in it: never two
// encodings in one file.
TEST(ProfileFileWrite, UnicodeFilesStayInTheirEncoding) {
    const std::string cp932Game = "\x83\x51\x81\x5B\x83\x80";  // ゲーム
    // Each row adds the same key to a file in another encoding, and the new line must come out in
    // the encoding already there. Without a mark, bytes that are valid UTF-8 beyond ASCII make the
    // file UTF-8; pure ASCII counts as code page 932, so テスト becomes 83 65 83 58 83 67. In the row
    // with an odd last byte, the new line goes in before that byte, which stays last.
    const struct {
        const char* what;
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
        // Only the ASCII row contains these letters as plain bytes, and its A is not ゲーム; in all
        // other rows the existing value must decode before the write.
        if (c.before.find("game") == std::string::npos) {
            EXPECT_EQ(readProfileString("Tarvix", "A", path), "ゲーム");
        }
        ASSERT_TRUE(writeProfileString("Tarvix", "B", "テスト", path).ok());
        EXPECT_EQ(readFile(path), c.after);
        // Lower-case names, so matching without regard to case is checked in each encoding too.
        EXPECT_EQ(readProfileString("tarvix", "b", path), "テスト");
    }
    // A UTF-8 file holds what code page 932 cannot.
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    writeFile(path, "[Tarvix]\r\nA=ゲーム\r\n");
    // This replaces the only Japanese text in the file, which must stay UTF-8 all the same. In a
    // code page 932 file ä and ¥ are refused.
    ASSERT_TRUE(writeProfileString("Tarvix", "A", "Käse ¥", path).ok());
    EXPECT_EQ(readFile(path), "[Tarvix]\r\nA=Käse ¥\r\n");
}

// Untouched bytes stay as they were in a UTF-16 file too, in either byte order:
// an unpaired surrogate and an odd last byte survive a write elsewhere.
TEST(ProfileFileWrite, Utf16KeepsUntouchedBytes) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
        // Encodes text without the two-byte mark that utf16 puts in front, so that pieces can be
        // joined behind the one mark at the start of the file.
        const auto units = [bigEndian](std::string_view utf8) {
            return utf16(utf8, bigEndian).substr(2);
        };
        TempDir dir;
        const std::string path = dir.file("QVT.ini");
        std::string before = utf16("[Tarvix]\r\nA=1\r\n; x", bigEndian);
        // Half of a surrogate pair, U+D800, in the byte order of the file. It has no valid UTF-8
        // form, so converting the whole file and back would lose it. The length is given because
        // one of the two bytes is NUL.
        before += bigEndian ? std::string("\xD8\x00", 2) : std::string("\x00\xD8", 2);  // alone
        before += units("\r\n");
        before += units("[Other]\r\nZ=ア");
        // Leaves the file with an odd number of bytes, the last being no complete UTF-16 unit.
        before += '\x01';
        writeFile(path, before);
        EXPECT_EQ(readProfileString("Tarvix", "A", path), "1");
        ASSERT_TRUE(writeProfileString("Tarvix", "A", "2", path).ok());
        std::string want = before;
        const std::string one = units("A=1"), two = units("A=2");
        // The expected file is made from the old bytes by exchanging only the encoded A=1, which
        // is as long as A=2, so everything around it has to be identical.
        want.replace(want.find(one), one.size(), two);
        EXPECT_EQ(readFile(path), want);
        // The stray byte directly follows this value and must not become part of it.
        EXPECT_EQ(readProfileString("Other", "Z", path), "ア");
    }
}

}  // namespace
