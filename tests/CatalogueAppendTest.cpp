#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/CatalogueAppender.h"
#include "formats/CatalogueReader.h"
#include "tests/support/CatalogueFiles.h"
#include "tests/support/TestSupport.h"

using formats::catalogue::Record;
using testsupport::cp932;
using testsupport::readAll;
using testsupport::readFile;
using testsupport::repeated;
using testsupport::runUnprivileged;
using testsupport::TempDir;
using testsupport::utf16;
using testsupport::writeFile;

namespace {

const Record kAbcd = {"a", "b", "c", "d"};
const Record kEfgh = {"e", "f", "g", "h"};

using Records = std::vector<Record>;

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
    for (const Record& r : records) ASSERT_TRUE(formats::catalogue::appendRecord(path, r).ok());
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
        ASSERT_TRUE(formats::catalogue::appendRecord(path, kEfgh).ok());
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
        const platform::Status s = formats::catalogue::appendRecord(path, c.record);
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
    const platform::Status s = formats::catalogue::appendRecord(path, notUtf8);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find("メーカー"), std::string::npos) << s.error();
    EXPECT_NE(s.error().find("UTF-8"), std::string::npos) << s.error();
    EXPECT_EQ(readFile(path), utf8);

    const std::string missing = dir.file("new.CSV");
    for (const Record& refused : {notUtf8, Record{"ཛ", "m", "r", "g"}, Record{"a\"", "", "", ""}}) {
        EXPECT_FALSE(formats::catalogue::appendRecord(missing, refused).ok());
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
    const platform::Status s = formats::catalogue::appendRecord(path, {"ﾃｩ", "m", "r", "g"});
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find("UTF-8"), std::string::npos) << s.error();
    EXPECT_EQ(readFile(path), ascii);
    const std::string missing = dir.file("new.CSV");
    EXPECT_FALSE(formats::catalogue::appendRecord(missing, {"ﾃｩ", "", "", ""}).ok());
    EXPECT_FALSE(testsupport::exists(missing));
    // Other Japanese text already makes it code page 932.
    writeFile(path, ascii + cp932("\"ゲーム\",\"b\",\"c\",\"d\"\r\n"));
    ASSERT_TRUE(formats::catalogue::appendRecord(path, {"ﾃｩ", "m", "r", "g"}).ok());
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
            const platform::Status s = formats::catalogue::appendRecord(path, longRecord);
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
            const platform::Status s = formats::catalogue::appendRecord(path, kEfgh);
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

    EXPECT_FALSE(formats::catalogue::appendRecord(dir.path(), kEfgh).ok());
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
                ASSERT_TRUE(formats::catalogue::appendRecord(path, added).ok());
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
                if (!formats::catalogue::appendRecord(path, {who + n, "m", "r" + n, "g"}).ok())
                    _exit(1);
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
    for (std::size_t i = 1; i < all.size(); ++i) names.push_back(all[i][formats::catalogue::kName]);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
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
        ASSERT_TRUE(formats::catalogue::appendRecord(path, {"追加", "Käse", "b", ""}).ok());
        EXPECT_EQ(readFile(path), c.after);
        EXPECT_EQ(readAll(path),
                  (Records{{"ゲームA", "メーカー", "a", "RPG"}, {"追加", "Käse", "b", ""}}));
    }
    // Code page 932 is not valid UTF-8, and stays code page 932.
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    writeFile(path, cp932(text));
    ASSERT_TRUE(formats::catalogue::appendRecord(path, {"追加", "", "b", ""}).ok());
    EXPECT_EQ(readFile(path), cp932(text + "\"追加\",\"\",\"b\",\"\"\r\n"));
    EXPECT_FALSE(formats::catalogue::appendRecord(path, {"Käse", "", "b", ""}).ok());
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
                const platform::Status s = formats::catalogue::appendRecord(path, record);
                ASSERT_FALSE(s.ok()) << count;
                EXPECT_TRUE(testsupport::has(s.error(), std::string(field.named) + "が長すぎます"))
                    << s.error();
                EXPECT_EQ(readFile(path), f.before);
            }
            record[field.field] = repeated("あ", f.fits);
            ASSERT_TRUE(formats::catalogue::appendRecord(path, record).ok());
            const Records read = readAll(path);
            ASSERT_EQ(read.size(), 2u);
            EXPECT_TRUE(read[1] == record) << read[1][field.field].size();
        }
    }
    // The limit is in bytes, not characters: 4,096 one-byte katakana fit.
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    writeFile(path, cp932(first));
    const Record narrow = {repeated("ｱ", formats::catalogue::kFieldCap), "m", "r", "g"};
    ASSERT_TRUE(formats::catalogue::appendRecord(path, narrow).ok());
    EXPECT_TRUE(readAll(path).back() == narrow);
    EXPECT_FALSE(formats::catalogue::appendRecord(
                     path, {repeated("ｱ", formats::catalogue::kFieldCap + 1), "", "", ""})
                     .ok());
}

// A catalogue behind a symbolic link is the file the link names: made there
// when it is not there yet, as a missing catalogue is made, and the link stays
// a link. A link that cannot be followed is told with its own reason, and
// nothing is made. For one record and for a batch alike.
TEST(CatalogueAppend, ACatalogueBehindALinkIsTheFileTheLinkNames) {
    const struct {
        const char* what;
        std::vector<std::pair<const char*, const char*>> links;  // name -> target, in <dir>/games
        const char* file;    // the catalogue's bytes before, at <dir>/shared/QVT.CSV; nullptr: none
        const char* madeAt;  // where the records go, below <dir>; nullptr: refused
        const char* reason;  // a part of the refusal
    } cases[] = {
        {"a relative link, its target not made yet",
         {{"QVT.CSV", "../shared/QVT.CSV"}},
         nullptr,
         "shared/QVT.CSV",
         nullptr},
        {"an absolute link, its target not made yet",
         {{"QVT.CSV", "<dir>/shared/QVT.CSV"}},
         nullptr,
         "shared/QVT.CSV",
         nullptr},
        {"a link to a link to a file not made yet",
         {{"QVT.CSV", "next"}, {"next", "../shared/QVT.CSV"}},
         nullptr,
         "shared/QVT.CSV",
         nullptr},
        {"a link to a file that is there",
         {{"QVT.CSV", "../shared/QVT.CSV"}},
         "\"a\",\"b\",\"c\",\"d\"\r\n",
         "shared/QVT.CSV",
         nullptr},
        {"a link to itself", {{"QVT.CSV", "QVT.CSV"}}, nullptr, nullptr, "symbolic links"},
        {"two links that name each other",
         {{"QVT.CSV", "other"}, {"other", "QVT.CSV"}},
         nullptr,
         nullptr,
         "symbolic links"},
        {"a target in a directory that is not there",
         {{"QVT.CSV", "../missing/QVT.CSV"}},
         nullptr,
         nullptr,
         "No such file or directory"},
        {"a link to a directory", {{"QVT.CSV", "../shared"}}, nullptr, nullptr, "フォルダ"},
    };
    const Records batch = {kAbcd, {"新作", "不明", "new", "不明"}};
    for (const auto& c : cases) {
        for (const bool asBatch : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (asBatch ? ", a batch" : ", one record"));
            TempDir dir;
            ASSERT_EQ(::mkdir(dir.file("games").c_str(), 0755), 0);
            ASSERT_EQ(::mkdir(dir.file("shared").c_str(), 0755), 0);
            for (const auto& [name, target] : c.links) {
                std::string to = target;
                if (to.starts_with("<dir>")) to = dir.path() + to.substr(5);
                ASSERT_EQ(::symlink(to.c_str(), dir.file(std::string("games/") + name).c_str()), 0);
            }
            if (c.file) writeFile(dir.file("shared/QVT.CSV"), c.file);
            const std::vector<std::string> gamesBefore = testsupport::entries(dir.file("games"));
            const std::vector<std::string> sharedBefore = testsupport::entries(dir.file("shared"));
            const std::string path = dir.file("games/QVT.CSV");

            platform::Status status;
            if (asBatch) {
                const formats::catalogue::Appended appended =
                    formats::catalogue::appendRecords(path, batch);
                status = appended.status;
                for (const std::string& refusal : appended.refusals) EXPECT_EQ(refusal, "");
            } else {
                status = formats::catalogue::appendRecord(path, kAbcd);
            }
            EXPECT_EQ(testsupport::entries(dir.file("games")), gamesBefore);
            struct stat link {};
            ASSERT_EQ(::lstat(path.c_str(), &link), 0);
            EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link stays a link";
            if (c.madeAt) {
                EXPECT_TRUE(status.ok()) << status.error();
                Records want = c.file ? Records{kAbcd} : Records{};
                if (asBatch) {
                    want.insert(want.end(), batch.begin(), batch.end());
                } else {
                    want.push_back(kAbcd);
                }
                EXPECT_EQ(readAll(dir.file(c.madeAt)), want);
                EXPECT_EQ(readAll(path), want);
                EXPECT_EQ(testsupport::entries(dir.file("shared")),
                          std::vector<std::string>{"QVT.CSV"});
            } else {
                EXPECT_FALSE(status.ok());
                EXPECT_TRUE(testsupport::has(status.error(), c.reason)) << status.error();
                EXPECT_TRUE(testsupport::has(status.error(), path)) << status.error();
                EXPECT_EQ(testsupport::entries(dir.file("shared")), sharedBefore);
            }
        }
    }
}

TEST(CatalogueAppend, ReadOnlyFileIsRefusedEvenForRoot) {
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    const std::string before = "\"a\",\"b\",\"c\",\"d\"\r\n";
    writeFile(path, before);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const platform::Status s = formats::catalogue::appendRecord(path, kEfgh);
    EXPECT_FALSE(s.ok());
    // Root could open it for writing, so the missing write bits are named; anyone
    // else is refused the opening itself.
    const char* reason = ::geteuid() == 0 ? "読み取り専用" : "許可がありません";
    EXPECT_NE(s.error().find(reason), std::string::npos) << s.error();
    EXPECT_NE(s.error().find(path), std::string::npos) << s.error();
    EXPECT_EQ(readFile(path), before);
}

}  // namespace
