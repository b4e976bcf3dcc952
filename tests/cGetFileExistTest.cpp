/*
 * Checks two helpers for file paths: FileNameOfPath, which gives what follows the last slash, and
 * GetFileExistence, which tells whether a path names a readable file. The second also rewrites the
 * caller's string, so the table checks both the answer and the string afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/cGetFileExist.h"
#include "core/modApi.h"
#include "tests/support/TestSupport.h"

using testsupport::TempDir;
using testsupport::writeFile;

namespace {

TEST(ModApi, FileNameOfPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"a/b/", ""},
        {"name.zip", "name.zip"},
        {"/x", "x"},
        {"/roms/game1.zip", "game1.zip"},
        {"/roms/ソフト/表.zip", "表.zip"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(modApi::FileNameOfPath(in), want) << in;
}

TEST(FileExistence, AnswersForFilesOnly) {
    TempDir dir;
    writeFile(dir.file("game1.zip"), "x");
    const cGetFileExist probe;
    struct Case {
        std::string path;
        bool want;
        std::string after;  // the caller's variable afterwards
    } cases[] = {
        {dir.file("game1.zip"), true, dir.file("game1.zip")},
        {dir.file("GAME1.Zip"), true, dir.file("game1.zip")},
        {dir.path() + "/", false, dir.path()},  // the separator goes, a directory is no file
        {dir.path(), false, dir.path()},
        {dir.file("missing.zip"), false, dir.file("missing.zip")},
        {"", false, ""},
        {"/", false, ""},
    };
    for (auto& c : cases) {
        std::string path = c.path;
        EXPECT_EQ(probe.GetFileExistence(path), c.want) << c.path;
        EXPECT_EQ(path, c.after) << c.path;
    }
}

TEST(FileExistence, UnreadableFileIsFalse) {
    TempDir dir;
    const std::string path = dir.file("locked.zip");
    writeFile(path, "x");
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    // Root may read a file whatever its mode, so the probe has to run without those rights.
    EXPECT_TRUE(testsupport::runUnprivileged([&] {
        std::string p = path;
        return !cGetFileExist().GetFileExistence(p);
    }));
}

}  // namespace
