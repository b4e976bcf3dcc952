/*
 * Runs importScreenshot on files in a temporary launcher directory, with fakes for the message box
 * and the window's controls. A test lays out the files, binds the settings, picks the game and
 * queues answers, then compares the outcome, the message text and what lies in both directories
 * afterwards. A plain screenshot takes two steps, first renamed to the game's name inside shots/
 * and then moved to the image directory, so a failure can leave it under either name. The
 * fixture's cQVT object carries the chosen game and image directory from one step to the next.
 * Messages pile up in services, so a test that imports twice clears them in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ScreenshotImport.h"
#include "core/cQVT.h"
#include "core/mdCopy.h"
#include "platform/Paths.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using core::importScreenshot;
using core::ScreenshotOutcome;
using testsupport::exists;
using testsupport::readFile;
using testsupport::writeFile;

// The full text of the success message; tests compare it whole, so that a warning added to it
// would not pass as plain success.
constexpr const char* kDone = "画像ファイルの変換が終了しました。";

using testsupport::has;

using testsupport::entries;

// A launcher directory with shots/shot1.bmp, an image directory pics/ and a
// catalogue of one game, game1; the core object bound to it as the main
// window's.
class ScreenshotImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir.file("shots"));
        fs::create_directory(pics);
        // The content is plain text, not a bitmap: it only has to show which file ended up where.
        writeFile(shot, "screenshot");
        // The third field, game1, is what selecting the row puts in GameFile, and so the picture
        // becomes game1.bmp.
        writeFile(dir.file("QVT.CSV"), "\"Game One\",\"maker\",\"game1\",\"genre\"\r\n");
        bind(pics + "/");
    }
    // Writes the settings anew and has FunkNums take them up, so a test can change the image
    // directory midway. An empty argument leaves the key there without a value.
    void bind(const std::string& imageDir) {
        writeFile(dir.file("QVT.ini"), "[Tarvix]\r\nBMPDirectry=" + imageDir + "\r\n");
        qvt.FunkNums(dir.path());
    }
    void select() {
        // A selection names a row of the list as it was filled.
        qvt.RefreshNums();
        // Row 0 is the catalogue's one record, so the game is game1. A failed ASSERT below leaves
        // only this helper, and the calling test goes on.
        controls.list.index = 0;
        ASSERT_TRUE(qvt.BmpLoadNums().ok());
    }
    ScreenshotOutcome import() { return importScreenshot(qvt, services.view(), dir.path()); }
    // The one message the import showed, OK alone and without a title.
    std::string message() {
        // An ASSERT cannot be used in a function that returns a value, so the count is only
        // expected and the empty case returns before back() is called. Tests that get a question
        // as well read the shown messages directly instead.
        EXPECT_EQ(services.messages.shown.size(), 1u);
        if (services.messages.shown.empty()) return {};
        const auto last = services.messages.shown.back();
        EXPECT_EQ(last.buttons, platform::kMsgOk);
        EXPECT_EQ(last.title, "");
        return last.prompt;
    }

    // The order of these members matters: shot and pics are built from dir, and qvt from services
    // and controls. Destruction runs the other way, so qvt goes before the objects it was given.
    testsupport::TempDir dir;
    const std::string shot = dir.file("shots/shot1.bmp");
    const std::string pics = dir.file("pics");
    fakes::FakeServices services;
    fakes::MainControls controls;
    cQVT qvt{services.view(), controls.bind()};
};

// One state in which the import must refuse, with the outcome and the message it should give.
struct RefusalCase {
    const char* what;
    const char* game;
    const char* imageDir;  // "@" for the test's image directory
    bool screenshotIsDirectory;
    ScreenshotOutcome want;
    const char* message;  // the whole text, or a part after "~"
};

TEST_F(ScreenshotImportTest, RefusesWithAClearMessageAndTouchesNothing) {
    writeFile(dir.file("a-file"), "");
    const RefusalCase cases[] = {
        {"no game", "", "@", false, ScreenshotOutcome::kNoGame, "ゲームが選択されてません。"},
        {"name with a separator", "../x", "@", false, ScreenshotOutcome::kBadName, "~「../x」"},
        {"name .", ".", "@", false, ScreenshotOutcome::kBadName, "~「.」"},
        {"name ..", "..", "@", false, ScreenshotOutcome::kBadName, "~「..」"},
        {"no screenshot", "game1", "@", true, ScreenshotOutcome::kNoScreenshot,
         "shot1.bmpがありません。"},
        {"no image directory set", "game1", "", false, ScreenshotOutcome::kNoImageDir,
         "~設定されていません"},
        {"image directory missing", "game1", "nowhere/", false, ScreenshotOutcome::kNoImageDir,
         "~がありません"},
        {"image directory is a file", "game1", "a-file", false, ScreenshotOutcome::kNoImageDir,
         "~ディレクトリではありません"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous row may have left a directory under this name, which writeFile could not
        // replace; remove_all takes away either kind.
        fs::remove_all(shot);
        if (c.screenshotIsDirectory) {
            // A directory called shot1.bmp does not count as a screenshot. It still leaves one
            // entry of that name, so the check of shots/ at the end of the loop fits this row too.
            fs::create_directory(shot);
        } else {
            writeFile(shot, "screenshot");
        }
        const std::string imageDir = c.imageDir;
        // "@" becomes pics with a separator and "nowhere/" a path below the launcher directory.
        // The empty string is passed on as it is, since joining it to the directory would no
        // longer test a missing setting.
        bind(imageDir == "@" ? pics + "/" : imageDir.empty() ? "" : dir.file(imageDir));
        // Set directly rather than through select(), because the catalogue has no row for names
        // such as "../x" or for no game.
        qvt.GameFile = c.game;
        services.messages.shown.clear();

        EXPECT_EQ(import(), c.want);

        const std::string text = message();
        // For "~「..」" the mark is skipped and 「..」 may stand anywhere in the text; without the
        // mark the whole text must be equal.
        if (c.message[0] == '~') {
            EXPECT_TRUE(has(text, c.message + 1)) << text;
        } else {
            EXPECT_EQ(text, c.message);
        }
        // Neither step may have begun: the shot is not renamed and nothing has reached pics, even
        // where the settings name another directory.
        EXPECT_EQ(entries(dir.file("shots")), std::vector<std::string>{"shot1.bmp"});
        EXPECT_EQ(entries(pics), std::vector<std::string>{});
    }
}

TEST_F(ScreenshotImportTest, PictureGoesIntoTheImageDirectoryAndTheGameShowsIt) {
    struct Case {
        const char* shotsDir;
        const char* shotName;
        bool finalSeparator;
    };
    // Made on Windows, the names may come in any case.
    for (const Case& c : {Case{"shots", "shot1.bmp", true}, Case{"SHOTS", "Shot1.BMP", false}}) {
        SCOPED_TRACE(c.shotsDir);
        // Removes the fixture's directory, so that in the second pass SHOTS is the only spelling
        // there is to find.
        fs::remove_all(dir.file("shots"));
        fs::create_directory(dir.file(c.shotsDir));
        writeFile(dir.file(std::string(c.shotsDir) + "/" + c.shotName), "screenshot");
        // A picture left by the first pass would bring up the question about replacing it, and
        // message() expects a single message.
        fs::remove(pics + "/game1.bmp");
        bind(c.finalSeparator ? pics + "/" : pics);
        select();
        services.messages.shown.clear();

        EXPECT_EQ(import(), ScreenshotOutcome::kImported);

        EXPECT_EQ(message(), kDone);
        EXPECT_EQ(readFile(pics + "/game1.bmp"), "screenshot");
        // Empty means that shot1.bmp is gone and no game1.bmp from the renaming step was left
        // behind.
        EXPECT_EQ(entries(dir.file(c.shotsDir)), std::vector<std::string>{});
        select();
        // The setting is tried with and without its final separator, so the expected path is put
        // together by joinPath and not by plain concatenation.
        EXPECT_EQ(controls.image.shownPath(), platform::joinPath(qvt.qvtBMPDir, "game1.bmp"));
    }
}

TEST_F(ScreenshotImportTest, ExistingPictureIsReplacedOnYesAndKeptOnNo) {
    select();
    writeFile(pics + "/game1.bmp", "old picture");
    services.messages.answers = {platform::kAnswerNo};

    EXPECT_EQ(import(), ScreenshotOutcome::kNotMoved);

    // The question, then the outcome, which says where the screenshot is now.
    ASSERT_EQ(services.messages.shown.size(), 2u);
    EXPECT_EQ(services.messages.shown[0].buttons, platform::kMsgYesNoStop);
    const std::string said = services.messages.shown[1].prompt;
    EXPECT_TRUE(has(said, "置き換えませんでした")) << said;
    // The rename inside shots/ comes before the question, so after No the screenshot is found as
    // game1.bmp and no longer as shot1.bmp.
    EXPECT_TRUE(has(said, "「" + dir.file("shots/game1.bmp") + "」にあります")) << said;
    EXPECT_EQ(readFile(pics + "/game1.bmp"), "old picture");
    EXPECT_EQ(readFile(dir.file("shots/game1.bmp")), "screenshot");

    // Asked again from there: the import finds shot1.bmp no more.
    fs::rename(dir.file("shots/game1.bmp"), shot);
    services.messages.shown.clear();
    services.messages.answers = {platform::kAnswerYes};
    EXPECT_EQ(import(), ScreenshotOutcome::kImported);
    // The question comes first here, so the outcome is the last message, and message() with its
    // count of one would fail.
    EXPECT_EQ(services.messages.shown.back().prompt, kDone);
    EXPECT_EQ(readFile(pics + "/game1.bmp"), "screenshot");
}

TEST_F(ScreenshotImportTest, NoToReplacingAnOlderRenamedShotKeepsTheScreenshot) {
    select();
    // Here the name is taken already in shots/, so the question belongs to the first step. No
    // stops the import before anything is renamed, and the message names shot1.bmp as the place.
    writeFile(dir.file("shots/game1.bmp"), "older");
    services.messages.answers = {platform::kAnswerNo};

    EXPECT_EQ(import(), ScreenshotOutcome::kNotMoved);

    EXPECT_TRUE(has(services.messages.shown.back().prompt, "「" + shot + "」にあります"));
    EXPECT_EQ(readFile(shot), "screenshot");
    EXPECT_EQ(readFile(dir.file("shots/game1.bmp")), "older");
    EXPECT_EQ(entries(pics), std::vector<std::string>{});
}

TEST_F(ScreenshotImportTest, ImageDirectoryOnAnotherFileSystemOrReadOnly) {
    testsupport::TmpfsMount other;
    if (!other.ok()) GTEST_SKIP() << "mounting a tmpfs needs root";
    // A rename cannot cross file systems, so the import has to copy the content and then remove
    // the source; the checks below look at both ends.
    bind(other.path());
    select();
    EXPECT_EQ(import(), ScreenshotOutcome::kImported);
    EXPECT_EQ(readFile(other.file("game1.bmp")), "screenshot");
    EXPECT_FALSE(exists(dir.file("shots/game1.bmp")));

    // Has to happen while the mount is still writable. It also leaves the next import no picture
    // to ask about.
    fs::remove(other.file("game1.bmp"));
    ASSERT_TRUE(other.remountReadOnly());
    // The first import took the screenshot away, so the second needs a new one.
    writeFile(shot, "screenshot");
    services.messages.shown.clear();
    EXPECT_EQ(import(), ScreenshotOutcome::kNotMoved);
    const std::string said = message();
    EXPECT_TRUE(has(said, "読み取り専用")) << said;
    // Only the second step fails on the read-only mount: the rename inside shots/ is done by then,
    // and the message gives the new name.
    EXPECT_TRUE(has(said, "「" + dir.file("shots/game1.bmp") + "」にあります")) << said;
    EXPECT_EQ(readFile(dir.file("shots/game1.bmp")), "screenshot");
}

// A capture tool leaves shot1.bmp as a symbolic link to its own file.
TEST_F(ScreenshotImportTest, AShotThatIsALinkIsCopiedAndOnlyTheLinkGoes) {
    struct Case {
        const char* what;
        const char* shotsDir;
        const char* shotName;
        const char* captured;  // the file the link names, below the launcher directory
        bool absolute;         // the link holds the file's whole path
    };
    const Case cases[] = {
        {"beside it", "shots", "shot1.bmp", "shots/capture.bmp", false},
        {"in another directory", "shots", "shot1.bmp", "captures/capture.bmp", false},
        {"by its whole path", "shots", "shot1.bmp", "captures/capture.bmp", true},
        {"names from Windows", "SHOTS", "Shot1.BMP", "SHOTS/capture.bmp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both spellings go, since the rows use either one and a link left from the row before
        // could be found instead.
        fs::remove_all(dir.file("shots"));
        fs::remove_all(dir.file("SHOTS"));
        fs::remove_all(dir.file("captures"));
        fs::remove(pics + "/game1.bmp");
        fs::create_directory(dir.file(c.shotsDir));
        fs::create_directories(fs::path(dir.file(c.captured)).parent_path());
        writeFile(dir.file(c.captured), "captured");
        const std::string link = dir.file(std::string(c.shotsDir) + "/" + c.shotName);
        // A relative link is resolved from its own directory: for the second row it holds
        // ../captures/capture.bmp, for the first just capture.bmp. Moved unchanged into pics, the
        // latter would name pics/capture.bmp, which does not exist, so the import must copy what
        // the link leads to.
        fs::create_symlink(c.absolute ? fs::path(dir.file(c.captured))
                                      : fs::relative(dir.file(c.captured), dir.file(c.shotsDir)),
                           link);
        select();
        services.messages.shown.clear();

        EXPECT_EQ(import(), ScreenshotOutcome::kImported);

        EXPECT_EQ(message(), kDone);
        // Reading goes through a link, so the content check below would pass for a link as well;
        // this one tells the two apart.
        EXPECT_FALSE(fs::is_symlink(pics + "/game1.bmp")) << "a copy, not the link";
        EXPECT_EQ(readFile(pics + "/game1.bmp"), "captured");
        EXPECT_FALSE(fs::is_symlink(link)) << "the link goes";
        EXPECT_FALSE(exists(link));
        EXPECT_EQ(readFile(dir.file(c.captured)), "captured") << "the file it named stays";
        select();
        EXPECT_EQ(controls.image.shownPath(), pics + "/game1.bmp");
    }
}

TEST_F(ScreenshotImportTest, ALinkedShotThatCannotBeCopiedStaysALink) {
    writeFile(dir.file("shots/capture.bmp"), "captured");
    fs::remove(shot);
    fs::create_symlink("capture.bmp", shot);
    select();

    // No to replacing the picture already there.
    writeFile(pics + "/game1.bmp", "old picture");
    services.messages.answers = {platform::kAnswerNo};
    EXPECT_EQ(import(), ScreenshotOutcome::kNotMoved);
    ASSERT_EQ(services.messages.shown.size(), 2u);
    EXPECT_TRUE(has(services.messages.shown[1].prompt, "置き換えませんでした"));
    EXPECT_EQ(readFile(pics + "/game1.bmp"), "old picture");
    // Unlike a plain file, a link is not renamed to game1.bmp first: after No it is still
    // shot1.bmp.
    EXPECT_TRUE(fs::is_symlink(shot));

    // A link to the game's picture itself: nothing to copy, nothing removed.
    fs::remove(shot);
    fs::create_symlink("../pics/game1.bmp", shot);
    services.messages.shown.clear();
    EXPECT_EQ(import(), ScreenshotOutcome::kNotMoved);
    // One message and no question: the import sees that source and target are the same file before
    // it asks about replacing. Copying the file onto itself or removing it could lose the picture.
    EXPECT_TRUE(has(message(), "同じファイル"));
    // Read through the link, so this shows that both the link and the picture behind it are still
    // there.
    EXPECT_EQ(readFile(shot), "old picture");
    EXPECT_EQ(readFile(dir.file("shots/capture.bmp")), "captured");
}

// The picture is copied, but the link stays in a directory the user may not
// change: the user is told, not shown success. Root passes every permission
// check; the import runs as "nobody".
TEST_F(ScreenshotImportTest, ALinkThatCannotBeRemovedIsReported) {
    writeFile(dir.file("shots/capture.bmp"), "captured");
    fs::remove(shot);
    fs::create_symlink("capture.bmp", shot);
    select();
    // Other users may write here, so the copy succeeds and only the removal of the link can fail.
    fs::permissions(pics, fs::perms(0777));
    // Deleting a name needs write permission on the directory that holds it, not on the link, so
    // taking it from shots/ is enough.
    fs::permissions(dir.file("shots"), fs::perms(0555));
    const bool held = testsupport::runUnprivileged([&] {
        fakes::FakeMsgBox box;
        fakes::FakePictureLoader pictures;
        // The file operation reports to the same box as the import, so a message of its own would
        // break the count of one below.
        platform::PosixFileOperation fileOps{box};
        const platform::Services view{pictures, services.processes, box, services.folders,
                                      fileOps,  services.registry};
        const ScreenshotOutcome outcome = importScreenshot(qvt, view, dir.path());
        const std::string said = box.shown.empty() ? "" : box.shown.back().prompt;
        // The outcome is kImported although the link remains, because the picture did arrive; only
        // the text tells the user about the rest. The conditions are joined into one result, which
        // comes back as held.
        return outcome == ScreenshotOutcome::kImported && box.shown.size() == 1 &&
               has(said, "「" + pics + "/game1.bmp」にコピーしました") &&
               has(said, "リンクは残りました") && has(said, "「" + shot + "」を削除できません") &&
               !has(said, kDone) && readFile(pics + "/game1.bmp") == "captured";
    });
    // Restored before the checks, so that the temporary directory can be emptied whatever they
    // find.
    fs::permissions(dir.file("shots"), fs::perms(0755));
    EXPECT_TRUE(held);
    EXPECT_TRUE(fs::is_symlink(shot));
}

TEST_F(ScreenshotImportTest, APictureThatDoesNotOpenIsNoSuccess) {
    select();
    // Makes the fake loader refuse this one path. Without it the text content would count as a
    // picture, as in the tests above.
    services.pictures.undecodable.insert(pics + "/game1.bmp");
    services.messages.shown.clear();

    EXPECT_EQ(import(), ScreenshotOutcome::kNoPicture);

    const std::string said = message();
    EXPECT_TRUE(has(said, "「" + pics + "/game1.bmp」に置きましたが、画像として開けません"))
        << said;
    // The move is not undone when the picture fails to open: the file stays where the message
    // says.
    EXPECT_EQ(readFile(pics + "/game1.bmp"), "screenshot");
}

TEST_F(ScreenshotImportTest, ShellCopyMoveCopiesOnZeroAndMovesOtherwise) {
    // A target that ends in a separator is a directory, and the file keeps its name there:
    // pics/shot1.bmp.
    auto copied = mdCopy::ShellCopyMove(services.fileOps, shot, pics + "/", 0);
    ASSERT_TRUE(copied.status.ok()) << copied.status.error();
    EXPECT_TRUE(exists(shot));
    EXPECT_EQ(readFile(pics + "/shot1.bmp"), "screenshot");

    // This target is a full file name, so the move also renames. The value -1 stands for any flag
    // other than 0.
    auto moved = mdCopy::ShellCopyMove(services.fileOps, shot, pics + "/moved.bmp", -1);
    ASSERT_TRUE(moved.status.ok()) << moved.status.error();
    EXPECT_FALSE(exists(shot));
    EXPECT_EQ(readFile(pics + "/moved.bmp"), "screenshot");
}

}  // namespace
