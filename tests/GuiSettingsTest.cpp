/*
 * Drives the settings window through its own widgets and checks what reaches QVT.ini, the recorded
 * messages, the window's signals and the main window. Some tests open it from a running main
 * window, to follow the way back and the effect on the next launch; others build it alone around a
 * fake list. Scripted answers go into services before a click, the click runs the whole chain of
 * questions, and the messages and files are examined afterwards. Settings that a test expects in
 * the boxes must be on disk before the window opens, because it loads them then.
 */
#include <stdlib.h>

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/ProfileFile.h"
#include "platform/qt/QtCheckBox.h"
#include "platform/qt/QtImage.h"
#include "tests/support/FakeTarvixRecord.h"
#include "tests/support/GuiSupport.h"
#include "ui/frmSet.h"

using guitest::child;
using guitest::click;

namespace {

const char* const kBoxes[] = {"Check1", "Check2", "Check3", "Check4", "Check5"};
const char* const kKeys[] = {"VSync", "VGA", "Joy", "ModeX", "Analyse"};

// Offers both ways of opening the window. Only tests that call startMain(), directly or through
// open(), have a main window; closedBackToMain() dereferences it, so it does not suit a window
// made by openAlone().
class SettingsWindow : public guitest::WindowTest {
protected:
    void TearDown() override {
        // The window holds on to the services, the shared list and the directory path it was built
        // with, so it goes before the base class tears the rest down.
        alone.reset();
        WindowTest::TearDown();
    }
    // The settings window by itself, made as the main window makes it, with a
    // fake list for the main window's.
    QWidget* openAlone(bool firstStart = false) {
        // On a second call the new window is built first, and the assignment then destroys the
        // previous one, which may still be visible.
        alone = std::make_unique<frmSet>(services.view(), shared, dir.path(), firstStart);
        QObject::connect(alone.get(), &frmSet::saved, [this] { said.push_back("saved"); });
        QObject::connect(alone.get(), &frmSet::closed, [this] { said.push_back("closed"); });
        alone->show();
        return alone.get();
    }
    // Opens the settings window from the main window's menu.
    QWidget* open() {
        // A test that has to prepare the main window first, by selecting a game for example, has
        // started it already.
        if (!main) startMain();
        main->findChild<QAction*>("mnSet")->trigger();
        QWidget* set = guitest::topLevel("frmSet");
        EXPECT_NE(set, nullptr);
        // The null check lets a window that did not open show up as a failed expectation instead
        // of a crash on this line.
        EXPECT_TRUE(set && set->isVisible());
        EXPECT_FALSE(main->isVisible());
        return set;
    }
    // True once the settings window has closed and the main window is back.
    bool closedBackToMain() {
        // Pending deletions run first, since the window counts as closed only when topLevel() no
        // longer finds it, not when it is merely hidden.
        guitest::processDeletes();
        return guitest::topLevel("frmSet") == nullptr && main->isVisible();
    }
    // Reads one key back from disk, so it tells what was written and not what the boxes show. A
    // missing file gives an empty string, which the signal test relies on.
    std::string ini(const char* key) {
        return formats::readProfileString("Tarvix", key, dir.file("QVT.ini"));
    }
    std::string text(QWidget* set, const char* box) {
        return child<QLineEdit>(set, box)->text().toStdString();
    }
    void type(QWidget* set, const char* box, const std::string& value) {
        auto* edit = child<QLineEdit>(set, box);
        // Without this the typed text would join what the window loaded from QVT.ini.
        edit->clear();
        guitest::typeInto(edit, value);
    }
    // Collects the prompts of all messages since shown was last cleared. The vector is rebuilt on
    // each call, so a reference kept from an earlier call shows the new contents.
    const std::vector<std::string>& prompts() {
        m_prompts.clear();
        for (const auto& s : services.messages.shown) m_prompts.push_back(s.prompt);
        return m_prompts;
    }

    fakes::FakeListBox listBox;
    // Built on listBox and therefore declared after it: members are constructed in declaration
    // order.
    core::GameList shared{listBox};
    std::unique_ptr<frmSet> alone;
    std::vector<std::string> said;  // the signals the window sent, in order

private:
    std::vector<std::string> m_prompts;
};

TEST_F(SettingsWindow, LayoutAndCaptions) {
    writeIni("[Tarvix]\r\n");
    QWidget* set = openAlone();
    EXPECT_EQ(set->windowTitle().toStdString(), "Q.V.T.設定");
    EXPECT_EQ(set->size(), QSize(426, 267));
    EXPECT_FALSE(set->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(set->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(child<QWidget>(set, "Text2")->geometry(), QRect(152, 64, 185, 22));
    // Check boxes may grow into the gap after them to show their whole caption.
    const QRect check5 = child<QWidget>(set, "Check5")->geometry();
    EXPECT_EQ(check5.topLeft(), QPoint(288, 152));
    EXPECT_EQ(check5.height(), 25);
    // 121 is the least width, not the exact one: from x = 288 the box then ends at 408, as
    // QRect::right() is left + width - 1, which leaves it a little room to grow inside the 426
    // wide window.
    EXPECT_GE(check5.width(), 121);
    EXPECT_GE(check5.width(), child<QWidget>(set, "Check5")->sizeHint().width());
    EXPECT_LE(check5.right(), set->width());
    EXPECT_EQ(child<QWidget>(set, "Command1")->geometry(), QRect(336, 224, 81, 33));
    EXPECT_EQ(child<QCheckBox>(set, "Check5")->text().toStdString(), "コードを分析する");
    EXPECT_DOUBLE_EQ(child<QWidget>(set, "Text1")->font().pointSizeF(), 11.25);
    EXPECT_DOUBLE_EQ(set->font().pointSizeF(), 9);
}

TEST_F(SettingsWindow, LoadsDirectoriesAndSwitches) {
    // The file lists the ROM directory before the Tarvix directory, while Text1 shows the second
    // and Text2 the first, so swapped boxes would be noticed. The escaped bytes are the code page
    // 932 form of the 画像 expected in Text3.
    writeIni(
        "[Tarvix]\r\nRomDirectry=/roms/\r\nTarvixDirectry=/emu "
        "dir/\r\nBMPDirectry=/\x89\xE6\x91\x9C/\r\n"
        "VSync=On\r\nVGA=Off\r\nJoy=on\r\nModeX=1\r\nAnalyse=On\r\n");
    QWidget* set = openAlone();
    EXPECT_EQ(text(set, "Text1"), "/emu dir/");
    EXPECT_EQ(text(set, "Text2"), "/roms/");
    EXPECT_EQ(text(set, "Text3"), "/画像/");
    // Exactly "On" checks; "Off" and anything else leave the box cleared.
    const Qt::CheckState want[] = {Qt::Checked, Qt::Unchecked, Qt::Unchecked, Qt::Unchecked,
                                   Qt::Checked};
    // Boxes, expected states and the switches in the file share one order: index 2 is Check3,
    // loaded from Joy=on, which stays cleared because the comparison minds case.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(child<QCheckBox>(set, kBoxes[i])->checkState(), want[i]) << kBoxes[i];
    }
}

TEST_F(SettingsWindow, SavesAllEightKeysOnYes) {
    writeIni("[Tarvix]\r\n");
    writeCsv("\"Game\",\"m\",\"g\",\"x\"\r\n");
    QWidget* set = open();
    type(set, "Text1", "/emu");  // typed without the final "/": saved as typed
    type(set, "Text2", "/roms/");
    type(set, "Text3", "/pics/");
    // Values 0, 1 and 2: only 0 is "Off".
    child<platform::qt::QtCheckBox>(set, "Check1")->setValue(2);
    // The box starts cleared because the file has no VGA key, so one click turns it on.
    QTest::mouseClick(child<QCheckBox>(set, "Check2"), Qt::LeftButton);
    // Yes, and Yes to the question that names the three directories, none of which exists.
    services.messages.answers = {platform::kAnswerYes, platform::kAnswerYes};
    click(set, "Command1");
    // Stops here if a message is missing, as the next lines index into the list.
    ASSERT_GE(services.messages.shown.size(), 2u);
    EXPECT_EQ(services.messages.shown[0].prompt, "設定ファイルに書き込みますか？");
    EXPECT_EQ(services.messages.shown[0].buttons, platform::kMsgYesNoStop);
    EXPECT_EQ(services.messages.shown[0].title, "設定ファイル更新");
    EXPECT_EQ(prompts(),
              (std::vector<std::string>{"設定ファイルに書き込みますか？",
                                        "次のフォルダがありません。\nTarvixディレクトリ: /emu\n"
                                        "ロムディレクトリ: /roms/\n画像ディレクトリ: /pics/\n"
                                        "このまま設定ファイルに書き込みますか？",
                                        "      書き込みました。"}));
    // Compares the whole file byte for byte: the key order is fixed, the three untouched switches
    // are written as Off instead of being left out, and Check1 with value 2 becomes On.
    EXPECT_EQ(testsupport::readFile(dir.file("QVT.ini")),
              "[Tarvix]\r\nRomDirectry=/roms/\r\nTarvixDirectry=/emu\r\nBMPDirectry=/pics/\r\n"
              "VSync=On\r\nVGA=On\r\nJoy=Off\r\nModeX=Off\r\nAnalyse=Off\r\n");
    EXPECT_TRUE(closedBackToMain());
    EXPECT_EQ(main->findChild<QListView*>("List1")->model()->rowCount(), 1);
}

TEST_F(SettingsWindow, ALongTextIsSavedWhole) {
    writeIni("[Tarvix]\r\n");
    QWidget* set = open();
    // 1002 characters with both slashes, to show that neither the box nor the writing and reading
    // of the file cuts the text short.
    const std::string longDir = "/" + std::string(1000, 'd') + "/";
    type(set, "Text2", longDir);
    services.messages.answers = {platform::kAnswerYes, platform::kAnswerYes};
    click(set, "Command1");
    EXPECT_EQ(ini("RomDirectry"), longDir);
    ASSERT_TRUE(closedBackToMain());
    // Only the start is compared, since the argument goes on with the ROM name after the
    // directory.
    EXPECT_EQ(main->core().TarvixCommand().args.at(0).substr(0, longDir.size()), longDir);
}

TEST_F(SettingsWindow, NoClosesWithoutWritingExceptOnTheFirstRun) {
    writeIni("[Tarvix]\r\nVSync=On\r\n");
    QWidget* set = open();
    // One answer is enough: after No the question about missing directories is not asked, and the
    // second message is just a notice.
    services.messages.answers = {platform::kAnswerNo};
    click(set, "Command1");
    EXPECT_EQ(prompts(), (std::vector<std::string>{"設定ファイルに書き込みますか？",
                                                   "   書き込まずに終了します。"}));
    EXPECT_EQ(testsupport::readFile(dir.file("QVT.ini")), "[Tarvix]\r\nVSync=On\r\n");
    EXPECT_TRUE(closedBackToMain());
}

TEST_F(SettingsWindow, FirstRunNoKeepsTheWindowOpenAndTheCloseBoxWritesNothing) {
    startMain();  // no QVT.ini: the settings window opens by itself
    QWidget* set = guitest::topLevel("frmSet");
    ASSERT_NE(set, nullptr);
    type(set, "Text2", "/typed/");
    // Drops whatever was shown during startup, so that the messages that follow come from the
    // clicks.
    services.messages.shown.clear();
    services.messages.answers = {platform::kAnswerNo, platform::kAnswerNo};
    // Twice, to show that a first refusal does not count as having completed the first run: the
    // second No is turned down in the same way.
    for (int i = 0; i < 2; ++i) {
        click(set, "Command1");
        EXPECT_EQ(services.messages.shown.back().prompt, "初回の設定は必ずしてください。");
        EXPECT_TRUE(set->isVisible());
        EXPECT_EQ(text(set, "Text2"), "/typed/");
    }
    EXPECT_FALSE(main->isVisible());
    // The close box is the way out that No does not give on a first run; it leads to the main
    // window and still creates no settings file.
    set->close();
    EXPECT_TRUE(closedBackToMain());
    EXPECT_FALSE(testsupport::exists(dir.file("QVT.ini")));
}

TEST_F(SettingsWindow, AFailedWriteKeepsTheWindowOpenWithWhatWasTyped) {
    writeIni("[Tarvix]\r\nRomDirectry=/old/\r\n");
    QWidget* set = openAlone();
    // Text code page 932 cannot hold: refused, naming the character, nothing written.
    for (const char* bad : {"/mäx/", "/game\xF0\x9F\x98\x80/"}) {
        type(set, "Text3", bad);
        // A directory that could be stored goes along with the bad one. RomDirectry staying
        // "/old/" below shows that the save is refused as a whole and not key by key.
        type(set, "Text2", "/new/");
        services.messages.shown.clear();
        // Yes, and Yes to the question that names the missing directories.
        services.messages.answers = {platform::kAnswerYes, platform::kAnswerYes};
        click(set, "Command1");
        ASSERT_EQ(services.messages.shown.size(), 3u) << bad;
        const std::string& why = services.messages.shown[2].prompt;
        // The third message has to name the box at fault by its caption, here the image directory
        // typed into Text3.
        EXPECT_NE(why.find("画像ディレクトリ"), std::string::npos) << why;
        EXPECT_EQ(why.find("書き込みました"), std::string::npos) << why;
        EXPECT_TRUE(set->isVisible());
        EXPECT_EQ(text(set, "Text3"), bad);
        EXPECT_EQ(ini("RomDirectry"), "/old/");
    }

    // A settings file that cannot be replaced: a directory in its place.
    std::filesystem::remove(dir.file("QVT.ini"));
    std::filesystem::create_directory(dir.file("QVT.ini"));
    // This text can be stored, so only the file itself can make the save fail this time.
    type(set, "Text3", "/pics/");
    services.messages.shown.clear();
    services.messages.answers = {platform::kAnswerYes, platform::kAnswerYes};
    click(set, "Command1");
    ASSERT_EQ(services.messages.shown.size(), 3u);
    EXPECT_NE(services.messages.shown[2].prompt.find("QVT.ini"), std::string::npos)
        << services.messages.shown[2].prompt;
    EXPECT_TRUE(set->isVisible());
    // Still there from the last round of the loop, after three failed saves.
    EXPECT_EQ(text(set, "Text2"), "/new/");
}

TEST_F(SettingsWindow, BrowseAddsTheSeparatorAndCancelChangesNothing) {
    writeIni("[Tarvix]\r\nRomDirectry=/roms/\r\n");
    QWidget* set = openAlone();
    // Handed out in order, one for each click. A path without a final "/" gets one, a path that
    // ends in "/" is taken as it is, and nullopt stands for a cancelled dialog.
    services.folders.choices = {std::string("/home/user/my ゲーム"), std::string("/"),
                                std::string("/already/"), std::nullopt};
    click(set, "Command2");
    EXPECT_EQ(text(set, "Text1"), "/home/user/my ゲーム/");
    click(set, "Command3");
    EXPECT_EQ(text(set, "Text2"), "/");  // the root stays "/"
    click(set, "Command4");
    EXPECT_EQ(text(set, "Text3"), "/already/");
    click(set, "Command3");  // cancelled
    EXPECT_EQ(text(set, "Text2"), "/");
    EXPECT_EQ(services.folders.titles, std::vector<std::string>(4, "フォルダを指定して下さい。"));
    // Choosing a directory raises no question, even if it does not exist; that check belongs to
    // saving.
    EXPECT_TRUE(services.messages.shown.empty());
}

// The window tells what happened; what follows is up to the window that opened it.
TEST_F(SettingsWindow, SaysWhatHappenedThroughItsSignals) {
    writeCsv("\"Game\",\"m\",\"g\",\"x\"\r\n\"Two\",\"m\",\"g2\",\"x\"\r\n");
    const struct {
        const char* what;
        bool firstStart;
        std::vector<int> answers;  // none: the close box
        std::vector<std::string> want;
        bool written;
    } cases[] = {
        // Yes, and Yes to the question that names the missing ROM directory.
        {"yes", false, {platform::kAnswerYes, platform::kAnswerYes}, {"saved", "closed"}, true},
        {"no", false, {platform::kAnswerNo}, {"closed"}, false},
        {"no on the first start", true, {platform::kAnswerNo}, {}, false},
        {"yes on the first start",
         true,
         {platform::kAnswerYes, platform::kAnswerYes},
         {"saved", "closed"},
         true},
        {"close box", true, {}, {"closed"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a settings file; otherwise the "/roms/" saved by the first
        // would still be read in the second, which expects nothing written. Whether it is a first
        // start comes from the flag given to openAlone(), not from the missing file.
        std::filesystem::remove(dir.file("QVT.ini"));
        said.clear();
        // The fake list outlives the cases and its counter keeps running, so only the difference
        // counts.
        const int replaces = listBox.replaces;
        QWidget* set = openAlone(c.firstStart);
        type(set, "Text2", "/roms/");
        services.messages.answers = c.answers;
        if (c.answers.empty()) {
            set->close();
        } else {
            click(set, "Command1");
        }
        EXPECT_EQ(said, c.want);
        // The window stays open exactly in the case that expects no signal: No on the first start.
        EXPECT_EQ(set->isVisible(), c.want.empty());
        EXPECT_EQ(ini("RomDirectry"), c.written ? "/roms/" : "");
        // A save reloads the list it was given.
        EXPECT_EQ(listBox.replaces, replaces + (c.written ? 1 : 0));
        if (c.written) {
            EXPECT_EQ(listBox.items(), (std::vector<std::string>{"Game", "Two"}));
        }
    }
}

TEST_F(SettingsWindow, SavedDirectoriesApplyAtOnceAndKeepTheSelectedGame) {
    writeIni("[Tarvix]\r\nRomDirectry=/old/\r\nBMPDirectry=/oldpics/\r\n");
    writeCsv("\"Game\",\"m\",\"game1\",\"x\"\r\n");
    frmQVT& w = startMain();
    auto* list = w.findChild<QListView*>("List1");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    // Makes sure the click selected the game; otherwise the check after the save, that it is still
    // selected, would say nothing.
    ASSERT_EQ(w.core().GameFile, "game1");
    QWidget* set = open();
    type(set, "Text2", "/new roms/");
    type(set, "Text3", "/new pics/");
    services.messages.answers = {platform::kAnswerYes, platform::kAnswerYes};
    click(set, "Command1");
    ASSERT_TRUE(closedBackToMain());
    EXPECT_EQ(w.core().qvtBMPDir, "/new pics/");
    EXPECT_EQ(w.core().GameFile, "game1");
    // Nothing exists under "/new roms/", so the argument is the directory plus the bare ROM name.
    // Where a game1.zip is present, as in the next test, the argument carries that extension.
    EXPECT_EQ(w.core().TarvixCommand().args.at(0), "/new roms/game1");
}

// Another launcher, or an editor, changes QVT.ini while this one runs: each
// launch takes the directories and switches of the file as it is then, and
// the preview and the screenshot import its image directory.
TEST_F(SettingsWindow, SettingsChangedByAnotherProgramApplyAtTheirNextUse) {
    namespace fs = std::filesystem;
    const auto sub = [&](const std::string& name, int n) {
        return dir.file(name + std::to_string(n));
    };
    // Two complete sets of directories. The pictures measure 20x10 and 40x20, so the size of the
    // preview tells which set it came from.
    for (int n : {1, 2}) {
        for (const char* d : {"roms", "emu", "pics"}) fs::create_directories(sub(d, n));
        testsupport::writeFile(sub("roms", n) + "/game1.zip", "PK");
        testsupport::installFakeTarvix(sub("emu", n));
        QImage picture(20 * n, 10 * n, QImage::Format_RGB32);
        picture.fill(Qt::green);
        ASSERT_TRUE(picture.save(QString::fromStdString(sub("pics", n) + "/game1.bmp"), "BMP"));
    }
    const auto settings = [&](int n, const std::string& switches) {
        // The emulator directory is written without a final "/", so the launch has to supply the
        // separator itself.
        writeIni("[Tarvix]\r\nRomDirectry=" + sub("roms", n) + "/\r\nTarvixDirectry=" +
                 sub("emu", n) + "\r\nBMPDirectry=" + sub("pics", n) + "/\r\n" + switches);
    };
    settings(1, "VSync=On\r\n");
    writeCsv("\"Game\",\"m\",\"game1\",\"x\"\r\n\"Two\",\"m\",\"game2\",\"x\"\r\n");
    const std::string record = dir.file("record");
    const testsupport::ScopedEnv recording(testsupport::kFakeRecordVariable, record);
    frmQVT& w = startMain();
    auto* list = w.findChild<QListView*>("List1");
    const auto select = [&](int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
    };
    const auto picture = [&] { return child<platform::qt::QtImage>(&w, "Image1")->image().size(); };
    // Which emulator ran, and on what.
    const auto launch = [&] {
        click(&w, "Command1");
        const auto got = testsupport::waitForFakeRecord(record);
        // Removed after each run, so that the next wait cannot pick up the record of the previous
        // launch.
        fs::remove(record);
        // Both sides are made canonical, because a temporary directory may be reached through a
        // symbolic link. A launch without a switch leaves no third argument and gives "" here; a
        // launch that never happened gives an empty vector.
        return got ? std::vector<std::string>{fs::canonical(got->exe).string(), got->argv.at(1),
                                              got->argv.size() > 2 ? got->argv[2] : ""}
                   : std::vector<std::string>{};
    };
    const auto expected = [&](int n, const char* option) {
        return std::vector<std::string>{fs::canonical(sub("emu", n) + "/Tarvix.exe").string(),
                                        sub("roms", n) + "/game1.zip", option};
    };
    select(0);
    EXPECT_EQ(picture(), QSize(20, 10));
    EXPECT_EQ(launch(), expected(1, "-v"));

    // Rewritten under the running program, with no reload and no new selection: the next launch
    // must already use the second set and swap -v for -j.
    settings(2, "Joy=On\r\n");
    EXPECT_EQ(launch(), expected(2, "-j"));
    // Moving away and back makes the click on row 0 a new selection, which is when the preview
    // picks up the new image directory.
    select(1);
    select(0);
    EXPECT_EQ(picture(), QSize(40, 20));

    // The screenshot goes into the image directory the file names now.
    settings(1, "");
    fs::create_directories(dir.file("shots"));
    QImage shot(30, 10, QImage::Format_RGB32);
    shot.fill(Qt::green);
    ASSERT_TRUE(shot.save(QString::fromStdString(dir.file("shots/shot1.bmp")), "BMP"));
    const std::string shotBytes = testsupport::readFile(dir.file("shots/shot1.bmp"));
    // game2 has no picture in either directory, so a game2.bmp found afterwards can only come from
    // the import.
    select(1);
    w.findChild<QAction*>("mnBmp")->trigger();
    EXPECT_EQ(testsupport::readFile(sub("pics", 1) + "/game2.bmp"), shotBytes);
    EXPECT_FALSE(testsupport::exists(sub("pics", 2) + "/game2.bmp"));
    EXPECT_EQ(services.messages.shown.back().prompt, "画像ファイルの変換が終了しました。");
}

}  // namespace
