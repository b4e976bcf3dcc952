#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "formats/CatalogueReader.h"
#include "tests/support/CatalogueFiles.h"
#include "tests/support/CatalogueReference.h"
#include "tests/support/TestSupport.h"
#include "text/NameList.h"
#include "text/StoredNames.h"
#include "text/Text.h"

using formats::catalogue::Record;
using testsupport::cp932;
using testsupport::readAll;
using testsupport::runUnprivileged;
using testsupport::TempDir;
using testsupport::utf16;
using testsupport::writeFile;

namespace {

using Records = std::vector<Record>;

const Record kAbcd = {"a", "b", "c", "d"};
const Record kEfgh = {"e", "f", "g", "h"};

// The names as a refresh reads them, `perCall` records a call (a refresh of a
// million reads many a call), decoded as the list decodes them.
std::vector<std::string> namesAll(const std::string& path, std::size_t perCall = 1) {
    formats::catalogue::Reader reader(path);
    text::NameList names;
    while (reader.readStored(names, perCall) != 0) {
    }
    std::vector<std::string> out(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        text::StoredNames::decode(names[i], reader.storedEncoding(), out[i]);
    }
    return out;
}

std::vector<std::string> namesOf(const Records& records) {
    std::vector<std::string> out;
    for (const Record& r : records) out.push_back(r[formats::catalogue::kName]);
    return out;
}

// The records as a refresh that looks for `rom` reads them: each name into
// the list's buffer, and the other fields of the records with that ROM name
// (ignoring letter case) alone; "*" marks a record found.
Records findAll(const std::string& path, const std::string& rom) {
    formats::catalogue::Reader reader(path);
    reader.findRom(rom);
    text::NameList names;
    Records out;
    Record record;
    std::string name;
    while (reader.readStored(names, record, 1) != 0) {
        EXPECT_EQ(record[formats::catalogue::kName], "");
        text::StoredNames::decode(names.back(), reader.storedEncoding(), name);
        record[formats::catalogue::kName] = name + (reader.found() ? "*" : "");
        out.push_back(record);
    }
    return out;
}

// `records` as findAll should give them.
Records foundOf(Records records, const std::string& rom) {
    for (Record& r : records) {
        if (text::folded(r[formats::catalogue::kRom]) == text::folded(rom)) {
            r[formats::catalogue::kName] += "*";
        } else {
            r = {r[formats::catalogue::kName], "", "", ""};
        }
    }
    return records;
}

int skipAll(const std::string& path) {
    formats::catalogue::Reader reader(path);
    int n = 0;
    while (reader.skip()) ++n;
    return n;
}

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
    formats::catalogue::Reader reader(path);
    Record record{"stale", "stale", "stale", "stale"};
    ASSERT_TRUE(reader.skip());
    ASSERT_TRUE(reader.skip());
    ASSERT_TRUE(
        reader.next(record, 1u << formats::catalogue::kName | 1u << formats::catalogue::kRom));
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
            formats::catalogue::Reader reader(path);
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
        const std::string rom = want[random() % want.size()][formats::catalogue::kRom];
        ASSERT_TRUE(findAll(path, rom) == foundOf(want, rom)) << "round " << round;
    }
}

// Blocks of a few bytes put a block end inside nearly every field, character
// and line end, in every encoding; the records read as the plain rules say.
TEST(CatalogueReader, SmallBlocksReadAsThePlainRulesSay) {
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    std::mt19937 random(932);
    const std::string japanese = "\"名前\",\"メーカー\",\"rom\",\"ジャンル\"\r\n\"𠮷野\",x,\"y\"";
    for (int round = 0; round < 60; ++round) {
        std::string bytes = nearlyWrittenForm(random, 1 + random() % 20);
        if (round % 4 == 1) bytes = utf16(japanese, false);
        if (round % 4 == 2) bytes = utf16(japanese, true);
        if (round % 4 == 3) bytes = "\xEF\xBB\xBF" + japanese + "\x1A\r\n";
        writeFile(path, bytes);
        const Records want = reference::readCatalogue(bytes);
        for (std::size_t block :
             {std::size_t{0}, std::size_t{16}, std::size_t{17}, std::size_t{61}}) {
            formats::catalogue::Reader reader(path, nullptr, block);
            Records got;
            for (Record record; reader.next(record);) got.push_back(record);
            ASSERT_EQ(got, want) << "round " << round << ", block " << block;
        }
    }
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
            ASSERT_EQ(namesAll(path, 5), namesOf(want)) << "cut " << cut;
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

}  // namespace
