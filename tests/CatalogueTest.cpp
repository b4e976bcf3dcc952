#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/CatalogueRead.h"
#include "core/cQVT.h"
#include "formats/CatalogueAppender.h"
#include "tests/support/CatalogueReference.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestSupport.h"
#include "text/Cp932.h"
#include "text/StoredNames.h"
#include "text/Text.h"

using catalogue::Record;
using testsupport::readFile;
using testsupport::runUnprivileged;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

using Records = std::vector<Record>;

Records readAll(const std::string& path) {
    catalogue::Reader reader(path);
    Records out;
    Record record;
    while (reader.next(record)) out.push_back(record);
    return out;
}

// The names as a refresh reads them, straight into one buffer.
std::vector<std::string> namesAll(const std::string& path) {
    catalogue::Reader reader(path);
    text::NameList names;
    while (reader.nextName(names)) {
    }
    std::vector<std::string> out;
    for (std::size_t i = 0; i < names.size(); ++i) out.emplace_back(names[i]);
    return out;
}

std::vector<std::string> namesOf(const Records& records) {
    std::vector<std::string> out;
    for (const Record& r : records) out.push_back(r[catalogue::kName]);
    return out;
}

// The records as a refresh that looks for `rom` reads them: each name into
// the list's buffer, and the other fields of the records with that ROM name
// (ignoring letter case) alone; "*" marks a record found.
Records findAll(const std::string& path, const std::string& rom) {
    catalogue::Reader reader(path);
    reader.findRom(rom);
    text::NameList names;
    Records out;
    Record record;
    std::string name;
    while (reader.readStored(names, record, 1) != 0) {
        EXPECT_EQ(record[catalogue::kName], "");
        text::StoredNames::decode(names.back(), reader.storedEncoding(), name);
        record[catalogue::kName] = name + (reader.found() ? "*" : "");
        out.push_back(record);
    }
    return out;
}

// `records` as findAll should give them.
Records foundOf(Records records, const std::string& rom) {
    for (Record& r : records) {
        if (text::folded(r[catalogue::kRom]) == text::folded(rom)) {
            r[catalogue::kName] += "*";
        } else {
            r = {r[catalogue::kName], "", "", ""};
        }
    }
    return records;
}

int skipAll(const std::string& path) {
    catalogue::Reader reader(path);
    int n = 0;
    while (reader.skip()) ++n;
    return n;
}

// Catalogue bytes for UTF-8 text written in the test source.
std::string cp932(std::string_view utf8) {
    std::string bytes;
    EXPECT_TRUE(text::cp932::encode(utf8, bytes).empty()) << utf8;
    return bytes;
}

const Record kAbcd = {"a", "b", "c", "d"};
const Record kEfgh = {"e", "f", "g", "h"};

// Random catalogues near the written form: whole records, with now and then a
// byte that steers the reader (a quote, comma, line end, blank, lead byte) put
// in, taken out or changed.
std::string nearlyWrittenForm(std::mt19937& random, std::size_t records) {
    static const char* const kFields[] = {"a",        "",    "ab c", "\x83\x5C\x95\x5C",
                                          "\xB1\xB2", "x,y", " p ",  "\x88\x9F\x88\xA0\x88\xA1"};
    static const char kSteer[] = "\",\r\n \t\x81\x5C\x95q";
    std::string bytes;
    for (std::size_t r = 0; r < records; ++r) {
        for (int f = 0; f < 4; ++f) {
            bytes += f ? ",\"" : "\"";
            bytes += kFields[random() % std::size(kFields)];
            bytes += '"';
        }
        bytes += random() % 4 ? "\r\n" : "\n";
        if (random() % 3 == 0 && !bytes.empty()) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 3) {
                case 0:
                    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 kSteer[random() % (sizeof kSteer - 1)]);
                    break;
                case 1:
                    bytes.erase(at, 1);
                    break;
                default:
                    bytes[at] = kSteer[random() % (sizeof kSteer - 1)];
                    break;
            }
        }
    }
    return bytes;
}

TEST(CatalogueReader, ReadsFieldsAsOneStream) {
    struct Case {
        const char* what;
        std::string bytes;
        Records want;
    } cases[] = {
        {"quoted fields keep commas, blanks and line ends",
         "\"a, b\",\" c \",\"d\r\ne\",\"  \"\r\n",
         {{"a, b", " c ", "d\r\ne", "  "}}},
        {"unquoted fields are trimmed", " abc  ,\td e\t, f ,g  \r\n", {{"abc", "d e", "f", "g"}}},
        {"text after a closing quote is dropped",
         "\"a\"xy , \"b\" \"z\",\"c\"q,\"d\"   \r\n",
         {kAbcd}},
        {"text after the last closing quote is dropped",
         "\"a\",\"b\",\"c\",\"d\"x\"y\"\r\n\"e\",\"f\",\"g\",\"h\"\r\n",
         {kAbcd, kEfgh}},
        {"text between a closing quote and the next quote is dropped",
         "\"a\"x\"b\",\"c\",\"d\"\r\n",
         {{"a", "c", "d", ""}}},
        {"a quote inside an unquoted field is kept",
         "\"a\",x\"b\",\"c\",\"d\"\r\n",
         {{"a", "x\"b\"", "c", "d"}}},
        {"a short line takes the next line's fields",
         "\"a\",\"b\"\r\n\"c\",\"d\"\r\n\"e\",\"f\",\"g\",\"h\"\r\n",
         {kAbcd, kEfgh}},
        {"a line end after a comma is an empty field",
         "\"a\",\"b\",\"c\",\r\n\"e\",\"f\",\"g\",\"h\"\r\na,,,\r\n",
         {{"a", "b", "c", ""}, kEfgh, {"a", "", "", ""}}},
        {"a fifth field starts the next record",
         "\"a\",\"b\",\"c\",\"d\",\"e\"\r\nf,g,h\r\n",
         {kAbcd, kEfgh}},
        {"blank lines are skipped",
         "\r\n\r\n\"a\",\"b\",\"c\",\"d\"\r\n\r\n \t\r\n\"e\",\"f\",\"g\",\"h\"\r\n\r\n",
         {kAbcd, kEfgh}},
        {"LF line ends", "\"a\",\"b\",\"c\",\"d\"\n\n\"e\",\"f\",\"g\",\"h\"\n", {kAbcd, kEfgh}},
        {"CR line ends", "\"a\",\"b\",\"c\",\"d\"\r\r\"e\",\"f\",\"g\",\"h\"\r", {kAbcd, kEfgh}},
        {"no final line end", "\"a\",\"b\",\"c\",\"d\"\r\ne,f,g,h \t", {kAbcd, kEfgh}},
        {"short last record",
         "\"a\",\"b\",\"c\",\"d\"\r\n\"e\",\"f\"\r\n",
         {kAbcd, {"e", "f", "", ""}}},
        {"short last record ending in a comma", "\"e\",\"f\",", {{"e", "f", "", ""}}},
        {"an open quote runs to the end",
         "\"a\",\"b\",\"c\",\"d\"\r\n\"e\",\"f\r\ng,h\r\n",
         {kAbcd, {"e", "f\r\ng,h\r\n", "", ""}}},
        {"empty file", "", {}},
        {"blank lines only", "\r\n  \r\n\n\t\r", {}},
        // ソ, 表 and ゾ end in 0x5C "\" and 0x5D "]": no escape, no split.
        {"trail bytes that look like ASCII",
         "\"\x83\x5C\",\"\x95\x5C\",\x83\x5C\x95\x5C,\"\x83\x5D\"\r\n",
         {{"ソ", "表", "ソ表", "ゾ"}}},
        {"bytes that are not code page 932",
         "\"a\x80z\",\"\xA0\",\"\xFD\xFE\xFF\",\"\x85\x40\"\r\n",
         {{"a・z", "・", "・・・", "・"}}},
        // A lead byte cannot take the quote as its trail byte.
        {"lead byte before the closing quote",
         "\"\x81\",\"b\",\"c\",\"d\"\r\n",
         {{"・", "b", "c", "d"}}},
        {"half-width katakana",
         "\"\xB6\xDE\xD1\",\xD2\xB0\xB6\xB0,r,\"\xB1\"\r\n",
         {{"ｶﾞﾑ", "ﾒｰｶｰ", "r", "ｱ"}}},
    };
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.bytes);
        EXPECT_EQ(readAll(path), c.want);
        EXPECT_EQ(skipAll(path), static_cast<int>(c.want.size()));
        EXPECT_EQ(reference::readCatalogue(c.bytes),
                  c.want);  // the plain rules agree with the table
    }
}

TEST(CatalogueReader, DecodesOnlyWantedFieldsAndSkipsWholeRecords) {
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    // Quoted commas and line ends in the skipped records: skip() must not count lines.
    writeFile(path,
              "\"x,\r\ny\",\"m\r\n\",\"r,\",\"g\"\r\n"
              "\"a\",\"b\"\r\n\"c\",\"d\"\r\n"
              "\"\x83\x51\x81\x5B\x83\x80\",\"maker\",\"game1\",\"genre\"\r\n");
    catalogue::Reader reader(path);
    Record record{"stale", "stale", "stale", "stale"};
    ASSERT_TRUE(reader.skip());
    ASSERT_TRUE(reader.skip());
    ASSERT_TRUE(reader.next(record, 1u << catalogue::kName | 1u << catalogue::kRom));
    EXPECT_EQ(record, (Record{"ゲーム", "", "game1", ""}));
    EXPECT_FALSE(reader.next(record));
    EXPECT_FALSE(reader.skip());
}

// A field far larger than the read buffer, with double-byte characters across
// every refill (the prefix moves them to either side of the buffer's end).
// A field keeps its first 4 KiB, cut between characters; the rest is passed
// over, and the records after it read as ever.
TEST(CatalogueReader, MegabyteFieldKeepsItsFirstFourKiB) {
    std::string big;
    for (int i = 0; i < 512 * 1024; ++i) big += "\x95\x5C";  // 表
    std::string kept;  // 2,048 characters of two bytes, or "x" and 2,047
    for (int i = 0; i < 2047; ++i) kept += "表";
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    for (const char* prefix : {"", "x"}) {
        for (bool quoted : {true, false}) {
            SCOPED_TRACE(std::string(quoted ? "quoted" : "unquoted") + ", prefix '" + prefix + "'");
            std::string field = quoted ? "\"" : "";
            field.append(prefix).append(big).append(quoted ? "\"" : "   ");  // blanks: trimmed
            writeFile(path, field + ",m," + field + ",g\r\n\"n2\",\"m2\",\"r2\",\"g2\"\r\n");
            const std::string head = prefix + kept + (*prefix ? "" : "表");
            const Records want = {{head, "m", head, "g"}, {"n2", "m2", "r2", "g2"}};
            EXPECT_TRUE(readAll(path) == want);  // not EXPECT_EQ: it would print 4 MB
            catalogue::Reader reader(path);
            Record record;
            ASSERT_TRUE(reader.skip());
            ASSERT_TRUE(reader.next(record));
            EXPECT_EQ(record, want[1]);
        }
    }
}

TEST(CatalogueReader, GarbageIsReadWithoutHarm) {
    // Heavy in the bytes that steer the reader, so quotes open and close at random.
    const std::string alphabet = "\"\",,\r\n \ta\x81\x5C\x95\xFF";
    std::mt19937 random(932);
    std::string bytes;
    for (int i = 0; i < 300'000; ++i) {
        bytes += i % 3 ? alphabet[random() % alphabet.size()] : static_cast<char>(random());
    }
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    writeFile(path, bytes);
    const Records records = readAll(path);
    EXPECT_GT(records.size(), 1000u);
    EXPECT_EQ(skipAll(path), static_cast<int>(records.size()));
    EXPECT_TRUE(records == reference::readCatalogue(bytes));
    EXPECT_EQ(namesAll(path), namesOf(records));
}

TEST(CatalogueReader, AgreesWithThePlainRulesOnRandomCatalogues) {
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    std::mt19937 random(1932);
    // Small files, then files of a few buffers' worth, whose records straddle
    // the reader's buffer ends at every kind of byte.
    for (int round = 0; round < 400; ++round) {
        const std::size_t records = round < 360 ? 1 + random() % 12 : 1500 + random() % 3000;
        const std::string bytes = nearlyWrittenForm(random, records);
        writeFile(path, bytes);
        const Records want = reference::readCatalogue(bytes);
        const Records got = readAll(path);
        ASSERT_EQ(got.size(), want.size()) << "round " << round;
        for (std::size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(got[i], want[i]) << "round " << round << ", record " << i;
        }
        ASSERT_EQ(skipAll(path), static_cast<int>(want.size())) << "round " << round;
        ASSERT_EQ(namesAll(path), namesOf(want)) << "round " << round;
        const std::string rom = want[random() % want.size()][catalogue::kRom];
        ASSERT_TRUE(findAll(path, rom) == foundOf(want, rom)) << "round " << round;
    }
}

// The names as a refresh of a million reads them: as stored, many a call.
std::vector<std::string> storedAll(const std::string& path) {
    catalogue::Reader reader(path);
    text::NameList names;
    while (reader.readStored(names, 5) != 0) {
    }
    std::vector<std::string> out(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        text::StoredNames::decode(names[i], reader.storedEncoding(), out[i]);
    }
    return out;
}

TEST(CatalogueReader, RecordsCutAtEveryOffsetOfABufferEnd) {
    // Records in the written form and in others, with a few quotes more than a
    // record's eight and a blank line. Each round moves the reader's buffer
    // end (64 KiB) one byte further into them, and one buffer's worth further.
    const std::string tail = cp932(
        "\"名前一\",\"メーカー\",\"ROM1\",\"ジャンル\"\r\n"
        "\"a, b\r\nc\",\"m\",\"rom2\",\"g\"\r\n"
        "plain,unquoted,rom3,genre\n"
        "\r\n"
        " \"n4\" ,\"m\"x,\"rom4\",\"g\"\r\n"
        "\"\",\"\",\"rom5\",\"\"\r\n"
        "\"n\"\"6\",\"m6\",\"rom6\",\"g6\"\r\n"
        "\"n7\",\"m7\",\"ROM7\",\"g7\"");
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    for (std::size_t blocks : {1, 2}) {
        for (std::size_t cut = 0; cut <= tail.size(); ++cut) {
            // Written-form records up to `cut` bytes before the buffer end, the
            // last of them padded to fit.
            const std::size_t head = blocks * 64 * 1024 - cut;
            std::string bytes;
            for (int i = 0; bytes.size() + 2 * 40 <= head; ++i) {
                bytes += "\"name " + std::to_string(i) + "\",\"m\",\"r" + std::to_string(i) +
                         "\",\"g\"\r\n";
            }
            bytes += "\"" + std::string(head - bytes.size() - 16, 'x') + "\",\"m\",\"r\",\"g\"\r\n";
            ASSERT_EQ(bytes.size(), head);
            bytes += tail;
            writeFile(path, bytes);
            const Records want = reference::readCatalogue(bytes);
            ASSERT_EQ(readAll(path), want) << "cut " << cut;
            ASSERT_EQ(skipAll(path), static_cast<int>(want.size())) << "cut " << cut;
            ASSERT_EQ(namesAll(path), namesOf(want)) << "cut " << cut;
            ASSERT_EQ(storedAll(path), namesOf(want)) << "cut " << cut;
            for (const char* rom : {"rom1", "rom6", "rom7"}) {
                ASSERT_TRUE(findAll(path, rom) == foundOf(want, rom)) << "cut " << cut << rom;
            }
        }
    }
}

TEST(CatalogueReader, UnusableFileIsEmptyCatalogue) {
    TempDir dir;
    writeFile(dir.file("empty.csv"), "");
    for (const std::string& path : {dir.file("missing.csv"), dir.file("empty.csv"), dir.path()}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(readAll(path).empty());
        EXPECT_EQ(skipAll(path), 0);
    }

    const std::string locked = dir.file("QVT.CSV");
    writeFile(locked, "\"a\",\"b\",\"c\",\"d\"\r\n");
    const auto readsNothing = [&] { return readAll(locked).empty(); };
    ASSERT_FALSE(runUnprivileged(readsNothing));  // readable: the check can tell
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    EXPECT_TRUE(runUnprivileged(readsNothing));
}

TEST(CatalogueAppend, WrittenRecordsReadBackWholeAndInOrder) {
    const Records records = {
        {"Game, the Second", "  Maker  ", "game2", "Action"},
        {"ソウルの表", "能登ソフト", "soul5c", "シューティング"},
        {"ｶﾞﾝﾀﾞﾑ ｳｫｰｽﾞ", "ﾒｰｶｰ", "gundam", "ｱｸｼｮﾝ"},
        {"", "", "", ""},
        {"tab\tinside", "～全角～", "x", "[RPG]"},
    };
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    for (const Record& r : records) ASSERT_TRUE(catalogue::appendRecord(path, r).ok());
    EXPECT_EQ(readAll(path), records);
    const std::string firstLine = "\"Game, the Second\",\"  Maker  \",\"game2\",\"Action\"\r\n";
    EXPECT_EQ(readFile(path).substr(0, firstLine.size()), firstLine);
}

TEST(CatalogueAppend, EndsAnUnendedLastLineFirst) {
    const std::string line = "\"a\",\"b\",\"c\",\"d\"";
    const std::string added = "\"e\",\"f\",\"g\",\"h\"\r\n";
    const std::pair<std::string, std::string> cases[] = {
        {"", added},
        {line, line + "\r\n" + added},
        {line + "\r\n", line + "\r\n" + added},
        {line + "\n", line + "\n" + added},
        {line + "\r", line + "\r" + added},
    };
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before);
        writeFile(path, before);
        ASSERT_TRUE(catalogue::appendRecord(path, kEfgh).ok());
        EXPECT_EQ(readFile(path), after);
        EXPECT_EQ(readAll(path).back(), kEfgh);
    }
}

TEST(CatalogueAppend, RefusalsLeaveTheFileUntouched) {
    struct Case {
        Record record;
        const char* field;  // named in the message
        const char* why;    // also in the message
    } cases[] = {
        {{"Say \"hi\"", "m", "r", "g"}, "ゲーム名", "二重引用符"},
        {{"n", "two\r\nlines", "r", "g"}, "メーカー", "改行"},
        {{"n", "m", "rom\n", "g"}, "ファイル名", "改行"},
        {{"n", "m", "r", "mit ä"}, "ジャンル", "ä"},
        {{"😀", "m", "r", "g"}, "ゲーム名", "😀"},
        {{"n", "¥500", "r", "g"}, "メーカー", "¥"},  // would read back as "\"
    };
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    // No final line end: a refusal must not even add the CR LF.
    const std::string before = "\"a\",\"b\",\"c\",\"d\"";
    writeFile(path, before);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const platform::Status s = catalogue::appendRecord(path, c.record);
        ASSERT_FALSE(s.ok());
        EXPECT_NE(s.error().find(c.field), std::string::npos) << s.error();
        EXPECT_NE(s.error().find(c.why), std::string::npos) << s.error();
        EXPECT_EQ(readFile(path), before);
    }
}

// Found by fuzzing: bytes that are not UTF-8 went into a UTF-8 catalogue as
// they were, and the whole file then read as code page 932; and a record
// refused for a new catalogue left an empty file behind.
TEST(CatalogueAppend, RefusalsLeaveUnicodeAndMissingFilesAsTheyWere) {
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    const std::string utf8 = "\"名前\",\"b\",\"c\",\"d\"\r\n";
    writeFile(path, utf8);
    const Record notUtf8 = {"n", "\x83\x81\x81\x5B", "r", "g"};  // メー in code page 932
    const platform::Status s = catalogue::appendRecord(path, notUtf8);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find("メーカー"), std::string::npos) << s.error();
    EXPECT_NE(s.error().find("UTF-8"), std::string::npos) << s.error();
    EXPECT_EQ(readFile(path), utf8);

    const std::string missing = dir.file("new.CSV");
    for (const Record& refused : {notUtf8, Record{"ཛ", "m", "r", "g"}, Record{"a\"", "", "", ""}}) {
        EXPECT_FALSE(catalogue::appendRecord(missing, refused).ok());
        EXPECT_FALSE(testsupport::exists(missing)) << refused[0];
    }
}

// Found by fuzzing, as for the settings file: ﾃｩ in code page 932 is the UTF-8
// of "é", and made an all-ASCII catalogue read as UTF-8.
TEST(CatalogueAppend, RefusesTextThatWouldTurnTheFileIntoUtf8) {
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    const std::string ascii = "\"a\",\"b\",\"c\",\"d\"\r\n";
    writeFile(path, ascii);
    const platform::Status s = catalogue::appendRecord(path, {"ﾃｩ", "m", "r", "g"});
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find("UTF-8"), std::string::npos) << s.error();
    EXPECT_EQ(readFile(path), ascii);
    const std::string missing = dir.file("new.CSV");
    EXPECT_FALSE(catalogue::appendRecord(missing, {"ﾃｩ", "", "", ""}).ok());
    EXPECT_FALSE(testsupport::exists(missing));
    // Other Japanese text already makes it code page 932.
    writeFile(path, ascii + cp932("\"ゲーム\",\"b\",\"c\",\"d\"\r\n"));
    ASSERT_TRUE(catalogue::appendRecord(path, {"ﾃｩ", "m", "r", "g"}).ok());
    EXPECT_EQ(readAll(path).back(), (Record{"ﾃｩ", "m", "r", "g"}));
}

TEST(CatalogueAppend, FailedWriteIsUndone) {
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    const Record longRecord = {std::string(4000, 'n'), "m", "r", "g"};
    // Existing file: the file-size limit lets a few bytes through, so the write
    // is partial before it fails. New file: nothing may be left behind.
    for (bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "existing file" : "new file");
        const std::string before = "\"a\",\"b\",\"c\",\"d\"";
        if (existing) {
            writeFile(path, before);
            ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        }
        const rlim_t limit = existing ? before.size() + 10 : 0;
        EXPECT_TRUE(runUnprivileged([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{limit, limit};
            if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return false;
            const platform::Status s = catalogue::appendRecord(path, longRecord);
            return !s.ok() && s.error().find(path) != std::string::npos;
        }));
        if (existing) {
            EXPECT_EQ(readFile(path), before);
            ASSERT_EQ(::unlink(path.c_str()), 0);
        } else {
            EXPECT_FALSE(testsupport::exists(path));
        }
    }
}

TEST(CatalogueAppend, ReadOnlyPlacesFail) {
    TempDir dir;
    const std::string before = "\"a\",\"b\",\"c\",\"d\"\r\n";
    const auto refused = [](const std::string& path) {
        return runUnprivileged([&] {
            const platform::Status s = catalogue::appendRecord(path, kEfgh);
            return !s.ok() && s.error().find(path) != std::string::npos;
        });
    };

    const std::string readOnly = dir.file("QVT.CSV");
    writeFile(readOnly, before);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    EXPECT_TRUE(refused(readOnly));
    EXPECT_EQ(readFile(readOnly), before);

    const std::string lockedDir = dir.file("locked");
    ASSERT_EQ(::mkdir(lockedDir.c_str(), 0555), 0);
    EXPECT_TRUE(refused(lockedDir + "/QVT.CSV"));
    EXPECT_FALSE(testsupport::exists(lockedDir + "/QVT.CSV"));

    EXPECT_FALSE(catalogue::appendRecord(dir.path(), kEfgh).ok());
}

// An append after each way a file can end inside a record: the earlier
// records read as they did, and the new one as written.
TEST(CatalogueAppend, CompletesAnUnfinishedLastRecordFirst) {
    const char* const tails[] = {
        "\"a\",\"b\"",                          // short, no line end
        "\"a\",\"b\"\r\n",                      // short line
        "\"a\",\"b\",\"c\"\n",                  // three fields
        "\"a\",\"b\",",                         // after a comma
        "\"a\",\"b\",  ",                       // after a comma and blanks
        "\"a\",\"b\",\"c\",\"d\",\"e\"",        // five fields
        "\"a\",\"b\",\"c\",\"d\",\"e\"\r\n",    // five fields, line end
        "\"a\",\"b\",\"c\",\"d\",",             // a comma after the fourth
        "\"a\",\"b\",\"c",                      // inside an open quote
        "\"a\",\"b\",\"c, and\r\nmore",         // an open quote over lines
        "\"a\",\"open",                         // open quote in the second field
        "\"a\",\"b\",\"c\",\"d  ",              // open quote in the last field
        "\"a\",b  ",                            // unquoted, at the end
        "\"a\",\"b\"junk",                      // after a closing quote
        "\"a\",\"b\",\"c\",\"d\"",              // whole, no line end
        "\"a\",\"b\",\"c\",\"d\"\r",            // whole, CR alone
        "\"a\",\"\x83",                         // a lead byte at the end
        "\"a\",\"b\",\"c\",\"d\"\r\n\x1A",      // Ctrl-Z end mark
        "\"a\",\"b\",\"c\",\"d\"\r\n\x1A\r\n",  // Ctrl-Z and a line end
        "\"a\",\"b\"\r\n\x1A",                  // short, then Ctrl-Z
        "",
        "\r\n\r\n",
    };
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    for (const char* tail : tails) {
        for (const char* head : {"", "\"x\",\"y\",\"z\",\"w\"\r\n"}) {
            SCOPED_TRACE(testing::PrintToString(std::string(head) + tail));
            writeFile(path, std::string(head) + tail);
            Records want = readAll(path);
            for (const Record& added : {kEfgh, Record{"新作", "", "new", ""}}) {
                ASSERT_TRUE(catalogue::appendRecord(path, added).ok());
                want.push_back(added);
                EXPECT_EQ(readAll(path), want);
            }
        }
    }
}

TEST(CatalogueAppend, TwoProcessesAppendingLoseNothing) {
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    writeFile(path, "\"a\",\"b\"");  // each first append has to complete this
    constexpr int kAppends = 100;
    std::vector<pid_t> pids;
    for (const char* who : {"A", "B"}) {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int i = 0; i < kAppends; ++i) {
                const std::string n = std::to_string(i);
                if (!catalogue::appendRecord(path, {who + n, "m", "r" + n, "g"}).ok()) _exit(1);
            }
            _exit(0);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const Records all = readAll(path);
    ASSERT_EQ(all.size(), 1u + 2 * kAppends);
    EXPECT_EQ(all[0], (Record{"a", "b", "", ""}));
    std::vector<std::string> names;
    for (std::size_t i = 1; i < all.size(); ++i) names.push_back(all[i][catalogue::kName]);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

TEST(CatalogueReader, FinalCtrlZEndsTheFile) {
    const struct {
        const char* bytes;
        Records want;
    } cases[] = {
        {"\"a\",\"b\",\"c\",\"d\"\r\n\x1A", {kAbcd}},
        {"\"a\",\"b\",\"c\",\"d\"\r\n\x1A\r\n\n", {kAbcd}},
        {"\"a\",\"b\",\"c\",\"d\"\x1A", {{"a", "b", "c", "d"}}},  // dropped after the quote anyway
        {"a,b,c,d\x1A", {kAbcd}},
        {"\x1A", {}},
        // Not final: it is text.
        {"\"a\",\"b\",\"c\",\"d\"\r\n\x1Ax\r\n", {kAbcd, {"\x1Ax", "", "", ""}}},
    };
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        writeFile(path, c.bytes);
        EXPECT_EQ(readAll(path), c.want);
    }
}

// UTF-16 with its byte-order mark, as Notepad saves "Unicode" (little endian)
// and "Unicode big endian".
std::string utf16(std::string_view utf8, bool bigEndian = false) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).u16string()) {
        const auto low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

// A catalogue a Linux or Windows editor saved in Unicode reads in its
// encoding, and a new record goes in the same one.
TEST(CatalogueAppend, UnicodeCataloguesStayInTheirEncoding) {
    const std::string text = "\"ゲームA\",\"メーカー\",\"a\",\"RPG\"\r\n";
    const std::string added = "\"追加\",\"Käse\",\"b\",\"\"\r\n";
    const struct {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"UTF-8 with mark", "\xEF\xBB\xBF" + text, "\xEF\xBB\xBF" + text + added},
        {"UTF-8", text, text + added},
        {"UTF-16 LE", utf16(text), utf16(text + added)},
        {"UTF-16 LE, odd last byte", utf16(text) + "\x01", utf16(text + added)},
        {"UTF-16 BE", utf16(text, true), utf16(text + added, true)},
        {"UTF-16 BE, odd last byte", utf16(text, true) + "\x01", utf16(text + added, true)},
        {"UTF-16 BE, no last line end", utf16("\"ゲームA\",\"メーカー\",\"a\",\"RPG\"", true),
         utf16(text + added, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("QVT.CSV");
        writeFile(path, c.before);
        EXPECT_EQ(readAll(path), (Records{{"ゲームA", "メーカー", "a", "RPG"}}));
        ASSERT_TRUE(catalogue::appendRecord(path, {"追加", "Käse", "b", ""}).ok());
        EXPECT_EQ(readFile(path), c.after);
        EXPECT_EQ(readAll(path),
                  (Records{{"ゲームA", "メーカー", "a", "RPG"}, {"追加", "Käse", "b", ""}}));
    }
    // Code page 932 is not valid UTF-8, and stays code page 932.
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    writeFile(path, cp932(text));
    ASSERT_TRUE(catalogue::appendRecord(path, {"追加", "", "b", ""}).ok());
    EXPECT_EQ(readFile(path), cp932(text + "\"追加\",\"\",\"b\",\"\"\r\n"));
    EXPECT_FALSE(catalogue::appendRecord(path, {"Käse", "", "b", ""}).ok());
}

std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// A field the reader would cut is refused, naming the field; one at the limit
// reads back whole. The limit is in the bytes the reader parses: two a
// character for あ in code page 932, three in UTF-8 and in UTF-16 (read as UTF-8).
TEST(CatalogueAppend, AFieldTheReaderWouldCutIsRefused) {
    const std::string first = "\"ゲーム\",\"b\",\"c\",\"d\"\r\n";
    const struct {
        const char* what;
        std::string before;
        std::size_t fits;  // the most あ a field may hold
    } files[] = {
        {"code page 932", cp932(first), 2048},
        {"UTF-8", first, 1365},
        {"UTF-16 LE", utf16(first), 1365},
        {"UTF-16 BE", utf16(first, true), 1365},
    };
    const struct {
        std::size_t field;
        const char* named;
    } fields[] = {{0, "ゲーム名"}, {1, "メーカー"}, {2, "ファイル名"}, {3, "ジャンル"}};
    for (const auto& f : files) {
        for (const auto& field : fields) {
            SCOPED_TRACE(std::string(f.what) + ", " + field.named);
            TempDir dir;
            const std::string path = dir.file("QVT.CSV");
            writeFile(path, f.before);
            Record record = {"n", "m", "r", "g"};
            // 2,100 あ: past the limit in every encoding.
            for (const std::size_t count : {std::size_t{2100}, f.fits + 1}) {
                record[field.field] = repeated("あ", count);
                const platform::Status s = catalogue::appendRecord(path, record);
                ASSERT_FALSE(s.ok()) << count;
                EXPECT_TRUE(testsupport::has(s.error(), std::string(field.named) + "が長すぎます"))
                    << s.error();
                EXPECT_EQ(readFile(path), f.before);
            }
            record[field.field] = repeated("あ", f.fits);
            ASSERT_TRUE(catalogue::appendRecord(path, record).ok());
            const Records read = readAll(path);
            ASSERT_EQ(read.size(), 2u);
            EXPECT_TRUE(read[1] == record) << read[1][field.field].size();
        }
    }
    // The limit is in bytes, not characters: 4,096 one-byte katakana fit.
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    writeFile(path, cp932(first));
    const Record narrow = {repeated("ｱ", catalogue::kFieldCap), "m", "r", "g"};
    ASSERT_TRUE(catalogue::appendRecord(path, narrow).ok());
    EXPECT_TRUE(readAll(path).back() == narrow);
    EXPECT_FALSE(
        catalogue::appendRecord(path, {repeated("ｱ", catalogue::kFieldCap + 1), "", "", ""}).ok());
}

// A UTF-16 field split by the reader's buffer, a surrogate pair among them, in
// either byte order.
TEST(CatalogueReader, LongUtf16CatalogueReadsWhole) {
    std::string text;
    Records want;
    for (int i = 0; i < 5000; ++i) {
        const std::string n = std::to_string(i);
        text += "\"ゲーム𠮷" + n + "\",\"m\",\"r" + n + "\",\"g\"\r\n";
        want.push_back({"ゲーム𠮷" + n, "m", "r" + n, "g"});
    }
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
        TempDir dir;
        const std::string path = dir.file("QVT.CSV");
        writeFile(path, utf16(text, bigEndian));
        EXPECT_TRUE(readAll(path) == want);
        EXPECT_EQ(namesAll(path), namesOf(want));
        // As the plain rules read it.
        EXPECT_TRUE(reference::readCatalogue(utf16(text, bigEndian)) == want);
    }
}

TEST(CatalogueAppend, ReadOnlyFileIsRefusedEvenForRoot) {
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    const std::string before = "\"a\",\"b\",\"c\",\"d\"\r\n";
    writeFile(path, before);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const platform::Status s = catalogue::appendRecord(path, kEfgh);
    EXPECT_FALSE(s.ok());
    // Root could open it for writing, so the missing write bits are named; anyone
    // else is refused the opening itself.
    const char* reason = ::geteuid() == 0 ? "読み取り専用" : "許可がありません";
    EXPECT_NE(s.error().find(reason), std::string::npos) << s.error();
    EXPECT_NE(s.error().find(path), std::string::npos) << s.error();
    EXPECT_EQ(readFile(path), before);
}

// cQVT's catalogue methods against fake controls and real files.
class QvtCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No final separator: the path must be joined with one.
        writeFile(dir.file("QVT.ini"), "[Tarvix]\r\nBMPDirectry=" + dir.file("bmp") + "\r\n");
        qvt.FunkNums(dir.path());
        ASSERT_EQ(::mkdir(qvt.qvtBMPDir.c_str(), 0755), 0);
    }
    // Fills the list from the file as it is, then selects: a selection reads
    // the version of the file the list shows.
    void select(int index) {
        qvt.RefreshNums();
        list.index = index;
        const auto shown = qvt.BmpLoadNums();
        EXPECT_TRUE(shown.ok()) << shown.error();
    }
    std::string bmp(const std::string& file) const { return qvt.qvtBMPDir + "/" + file; }

    TempDir dir;
    fakes::FakeServices services;
    fakes::MainControls controls;
    cQVT qvt{services.view(), controls.bind()};
    fakes::FakeListBox& list = controls.list;
    fakes::FakeLabel& name = controls.name;
    fakes::FakeLabel& maker = controls.maker;
    fakes::FakeLabel& genre = controls.genre;
    fakes::FakeImageControl& image = controls.image;
    fakes::FakePictureLoader& loader = services.pictures;
};

// Out of name order, and the second record spans two lines: position n must be record n.
const char* const kThreeGames =
    "\"Zeta\",\"Z社\",\"zeta\",\"パズル\"\r\n"
    "\"アルファ, 2\",\"A社\"\r\n\"alpha2\",\"RPG\"\r\n"
    "Beta,B社,beta,シューティング\r\n";

TEST_F(QvtCatalogueTest, RefreshFillsTheListInFileOrder) {
    writeFile(qvt.qvtCsv, cp932(kThreeGames));
    for (bool present : {true, false}) {
        SCOPED_TRACE(present ? "file present" : "file missing");
        if (!present) {
            ASSERT_EQ(::unlink(qvt.qvtCsv.c_str()), 0);
        }
        list.fill({"stale"});
        const int replaces = list.replaces;
        qvt.RefreshNums();
        const std::vector<std::string> want =
            present ? std::vector<std::string>{"Zeta", "アルファ, 2", "Beta"}
                    : std::vector<std::string>{};
        EXPECT_EQ(list.items(), want);
        // One replacement, also of an empty list: one repaint, never one an item.
        EXPECT_EQ(list.replaces, replaces + 1);
    }
}

TEST_F(QvtCatalogueTest, SelectionShowsThatRecord) {
    writeFile(qvt.qvtCsv, cp932(kThreeGames));
    const Record want[] = {
        {"Zeta", "Z社", "zeta", "パズル"},
        {"アルファ, 2", "A社", "alpha2", "RPG"},
        {"Beta", "B社", "beta", "シューティング"},
    };
    for (int i : {2, 0, 1}) {
        SCOPED_TRACE(i);
        select(i);
        EXPECT_EQ(name.caption, want[i][catalogue::kName]);
        EXPECT_EQ(maker.caption, want[i][catalogue::kMaker]);
        EXPECT_EQ(qvt.GameFile, want[i][catalogue::kRom]);
        EXPECT_EQ(genre.caption, want[i][catalogue::kGenre]);
    }
}

TEST_F(QvtCatalogueTest, SelectionPastTheEndChangesNothing) {
    writeFile(qvt.qvtCsv, cp932(kThreeGames));
    writeFile(bmp("alpha2.bmp"), "");
    select(1);
    ASSERT_EQ(image.shownPath(), bmp("alpha2.bmp"));
    const int calls = image.calls;
    // As when the file lost records after the list was filled.
    for (int index : {3, 1000, -1}) {
        SCOPED_TRACE(index);
        list.index = index;
        EXPECT_TRUE(qvt.BmpLoadNums().ok());
        EXPECT_EQ(name.caption, "アルファ, 2");
        EXPECT_EQ(maker.caption, "A社");
        EXPECT_EQ(genre.caption, "RPG");
        EXPECT_EQ(qvt.GameFile, "alpha2");
        EXPECT_EQ(image.calls, calls);
        EXPECT_EQ(image.shownPath(), bmp("alpha2.bmp"));
    }
}

TEST_F(QvtCatalogueTest, PictureOfTheSelectedGame) {
    writeFile(qvt.qvtCsv, "\"Game 1\",\"M\",\"game1\",\"G\"\r\n");
    struct Case {
        const char* what;
        std::vector<std::string> files;  // in the picture directory
        std::string shown;               // "" for a cleared picture
        bool undecodableBmp = false;
    } cases[] = {
        {"bitmap preferred", {"game1.bmp", "game1.jpg"}, "game1.bmp"},
        {"JPEG alone", {"game1.jpg"}, "game1.jpg"},
        {"other letter case", {"GAME1.BMP"}, "GAME1.BMP"},
        {"other letter case, JPEG", {"Game1.Jpg"}, "Game1.Jpg"},
        {"none", {}, ""},
        {"another game's picture only", {"game10.bmp", "game.bmp"}, ""},
        {"bitmap that does not load", {"game1.bmp", "game1.jpg"}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(qvt.qvtBMPDir);
        ASSERT_TRUE(std::filesystem::create_directory(qvt.qvtBMPDir));
        for (const auto& f : c.files) writeFile(bmp(f), "");
        loader.undecodable = {};
        if (c.undecodableBmp) loader.undecodable.insert(bmp("game1.bmp"));
        // What the previous selection showed must not survive.
        image.picture = std::make_shared<fakes::FakePicture>("previous game");

        select(0);
        EXPECT_EQ(image.shownPath(), c.shown.empty() ? "" : bmp(c.shown));
        EXPECT_EQ(image.picture == nullptr, c.shown.empty());
    }
}

TEST_F(QvtCatalogueTest, LastOfHundredThousand) {
    std::string bytes;
    for (int i = 0; i < 100'000; ++i) {
        const std::string n = std::to_string(i);
        bytes +=
            "\"\x83\x51\x81\x5B\x83\x80" + n + "\",\"maker" + n + "\",\"rom" + n + "\",\"g\"\r\n";
    }
    writeFile(qvt.qvtCsv, bytes);
    qvt.RefreshNums();
    ASSERT_EQ(list.names.size(), 100'000u);
    EXPECT_EQ(list.names.back(), "ゲーム99999");
    select(99'999);
    EXPECT_EQ(name.caption, "ゲーム99999");
    EXPECT_EQ(maker.caption, "maker99999");
    EXPECT_EQ(qvt.GameFile, "rom99999");
}

TEST_F(QvtCatalogueTest, AddedGameAppearsLast) {
    writeFile(qvt.qvtCsv, cp932(kThreeGames));
    ASSERT_TRUE(qvt.AddLineNums("新作, 第2弾", "メーカー", "new2", "パズル").ok());
    const std::string after = readFile(qvt.qvtCsv);
    EXPECT_FALSE(qvt.AddLineNums("\"quoted\"", "m", "r", "g").ok());
    EXPECT_EQ(readFile(qvt.qvtCsv), after);
    qvt.RefreshNums();
    ASSERT_EQ(list.names.size(), 4u);
    EXPECT_EQ(list.names.back(), "新作, 第2弾");
    select(3);
    EXPECT_EQ(qvt.GameFile, "new2");
}

// A selection on a catalogue changed since the list was filled would show,
// and start, another game: the list is filled again and nothing is selected.
TEST_F(QvtCatalogueTest, SelectionAfterAnEditRefillsTheList) {
    const std::string edited =
        cp932("\"Zeta\",\"Z社\",\"zeta\",\"パズル\"\r\nBeta,B社,beta,シューティング\r\n");
    const struct {
        const char* what;
        std::function<void()> edit;
    } edits[] = {
        {"a line removed in place", [&] { writeFile(qvt.qvtCsv, edited); }},
        {"replaced by rename",
         [&] {
             writeFile(qvt.qvtCsv + ".new", edited);
             ASSERT_EQ(::rename((qvt.qvtCsv + ".new").c_str(), qvt.qvtCsv.c_str()), 0);
         }},
        {"same size, newer time",
         [&] {
             std::string same = cp932(kThreeGames);
             same.replace(same.find("Zeta"), 4, "Zeda");
             writeFile(qvt.qvtCsv, same);
             const timespec later[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, qvt.qvtCsv.c_str(), later, 0), 0);
         }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        writeFile(qvt.qvtCsv, cp932(kThreeGames));
        writeFile(bmp("alpha2.bmp"), "");
        select(1);
        ASSERT_EQ(qvt.GameFile, "alpha2");
        e.edit();
        list.index = 1;  // "アルファ, 2" in the list as shown
        const platform::Status s = qvt.BmpLoadNums();
        EXPECT_FALSE(s.ok());
        EXPECT_NE(s.error().find("読み込み直しました"), std::string::npos) << s.error();
        EXPECT_EQ(list.index, -1);
        EXPECT_EQ(list.names.size(), e.what[0] == 's' ? 3u : 2u);
        EXPECT_EQ(qvt.GameFile, "");
        EXPECT_EQ(name.caption, "");
        EXPECT_EQ(image.shownPath(), "");
        EXPECT_FALSE(qvt.Tarvix().ok());
        // The refilled list is the file as it is now.
        list.index = 1;
        ASSERT_TRUE(qvt.BmpLoadNums().ok());
        EXPECT_EQ(name.caption, list.names[1]);
    }
}

// The add-entry window's core object refills the main window's list: the main
// window's next selection reads that version without a reload.
TEST_F(QvtCatalogueTest, ListFilledByAnotherObjectIsCurrent) {
    writeFile(qvt.qvtCsv, cp932(kThreeGames));
    select(0);
    cQVT adder(services.view(), controls.shared);
    adder.qvtCsv = qvt.qvtCsv;
    ASSERT_TRUE(adder.AddLineNums("新作", "m", "new", "g").ok());
    adder.RefreshNums();
    list.index = 3;
    ASSERT_TRUE(qvt.BmpLoadNums().ok());
    EXPECT_EQ(qvt.GameFile, "new");
}

// A 64 MiB quote that never closes is one list item of a few KiB.
TEST_F(QvtCatalogueTest, UnclosedQuoteMakesOneShortItem) {
    std::string bytes = "\"Game\",\"M\",\"g\",\"G\"\r\n\"";
    bytes.append(std::size_t{8} << 20, 'x');
    writeFile(qvt.qvtCsv, bytes);
    qvt.RefreshNums();
    ASSERT_EQ(list.names.size(), 2u);
    EXPECT_EQ(list.names[1], std::string(4096, 'x'));
}

// A refresh keeps the game shown selected, and shows it from its own pass over
// the file: with the fake list no selection event runs BmpLoadNums.
TEST_F(QvtCatalogueTest, ARefreshKeepsTheGameShownFoundInItsOwnPass) {
    const auto utf8 = [](const std::string& text) { return std::string(text::kUtf8Bom) + text; };
    const auto utf16 = [](const std::string& text) {
        return std::string(text::kUtf16LeBom) + text::utf8ToUtf16Le(text);
    };
    const auto inCp932 = [](const std::string& text) { return cp932(text); };
    const std::string games =
        "\"Zeta\",\"Z社\",\"zeta\",\"パズル\"\r\n"
        "\"アルファ\",\"A社\",\"ＲＯＭ２\",\"RPG\"\r\n";
    const struct {
        const char* what;
        std::string after;
        std::function<std::string(const std::string&)> encode;
        int row;  // -1: none
        Record shown;
    } cases[] = {
        {"the same row",
         games + "\"New\",\"m\",\"new\",\"g\"\r\n",
         inCp932,
         1,
         {"アルファ", "A社", "ＲＯＭ２", "RPG"}},
        {"full-width letters in another case",
         "\"New\",\"m\",\"new\",\"g\"\r\n" + games + "\"Lower\",\"L社\",\"ｒｏｍ２\",\"ACT\"\r\n",
         inCp932,
         2,
         {"アルファ", "A社", "ＲＯＭ２", "RPG"}},
        {"only in another case",
         "\"Lower\",\"L社\",\"ｒｏｍ２\",\"ACT\"\r\n",
         inCp932,
         0,
         {"Lower", "L社", "ｒｏｍ２", "ACT"}},
        {"a record spread over lines, unquoted",
         "Zeta,Z社,zeta,パズル\r\nMoved,M社\r\nＲＯＭ２ , RPG\r\n",
         inCp932,
         1,
         {"Moved", "M社", "ＲＯＭ２", "RPG"}},
        {"UTF-8",
         "\"x\",\"m\",\"x\",\"g\"\r\n" + games,
         utf8,
         2,
         {"アルファ", "A社", "ＲＯＭ２", "RPG"}},
        {"UTF-16",
         "\"x\",\"m\",\"x\",\"g\"\r\n" + games,
         utf16,
         2,
         {"アルファ", "A社", "ＲＯＭ２", "RPG"}},
        {"gone", "\"Zeta\",\"Z社\",\"zeta\",\"パズル\"\r\n", inCp932, -1, {"", "", "", ""}},
    };
    writeFile(bmp("ＲＯＭ２.bmp"), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(qvt.qvtCsv, cp932(games));
        select(1);
        ASSERT_EQ(qvt.GameFile, "ＲＯＭ２");
        writeFile(qvt.qvtCsv, c.encode(c.after));
        const int selects = list.selects;
        qvt.RefreshNums();
        EXPECT_EQ(list.index, c.row);
        EXPECT_EQ(list.selects, selects + (c.row >= 0 ? 1 : 0));
        EXPECT_EQ(name.caption, c.shown[catalogue::kName]);
        EXPECT_EQ(maker.caption, c.shown[catalogue::kMaker]);
        EXPECT_EQ(qvt.GameFile, c.shown[catalogue::kRom]);
        EXPECT_EQ(genre.caption, c.shown[catalogue::kGenre]);
        EXPECT_EQ(image.shownPath(), c.row < 0 ? "" : bmp("ＲＯＭ２.bmp"));
        EXPECT_EQ(qvt.shownGame().has_value(), c.row >= 0);
        // What is shown is what launches.
        if (c.row < 0) {
            EXPECT_EQ(qvt.Tarvix().error(), "ゲームが選択されてません。");
        }
    }
}

// The add-entry and settings windows' objects refill the main window's list:
// the main window's game stays selected and shown all the same.
TEST_F(QvtCatalogueTest, AnotherObjectsRefreshKeepsTheMainWindowsGame) {
    writeFile(qvt.qvtCsv, cp932(kThreeGames));
    select(2);
    cQVT adder(services.view(), controls.shared);
    adder.FunkNums(dir.path());
    writeFile(qvt.qvtCsv,
              cp932("\"First\",\"F社\",\"first\",\"g\"\r\n" + std::string(kThreeGames)));
    ASSERT_TRUE(adder.AddLineNums("新作", "m", "new", "g").ok());
    adder.RefreshNums();
    EXPECT_EQ(list.index, 3);
    EXPECT_EQ(name.caption, "Beta");
    EXPECT_EQ(qvt.GameFile, "beta");
    EXPECT_EQ(adder.GameFile, "");
    EXPECT_EQ(list.items().back(), "新作");
}

// The game of an earlier run: selected at the first refresh by its ROM name
// and, where several rows have it, its name; then forgotten.
TEST_F(QvtCatalogueTest, TheGameOfAnEarlierRunIsSelectedAtTheFirstRefresh) {
    writeFile(qvt.qvtCsv, cp932("\"One\",\"m1\",\"game\",\"g\"\r\n"
                                "\"Two\",\"m2\",\"game\",\"g\"\r\n"
                                "\"Other\",\"m3\",\"OTHER\",\"g\"\r\n"));
    const struct {
        formats::LastGame game;
        int row;
        const char* maker;
    } cases[] = {
        {{"game", "Two"}, 1, "m2"},
        {{"game", "Renamed since"}, 0, "m1"},
        {{"other", "Other"}, 2, "m3"},
        {{"gone", "Gone"}, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game.name);
        cQVT fresh(services.view(), controls.bind());
        fresh.FunkNums(dir.path());
        fresh.selectAtRefresh(c.game);
        fresh.RefreshNums();
        EXPECT_EQ(list.index, c.row);
        EXPECT_EQ(maker.caption, c.maker);
    }
    // Only the first refresh: later ones keep what is shown, or nothing.
    cQVT fresh(services.view(), controls.bind());
    fresh.FunkNums(dir.path());
    fresh.selectAtRefresh({"late", "Late"});
    fresh.RefreshNums();
    ASSERT_EQ(list.index, -1);
    writeFile(qvt.qvtCsv, cp932("\"Late\",\"m\",\"late\",\"g\"\r\n"));
    fresh.RefreshNums();
    EXPECT_EQ(list.index, -1);
}

// The start-up's reading, made on a thread of its own, is what the first
// refresh shows only when it is the reading that refresh would make: of the
// same file, keeping the same game, of the version the file still is.
TEST_F(QvtCatalogueTest, AReadingMadeAheadIsTakenOnlyWhenItIsTheRefreshsOwn) {
    const std::string before =
        cp932("\"One\",\"m1\",\"one\",\"g\"\r\n\"Two\",\"m2\",\"two\",\"g\"\r\n");
    // As long, another game at the second row.
    const std::string after =
        cp932("\"One\",\"m1\",\"one\",\"g\"\r\n\"Six\",\"m6\",\"six\",\"g\"\r\n");
    const std::optional<core::KeptGame> two = core::KeptGame{"two", "Two", -1};
    const struct {
        const char* what;
        bool otherFile;  // the reading is of another catalogue
        std::optional<core::KeptGame> aheadKeeps;
        bool sameVersion;  // the rewritten file keeps the state of the one read
        std::vector<std::string> shown;
        int row;
    } cases[] = {
        {"the same reading", false, two, true, {"One", "Two"}, 1},
        {"the file changed since", false, two, false, {"One", "Six"}, -1},
        {"another file", true, two, true, {"One", "Six"}, -1},
        {"another game to keep", false, core::KeptGame{"one", "One", -1}, true, {"One", "Six"}, -1},
        {"no game to keep", false, std::nullopt, true, {"One", "Six"}, -1},
    };
    const std::string other = dir.file("other.csv");
    writeFile(other, before);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(qvt.qvtCsv, before);
        struct stat was {};
        ASSERT_EQ(::stat(qvt.qvtCsv.c_str(), &was), 0);
        core::CatalogueReadAhead ahead(c.otherFile ? other : qvt.qvtCsv, c.aheadKeeps);
        ahead.wait();
        // Rewritten in place, as long: with its times put back it is, by its
        // state, the version read.
        {
            std::FILE* f = std::fopen(qvt.qvtCsv.c_str(), "r+b");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(after.data(), 1, after.size(), f), after.size());
            ASSERT_EQ(std::fclose(f), 0);
        }
        const timespec same[2] = {was.st_atim, was.st_mtim};
        const timespec later[2] = {{0, UTIME_OMIT}, {was.st_mtim.tv_sec + 2, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, qvt.qvtCsv.c_str(), c.sameVersion ? same : later, 0), 0);
        cQVT fresh(services.view(), controls.bind());
        fresh.FunkNums(dir.path());
        fresh.selectAtRefresh({"two", "Two"});
        fresh.readAhead(&ahead);
        fresh.RefreshNums();
        EXPECT_EQ(list.items(), c.shown);
        EXPECT_EQ(list.index, c.row);
        EXPECT_EQ(maker.caption, c.row < 0 ? "" : "m2");
        // Taken once: the next refresh reads the file as it is.
        fresh.readAhead(nullptr);
        fresh.RefreshNums();
        EXPECT_EQ(list.items(), (std::vector<std::string>{"One", "Six"}));
    }
}

}  // namespace
