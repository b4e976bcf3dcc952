// Appending records as one batch: each record checked as a lone append checks
// it, the refused ones left out, the rest in one write; a failed write adds none.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/CatalogueAppender.h"
#include "formats/CatalogueReader.h"
#include "tests/support/CatalogueFiles.h"
#include "tests/support/TestSupport.h"
#include "text/Cp932.h"
#include "text/Text.h"

namespace {

using formats::catalogue::Record;
using testsupport::cp932;
using testsupport::readAll;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
using Records = std::vector<Record>;

// In every encoding the refusals are those of records appended one after
// another: in code page 932, "ﾃｩ" (bytes C3 A9, which read as UTF-8 "é") is
// refused while the file is ASCII and taken once a record made it not, and
// "ä" has no code page 932 form at all.
TEST(CatalogueBatch, RefusedRecordsAreLeftOutAndTheRestGoIn) {
    const std::string first = "\"a\",\"b\",\"c\",\"d\"";  // no line end: completed first
    const Record utf8Looking = {"ﾃｩ", "m", "r1", "g"};
    const Record quoted = {"x", "m", "say \"hi\"", "g"};
    const Record japanese = {"追加", "不明", "r2", "不明"};
    const Record umlaut = {"n", "Käse", "r3", "g"};
    const Record tooLong = {"n", "m", "r4", std::string(formats::catalogue::kFieldCap + 1, 'x')};
    const Records batch = {utf8Looking, quoted, japanese, utf8Looking, umlaut, tooLong};
    const Records unicodeTakes = {{"a", "b", "c", "d"}, utf8Looking, japanese, utf8Looking, umlaut};
    const struct {
        const char* what;
        std::string before;
        std::vector<const char*> refusals;  // a part of each; "": taken
        Records after;
    } cases[] = {
        {"code page 932, ASCII so far",
         first,
         {"UTF-8 と読み違え", "ファイル名に二重引用符", "", "", "メーカー: 「ä」(U+00E4)",
          "ジャンルが長すぎます"},
         {{"a", "b", "c", "d"}, japanese, utf8Looking}},
        {"UTF-8 with mark",
         std::string(text::kUtf8Bom) + first,
         {"", "ファイル名に二重引用符", "", "", "", "ジャンルが長すぎます"},
         unicodeTakes},
        {"UTF-16 LE",
         std::string(text::kUtf16LeBom) + text::utf8ToUtf16(first, text::Encoding::kUtf16Le),
         {"", "ファイル名に二重引用符", "", "", "", "ジャンルが長すぎます"},
         unicodeTakes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("QVT.CSV");
        writeFile(path, c.before);
        const formats::catalogue::Appended appended =
            formats::catalogue::appendRecords(path, batch);
        ASSERT_TRUE(appended.status.ok()) << appended.status.error();
        ASSERT_EQ(appended.refusals.size(), batch.size());
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (*c.refusals[i] == '\0') {
                EXPECT_EQ(appended.refusals[i], "") << i;
            } else {
                EXPECT_TRUE(testsupport::has(appended.refusals[i], c.refusals[i]))
                    << i << ": " << appended.refusals[i];
            }
        }
        EXPECT_EQ(readAll(path), c.after);
    }
    // The bytes, in code page 932: the completion once, then the records taken.
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    writeFile(path, first);
    ASSERT_TRUE(formats::catalogue::appendRecords(path, batch).status.ok());
    EXPECT_EQ(readFile(path), first + "\r\n" +
                                  cp932("\"追加\",\"不明\",\"r2\",\"不明\"\r\n"
                                        "\"ﾃｩ\",\"m\",\"r1\",\"g\"\r\n"));
}

// With nothing to write the file is not touched: not made, not completed, and
// a read-only one not even opened.
TEST(CatalogueBatch, NothingToWriteLeavesTheFileAlone) {
    const Records refusedOnly = {{"a\"b", "", "", ""}, {"", "", "", "\r"}, {"\xFF", "", "", ""}};
    for (const Records& batch : {Records{}, refusedOnly}) {
        SCOPED_TRACE(batch.size());
        TempDir dir;
        const std::string missing = dir.file("QVT.CSV");
        EXPECT_TRUE(formats::catalogue::appendRecords(missing, batch).status.ok());
        EXPECT_FALSE(testsupport::exists(missing));

        const std::string dangling = dir.file("dangling.csv");
        writeFile(dangling, "\"a\",\"b");
        ASSERT_EQ(::chmod(dangling.c_str(), 0444), 0);
        const formats::catalogue::Appended appended =
            formats::catalogue::appendRecords(dangling, batch);
        EXPECT_TRUE(appended.status.ok()) << appended.status.error();
        EXPECT_EQ(appended.refusals.size(), batch.size());
        for (const std::string& refusal : appended.refusals) EXPECT_NE(refusal, "");
        EXPECT_EQ(readFile(dangling), "\"a\",\"b");
    }
}

// A batch that does not fit on the disk: the write fails, the message says
// so, and the file is as it was, to the byte.
TEST(CatalogueBatch, AFailedWriteAddsNone) {
    testsupport::TmpfsMount disk{"size=64k"};
    if (!disk.ok()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string path = disk.file("QVT.CSV");
    const std::string before = cp932("\"ゲーム\",\"m\",\"r\",\"g\"");  // completed by the batch
    writeFile(path, before);
    Records batch;
    for (int i = 0; i < 2000; ++i) {
        const std::string n = "archive-with-a-long-name-" + std::to_string(i);
        batch.push_back({n, "不明", n, "不明"});  // about 100 kB in all
    }
    const formats::catalogue::Appended appended = formats::catalogue::appendRecords(path, batch);
    ASSERT_FALSE(appended.status.ok());
    EXPECT_TRUE(testsupport::has(appended.status.error(), "No space left on device"))
        << appended.status.error();
    EXPECT_TRUE(testsupport::has(appended.status.error(), path)) << appended.status.error();
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(testsupport::entries(disk.path()), std::vector<std::string>{"QVT.CSV"});
    // A quarter of it fits, and goes in whole.
    batch.resize(batch.size() / 4);
    ASSERT_TRUE(formats::catalogue::appendRecords(path, batch).status.ok());
    const Records read = readAll(path);
    ASSERT_EQ(read.size(), batch.size() + 1);
    EXPECT_EQ(read.back(), batch.back());
}

// A batch that the file-size limit stops partway, written to a temporary and
// renamed, or written in place beside a hard link: the write fails, the
// message says so, and the catalogue is as it was, to the byte, its final
// Ctrl-Z (which the batch would have replaced) included.
TEST(CatalogueBatch, AWriteStoppedPartwayAddsNone) {
    const std::string before = cp932("\"ゲーム\",\"m\",\"r\",\"g\"\r\n\x1A");
    Records batch;
    for (int i = 0; i < 2000; ++i) {
        const std::string n = "archive-with-a-long-name-" + std::to_string(i);
        batch.push_back({n, "不明", n, "不明"});  // about 100 kB in all
    }
    for (const bool hardLink : {false, true}) {
        SCOPED_TRACE(hardLink ? "in place" : "renamed");
        TempDir dir;
        const std::string path = dir.file("QVT.CSV");
        writeFile(path, before);
        std::vector<std::string> names = {"QVT.CSV"};
        if (hardLink) {
            ASSERT_EQ(::link(path.c_str(), dir.file("other.CSV").c_str()), 0);
            names.push_back("other.CSV");
        }
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlim_t most = before.size() + 1000;
            const rlimit limit{most, most};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
            const formats::catalogue::Appended appended =
                formats::catalogue::appendRecords(path, batch);
            const std::string& error = appended.status.error();
            _exit(!appended.status.ok() && testsupport::has(error, path) &&
                          testsupport::has(error, "File too large")
                      ? 0
                      : 1);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(readFile(path), before);
        EXPECT_EQ(testsupport::entries(dir.path()), names);
    }
}

}  // namespace
