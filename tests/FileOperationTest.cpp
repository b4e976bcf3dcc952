/*
 * Runs PosixFileOperation on real files and checks its result, what is left on disk and which
 * questions were asked. The base fixture supplies a source picture, an empty directory and a fake
 * message box whose queued answers settle whether an existing file is replaced. A derived fixture
 * adds a small tmpfs, so that a move has to cross file systems. Many tests compare whole directory
 * listings and not just the file concerned, so that a leftover partial or temporary file fails
 * them too.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileOperation.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::FileOpKind;
using testsupport::exists;
using testsupport::readFile;
using testsupport::writeFile;

using testsupport::has;

using testsupport::entries;

class FileOperationTest : public ::testing::Test {
protected:
    // Gives each test one file, a.bmp, and an empty directory sub beside it.
    void SetUp() override {
        fs::create_directory(dir.file("sub"));
        writeFile(src, "picture");
    }
    // Both paths are full ones. A separator at the end of `to` is passed on as it stands, since
    // some cases turn on it; a delete passes an empty `to`.
    platform::FileOpResult run(FileOpKind kind, const std::string& from, const std::string& to) {
        return ops.run(kind, from, to);
    }

    // The order of the members counts: src is made from dir, and ops is given box, so each must
    // come after what it needs.
    testsupport::TempDir dir;
    const std::string src = dir.file("a.bmp");
    fakes::FakeMsgBox box;
    platform::PosixFileOperation ops{box};
};

struct DoneCase {
    const char* what;
    FileOpKind kind;
    const char* to;    // below the temporary directory
    // Also the path the result must report, which differs from `to` when that names a directory.
    const char* want;  // where the file ends up
};

TEST_F(FileOperationTest, RenamesMovesAndCopiesWithoutAsking) {
    const DoneCase cases[] = {
        {"rename", FileOpKind::kRename, "b.bmp", "b.bmp"},
        {"move into a directory with its separator", FileOpKind::kMove, "sub/", "sub/a.bmp"},
        {"move into a directory without it", FileOpKind::kMove, "sub", "sub/a.bmp"},
        {"move to a new path", FileOpKind::kMove, "sub/c.bmp", "sub/c.bmp"},
        {"copy into a directory", FileOpKind::kCopy, "sub/", "sub/a.bmp"},
    };
    for (const DoneCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, because a rename or move in the case before took it away.
        writeFile(src, "picture");
        const auto result = run(c.kind, src, dir.file(c.to));
        EXPECT_TRUE(result.status.ok()) << result.status.error();
        EXPECT_EQ(result.path, dir.file(c.want));
        EXPECT_EQ(readFile(dir.file(c.want)), "picture");
        EXPECT_EQ(exists(src), c.kind == FileOpKind::kCopy);
        // Three of the cases end at sub/a.bmp; left there, the file would make the next one ask
        // about replacing it.
        fs::remove(dir.file(c.want));
    }
    EXPECT_TRUE(box.shown.empty());
    EXPECT_EQ(entries(dir.file("sub")), std::vector<std::string>{});
}

TEST_F(FileOperationTest, ReplacesAnExistingFileOnlyWhenTheUserSaysYes) {
    for (FileOpKind kind : {FileOpKind::kRename, FileOpKind::kMove, FileOpKind::kCopy}) {
        for (int answer : {platform::kAnswerYes, platform::kAnswerNo}) {
            // One number stands for both loop values, so a failure can be traced to its kind and
            // answer.
            SCOPED_TRACE(static_cast<int>(kind) * 10 + answer);
            writeFile(src, "new");
            const std::string target = dir.file("sub/a.bmp");
            // Source and target are both written again in each of the six rounds, since a Yes in
            // the round before changed them.
            writeFile(target, "old");
            box.shown.clear();
            box.answers = {answer};

            // A rename names the target file itself, while a move or copy names only the directory
            // and must find the a.bmp in it. All three therefore meet the same existing file.
            const auto result =
                run(kind, src, kind == FileOpKind::kRename ? target : dir.file("sub/"));

            // Exactly one question, whatever the kind; the assert guards the reads of shown[0]
            // that follow.
            ASSERT_EQ(box.shown.size(), 1u);
            EXPECT_TRUE(has(box.shown[0].prompt, "「" + target + "」"));
            EXPECT_TRUE(has(box.shown[0].prompt, "置き換えますか"));
            EXPECT_EQ(box.shown[0].buttons, platform::kMsgYesNoStop);
            if (answer == platform::kAnswerYes) {
                EXPECT_TRUE(result.status.ok()) << result.status.error();
                EXPECT_EQ(readFile(target), "new");
                EXPECT_EQ(exists(src), kind == FileOpKind::kCopy);
            } else {
                // A No comes back as a status that is not ok, with `declined` set to tell it from
                // a real error, and with the path still naming the source.
                EXPECT_FALSE(result.status.ok());
                EXPECT_TRUE(result.declined);
                EXPECT_EQ(result.path, src);
                EXPECT_TRUE(has(result.status.error(), "置き換えませんでした"));
                EXPECT_TRUE(has(result.status.error(), "ファイルは「" + src + "」にあります"));
                EXPECT_EQ(readFile(target), "old");
                EXPECT_EQ(readFile(src), "new");
            }
            // One entry after either answer: a copy written aside under another name would show up
            // here.
            EXPECT_EQ(entries(dir.file("sub")), std::vector<std::string>{"a.bmp"});
        }
    }
}

// Catalogues and screenshots made on Windows spell names in any case.
TEST_F(FileOperationTest, MatchesNamesWithoutRegardToCase) {
    // On disk the source is now SHOT1.BMP, while the move below asks for shot1.bmp.
    fs::rename(src, dir.file("SHOT1.BMP"));
    writeFile(dir.file("sub/Game1.BMP"), "old");
    box.answers = {platform::kAnswerYes};

    const auto result = run(FileOpKind::kMove, dir.file("shot1.bmp"), dir.file("sub/game1.bmp"));

    ASSERT_TRUE(result.status.ok()) << result.status.error();
    EXPECT_EQ(box.shown.size(), 1u) << "the existing Game1.BMP was not asked about";
    // The replaced file keeps its own spelling. Asked for sub/game1.bmp, the move ends at
    // sub/Game1.BMP, and no second file that differs only in case appears beside it.
    EXPECT_EQ(result.path, dir.file("sub/Game1.BMP"));
    EXPECT_EQ(readFile(dir.file("sub/Game1.BMP")), "picture");
    EXPECT_EQ(entries(dir.file("sub")), std::vector<std::string>{"Game1.BMP"});
    EXPECT_FALSE(exists(dir.file("SHOT1.BMP")));

    // A rename that changes only the case is no replace.
    box.shown.clear();
    // The existing name found without regard to case is the source itself here, so there is
    // nothing to ask about, and this time the new spelling is taken.
    const auto recased =
        run(FileOpKind::kRename, dir.file("sub/Game1.BMP"), dir.file("sub/game1.bmp"));
    ASSERT_TRUE(recased.status.ok()) << recased.status.error();
    EXPECT_TRUE(box.shown.empty());
    EXPECT_EQ(entries(dir.file("sub")), std::vector<std::string>{"game1.bmp"});
}

TEST_F(FileOperationTest, TheFileItselfOrAnotherLinkToItIsNoReplace) {
    // Moving a.bmp into the directory it is already in makes source and target the same path. That
    // must succeed, ask nothing and keep the file.
    const auto same = run(FileOpKind::kMove, src, dir.path());
    EXPECT_TRUE(same.status.ok()) << same.status.error();
    EXPECT_EQ(readFile(src), "picture");

    // A symbolic link renamed over the file it leads to would leave a link to
    // itself and no picture.
    fs::create_symlink("a.bmp", dir.file("link.bmp"));
    const auto looped = run(FileOpKind::kRename, dir.file("link.bmp"), src);
    EXPECT_FALSE(looped.status.ok());
    EXPECT_TRUE(has(looped.status.error(), "同じファイル")) << looped.status.error();
    // Reading through the link shows both that it is still there and that it still leads to the
    // whole picture.
    EXPECT_EQ(readFile(dir.file("link.bmp")), "picture");
    fs::remove(dir.file("link.bmp"));

    // rename(2) of one hard link over another succeeds and leaves both names.
    ASSERT_EQ(::link(src.c_str(), dir.file("sub/a.bmp").c_str()), 0);
    // Both names lead to one file, so nothing would be lost and no question is due, but the source
    // name must go, as after any other move.
    const auto linked = run(FileOpKind::kMove, src, dir.file("sub/"));
    EXPECT_TRUE(linked.status.ok()) << linked.status.error();
    EXPECT_FALSE(exists(src));
    EXPECT_EQ(readFile(dir.file("sub/a.bmp")), "picture");
    EXPECT_TRUE(box.shown.empty());
}

// A copy of a link is the file it leads to; a delete of a link is the link.
TEST_F(FileOperationTest, ALinkIsCopiedAsItsFileAndDeletedAsItself) {
    fs::create_symlink("a.bmp", dir.file("link.bmp"));
    const auto copied = run(FileOpKind::kCopy, dir.file("link.bmp"), dir.file("sub/b.bmp"));
    ASSERT_TRUE(copied.status.ok()) << copied.status.error();
    EXPECT_EQ(copied.path, dir.file("sub/b.bmp"));
    EXPECT_FALSE(fs::is_symlink(dir.file("sub/b.bmp")));
    EXPECT_EQ(readFile(dir.file("sub/b.bmp")), "picture");

    // Its target does not exist, so a check that follows links would find nothing to delete; the
    // link itself has to be looked at.
    fs::create_symlink("nowhere.bmp", dir.file("dangling.bmp"));
    fs::create_directory(dir.file("adir"));
    struct Case {
        const char* what;
        const char* path;
        bool done;
        const char* messageHas;
    };
    // The rows run in order on one directory. The third deletes the copy made above, which leaves
    // sub empty for the next test of the listing.
    const Case cases[] = {
        {"a link", "link.bmp", true, ""},
        {"a link that leads nowhere", "dangling.bmp", true, ""},
        {"a file", "sub/b.bmp", true, ""},
        {"a directory", "adir", false, "を削除できません"},
        {"nothing", "gone.bmp", false, "がありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto deleted = run(FileOpKind::kDelete, dir.file(c.path), {});
        EXPECT_EQ(deleted.status.ok(), c.done) << deleted.status.error();
        EXPECT_TRUE(has(deleted.status.error(), c.messageHas)) << deleted.status.error();
        // Looks at the name without following it, so a link left behind is noticed even when it
        // leads nowhere.
        EXPECT_FALSE(fs::is_symlink(dir.file(c.path)));
    }
    // a.bmp has outlived the deletion of link.bmp, which led to it, and the refused directory is
    // still there.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.bmp", "adir", "sub"}));
    EXPECT_EQ(readFile(src), "picture");
    EXPECT_TRUE(box.shown.empty());
}

struct FailCase {
    const char* what;
    FileOpKind kind;
    const char* from;
    const char* to;
    const char* messageHas;
};

TEST_F(FileOperationTest, FailureLeavesTheSourceAndSaysWhereItIs) {
    // Blocks only the rows that would put a.bmp into sub; the row with adir must fail earlier, for
    // its source.
    fs::create_directory(dir.file("sub/a.bmp"));  // a directory of the file's name
    fs::create_directory(dir.file("adir"));
    // A plain file, named below with a separator at its end as if it were a directory.
    writeFile(dir.file("plain"), "x");
    const FailCase cases[] = {
        {"missing source", FileOpKind::kMove, "nothing.bmp", "sub/", "がありません"},
        {"source is a directory", FileOpKind::kMove, "adir", "sub/",
         "通常のファイルではありません"},
        {"target directory missing", FileOpKind::kMove, "a.bmp", "nodir/", "ありません"},
        {"target directory is a file", FileOpKind::kCopy, "a.bmp", "plain/",
         "フォルダではありません"},
        {"a directory where the file would go", FileOpKind::kMove, "a.bmp", "sub/",
         "同じ名前のフォルダがあります"},
        {"rename onto a directory", FileOpKind::kRename, "a.bmp", "adir", "同じ名前のフォルダ"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = run(c.kind, dir.file(c.from), dir.file(c.to));
        EXPECT_FALSE(result.status.ok());
        EXPECT_TRUE(has(result.status.error(), c.messageHas)) << result.status.error();
        // After a failure the path is the source as it was given, even where no such file exists.
        EXPECT_EQ(result.path, dir.file(c.from));
        // The missing source has no place to report, so the sentence saying where the file is can
        // be expected only of the other rows.
        if (exists(dir.file(c.from))) {
            EXPECT_TRUE(
                has(result.status.error(), "ファイルは「" + dir.file(c.from) + "」にあります"))
                << result.status.error();
        }
    }
    EXPECT_EQ(readFile(src), "picture");
    EXPECT_TRUE(fs::is_directory(dir.file("adir")));
    // No row may have made nodir or left anything else behind.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.bmp", "adir", "plain", "sub"}));
    EXPECT_TRUE(box.shown.empty());
}

// Root passes every permission check; the operation runs as "nobody".
TEST_F(FileOperationTest, ReadOnlyTargetDirectoryIsReportedAndTheSourceStays) {
    // Mode 0555 lets the directory be listed and entered, but no entry can be made in it.
    fs::permissions(dir.file("sub"), fs::perms(0555));
    // The checks are joined into the one bool that is handed back, so `held` tells that one of
    // them failed but not which. The run has a box and an operation of its own.
    const bool held = testsupport::runUnprivileged([&] {
        fakes::FakeMsgBox answers;
        platform::PosixFileOperation unprivileged(answers);
        const auto result = unprivileged.run(FileOpKind::kMove, src, dir.file("sub/"));
        return !result.status.ok() && has(result.status.error(), "許可がありません") &&
               has(result.status.error(), "ファイルは「" + src + "」にあります") &&
               readFile(src) == "picture";
    });
    EXPECT_TRUE(held);
    EXPECT_EQ(entries(dir.file("sub")), std::vector<std::string>{});
}

// Puts a second file system beside the temporary directory. There rename(2) fails with EXDEV, so a
// move can only be done as a copy followed by a delete of the source.
class CrossDeviceTest : public FileOperationTest {
protected:
    void SetUp() override {
        FileOperationTest::SetUp();
        // A skip in SetUp also keeps the test body from running, so the tests below can rely on
        // the mount.
        if (!other.ok()) GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    // Room enough for the seven bytes of "picture", but not for the 512 KiB written to fill it.
    testsupport::TmpfsMount other{"size=128k"};
};

TEST_F(CrossDeviceTest, MoveCopiesFlushesAndDeletesKeepingModeAndTimes) {
    fs::permissions(src, fs::perms(0640));
    // Access time first, then modification time. Both lie far in the past, so a kept time cannot
    // be mistaken for the time of the copy.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, src.c_str(), times, 0), 0);
    // An existing file on the other side makes this a replace as well, so the question and the
    // copy are tried together.
    writeFile(other.file("a.bmp"), "old");
    box.answers = {platform::kAnswerYes};

    const auto result = run(FileOpKind::kMove, src, other.path());

    ASSERT_TRUE(result.status.ok()) << result.status.error();
    EXPECT_EQ(result.path, other.file("a.bmp"));
    EXPECT_FALSE(exists(src));
    EXPECT_EQ(readFile(other.file("a.bmp")), "picture");
    struct stat st {};
    ASSERT_EQ(::stat(other.file("a.bmp").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the mode bits to compare with the 0640 set
    // above.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(entries(other.path()), std::vector<std::string>{"a.bmp"});
}

TEST_F(CrossDeviceTest, FullOrReadOnlyFileSystemKeepsTheSourceAndLeavesNothing) {
    writeFile(src, std::string(512 * 1024, 'p'));  // more than the tmpfs holds
    const auto full = run(FileOpKind::kMove, src, other.path());
    EXPECT_FALSE(full.status.ok());
    EXPECT_TRUE(has(full.status.error(), "空き容量が足りません")) << full.status.error();
    EXPECT_TRUE(has(full.status.error(), "ファイルは「" + src + "」にあります"));
    EXPECT_EQ(readFile(src).size(), 512u * 1024);
    // The part that did fit before space ran out must have been removed again.
    EXPECT_EQ(entries(other.path()), std::vector<std::string>{});

    // Comes second because the first half needs a file system that can be written until it is
    // full.
    ASSERT_TRUE(other.remountReadOnly());
    // Small enough to fit again, so only the read-only mount is left to stop the move.
    writeFile(src, "picture");
    const auto readOnly = run(FileOpKind::kMove, src, other.path());
    EXPECT_FALSE(readOnly.status.ok());
    EXPECT_TRUE(has(readOnly.status.error(), "読み取り専用")) << readOnly.status.error();
    EXPECT_EQ(readFile(src), "picture");
}

// A source that could not be deleted after the copy would be left in two places.
TEST_F(CrossDeviceTest, SourceOnAReadOnlyFileSystemIsNotCopiedAway) {
    // Must be written before the remount, after which nothing can be put there.
    writeFile(other.file("shot.bmp"), "picture");
    ASSERT_TRUE(other.remountReadOnly());
    const auto result = run(FileOpKind::kMove, other.file("shot.bmp"), dir.file("sub/"));
    EXPECT_FALSE(result.status.ok());
    EXPECT_TRUE(has(result.status.error(), "読み取り専用")) << result.status.error();
    EXPECT_EQ(readFile(other.file("shot.bmp")), "picture");
    // The target could have taken the file, so an empty directory shows that no copy was left when
    // the move was refused.
    EXPECT_EQ(entries(dir.file("sub")), std::vector<std::string>{});
}

}  // namespace
