/*
 * Drives the screenshot import through the real main window and checks the result in three places:
 * the files on disk, the recorded messages and the picture shown. The fixture lays out the
 * directories, the catalogue and the screenshot first; a test then calls start, normally
 * selectGame, and import. On its way the picture goes from shots/shot1.bmp to shots/game1.bmp and
 * then into the picture directory, so an import that stops halfway leaves it under the middle
 * name. Questions are answered from a list queued before the import, and the messages pile up
 * until a test clears them.
 */
#include <QAction>
#include <QImage>
#include <QListView>
#include <filesystem>
#include <string>

#include "platform/qt/QtImage.h"
#include "tests/support/GuiSupport.h"

using guitest::child;
using testsupport::exists;

namespace {

namespace fs = std::filesystem;

constexpr const char* kDone = "画像ファイルの変換が終了しました。";

using testsupport::has;

// A catalogue of one game, game1, and the emulator's screenshot, a red 40 x 30
// BMP, in shots/.
class ScreenshotImport : public guitest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        fs::create_directory(dir.file("shots"));
        fs::create_directory(pics);
        writeCsv("\"Game One\",\"maker\",\"game1\",\"genre\"\r\n");
        makeShot();
    }
    // Also called in the middle of a test, because an import takes shot1.bmp away even when the
    // picture is not replaced.
    void makeShot() {
        QImage red(40, 30, QImage::Format_RGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(QString::fromStdString(shot), "BMP"));
    }
    // The settings must be written before the main window starts. The directory is passed without
    // its final slash, which is added here.
    void start(const std::string& imageDir) {
        writeIni("[Tarvix]\r\nBMPDirectry=" + imageDir + "/\r\n");
        startMain();
    }
    void selectGame() {
        QListView* view = child<QListView>(main.get(), "List1");
        view->setCurrentIndex(view->model()->index(0, 0));
    }
    void import() {
        QAction* mnBmp = main->findChild<QAction*>(QStringLiteral("mnBmp"));
        ASSERT_NE(mnBmp, nullptr);
        // Triggering a disabled action does nothing, so without this check a test could go on to
        // read the message of an earlier import.
        ASSERT_TRUE(mnBmp->isEnabled());
        mnBmp->trigger();
    }
    // The last message, shown with OK alone and no title.
    std::string lastMessage() {
        // Calling back() on an empty list is undefined; the empty string makes the caller's
        // comparison fail instead.
        if (services.messages.shown.empty()) return {};
        EXPECT_EQ(services.messages.shown.back().buttons, platform::kMsgOk);
        EXPECT_EQ(services.messages.shown.back().title, "");
        return services.messages.shown.back().prompt;
    }
    QSize shownPicture() {
        return child<platform::qt::QtImage>(main.get(), "Image1")->image().size();
    }

    const std::string pics = dir.file("pics");
    const std::string shot = dir.file("shots/shot1.bmp");
};

TEST_F(ScreenshotImport, WithoutAGameOrAScreenshotNothingIsTouched) {
    start(pics);
    import();
    EXPECT_EQ(lastMessage(), "ゲームが選択されてません。");
    EXPECT_TRUE(exists(shot));

    fs::remove(shot);
    selectGame();
    import();
    EXPECT_EQ(lastMessage(), "shot1.bmpがありません。");
    // One message for each import: the first had a screenshot but no game, the second a game but
    // no screenshot.
    EXPECT_EQ(services.messages.shown.size(), 2u);
    EXPECT_TRUE(fs::is_empty(pics));
}

TEST_F(ScreenshotImport, TheScreenshotBecomesTheSelectedGamesPicture) {
    start(pics);
    selectGame();
    EXPECT_TRUE(shownPicture().isEmpty()) << "no picture before";
    import();
    EXPECT_EQ(lastMessage(), kDone);
    // A single message means no question was asked, as pics held no game1.bmp yet.
    EXPECT_EQ(services.messages.shown.size(), 1u);
    EXPECT_TRUE(exists(pics + "/game1.bmp"));
    EXPECT_FALSE(exists(shot));
    EXPECT_FALSE(exists(dir.file("shots/game1.bmp")));
    // Shown at once.
    EXPECT_EQ(shownPicture(), QSize(40, 30));
}

// A capture tool's shot1.bmp -> capture.bmp: the picture is copied, the link
// removed, and the capture stays.
TEST_F(ScreenshotImport, AShotThatIsALinkBecomesACopyOfItsFile) {
    const std::string capture = dir.file("shots/capture.bmp");
    fs::rename(shot, capture);
    // The target is relative, so it resolves inside shots/. Moved as it is, the link would point
    // to pics/capture.bmp, which does not exist.
    fs::create_symlink("capture.bmp", shot);
    start(pics);
    selectGame();
    import();
    EXPECT_EQ(lastMessage(), kDone);
    EXPECT_FALSE(fs::is_symlink(pics + "/game1.bmp"));
    EXPECT_EQ(QImage(QString::fromStdString(pics + "/game1.bmp")).size(), QSize(40, 30));
    EXPECT_FALSE(fs::is_symlink(shot));
    EXPECT_TRUE(exists(capture));
    EXPECT_EQ(shownPicture(), QSize(40, 30));
}

TEST_F(ScreenshotImport, AnExistingPictureIsReplacedOnlyOnYes) {
    // The sizes tell the pictures apart: 20 x 10 is the old one, 40 x 30 the screenshot.
    QImage blue(20, 10, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(QString::fromStdString(pics + "/game1.bmp"), "BMP"));
    start(pics);
    selectGame();
    ASSERT_EQ(shownPicture(), QSize(20, 10));

    services.messages.answers = {platform::kAnswerNo};
    import();
    // The question comes first, then the notice that nothing was replaced.
    ASSERT_EQ(services.messages.shown.size(), 2u);
    EXPECT_EQ(services.messages.shown[0].buttons, platform::kMsgYesNoStop);
    EXPECT_EQ(services.messages.shown[0].title, "ファイルの置き換え");
    EXPECT_TRUE(has(services.messages.shown[0].prompt, pics + "/game1.bmp"));
    const std::string declined = lastMessage();
    EXPECT_TRUE(has(declined, "置き換えませんでした")) << declined;
    EXPECT_TRUE(has(declined, dir.file("shots/game1.bmp"))) << "says where the screenshot is";
    EXPECT_TRUE(exists(dir.file("shots/game1.bmp")));
    EXPECT_EQ(shownPicture(), QSize(20, 10));
    EXPECT_EQ(QImage(QString::fromStdString(pics + "/game1.bmp")).size(), QSize(20, 10));

    services.messages.shown.clear();
    makeShot();
    // Two answers, since the declined import left shots/game1.bmp behind and pics/game1.bmp is
    // still there: both names are taken.
    services.messages.answers = {platform::kAnswerYes, platform::kAnswerYes};
    import();
    EXPECT_EQ(lastMessage(), kDone);
    EXPECT_EQ(QImage(QString::fromStdString(pics + "/game1.bmp")).size(), QSize(40, 30));
    EXPECT_FALSE(exists(shot));
    EXPECT_FALSE(exists(dir.file("shots/game1.bmp")));
    EXPECT_EQ(shownPicture(), QSize(40, 30));
}

TEST_F(ScreenshotImport, AcrossFileSystemsAndIntoAReadOnlyOne) {
    // A plain rename fails between file systems, so the picture has to be copied and the source
    // removed.
    testsupport::TmpfsMount other;
    if (!other.ok()) GTEST_SKIP() << "mounting a tmpfs needs root";
    start(other.path());
    selectGame();
    import();
    EXPECT_EQ(lastMessage(), kDone);
    EXPECT_TRUE(exists(other.file("game1.bmp")));
    EXPECT_FALSE(exists(shot));

    // The picture from the first import is still on the mount, so the replace question comes
    // before the write fails.
    ASSERT_TRUE(other.remountReadOnly());
    makeShot();
    services.messages.answers = {platform::kAnswerYes};  // replace the picture
    import();
    const std::string failed = lastMessage();
    EXPECT_TRUE(has(failed, "移動できません")) << failed;
    EXPECT_TRUE(has(failed, dir.file("shots/game1.bmp"))) << failed;
    EXPECT_TRUE(exists(dir.file("shots/game1.bmp"))) << "the screenshot is kept";
    EXPECT_FALSE(has(failed, kDone));
}

}  // namespace
