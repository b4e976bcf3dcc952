#include <stdlib.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formats/LastGame.h"
#include "platform/UserDirs.h"
#include "platform/qt/GameListView.h"
#include "platform/qt/QtImage.h"
#include "tests/support/FakeTarvixRecord.h"
#include "tests/support/GuiSupport.h"
#include "text/Cp932.h"

using guitest::child;
using guitest::click;

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// ゲーム (game1, a BMP preview and an archive), ソフト (game2, a JPEG preview,
// no archive), ｹﾞｰﾑ Three (game3, neither).
const std::string kGame1 = "\"\x83\x51\x81\x5B\x83\x80\",\"Maker A\",\"game1\",\"ACT\"\r\n";
const std::string kGame2 = "\"\x83\x5C\x83\x74\x83\x67\",\"Maker B\",\"game2\",\"RPG\"\r\n";
const std::string kGame3 = "\"\xB9\xDE\xB0\xD1 Three\",\"Maker C\",\"game3\",\"STG\"\r\n";

// A record in the catalogue's code page.
std::string record(const std::string& name, const std::string& rom) {
    std::string bytes;
    EXPECT_EQ(text::cp932::encode(name, bytes), "");
    return "\"" + bytes + "\",\"m\",\"" + rom + "\",\"g\"\r\n";
}

std::string fillers(int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += record("Filler " + std::to_string(i), "f" + std::to_string(i));
    return out;
}

// The main window on three games, with the fake emulator; the game shown is
// checked as the user sees it: the row, the captions, the picture, the row in
// view, and what Enter and the launch button start.
class Selection : public guitest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        romDir = dir.file("roms") + "/";
        picDir = dir.file("pics") + "/";
        for (const auto& d : {romDir, picDir}) fs::create_directories(d);
        testsupport::writeFile(romDir + "game1.zip", "PK");
        testsupport::installFakeTarvix(dir.path());
        QImage red(40, 30, QImage::Format_RGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(QString::fromStdString(picDir + "game1.bmp"), "BMP"));
        QImage blue(20, 10, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        ASSERT_TRUE(blue.save(QString::fromStdString(picDir + "game2.jpg"), "JPEG"));
        writeIni("[Tarvix]\r\nRomDirectry=" + romDir + "\r\nTarvixDirectry=" + dir.path() +
                 "\r\nBMPDirectry=" + picDir +
                 "\r\nVSync=Off\r\nVGA=Off\r\nJoy=On\r\nModeX=Off\r\nAnalyse=On\r\n");
        writeCsv(kGame1 + kGame2 + kGame3);
        recordFile = dir.file("record");
        ASSERT_EQ(setenv(testsupport::kFakeRecordVariable, recordFile.c_str(), 1), 0);
    }
    void TearDown() override {
        unsetenv(testsupport::kFakeRecordVariable);
        WindowTest::TearDown();
    }

    platform::qt::GameListView* list() {
        return child<platform::qt::GameListView>(main.get(), "List1");
    }
    std::string caption(const char* label) {
        return child<QLabel>(main.get(), label)->text().toStdString();
    }
    QSize picture() { return child<platform::qt::QtImage>(main.get(), "Image1")->image().size(); }
    std::string row(int n) { return list()->model()->index(n, 0).data().toString().toStdString(); }
    void clickRow(int n) {
        QListView* view = list();
        view->scrollTo(view->model()->index(n, 0));
        const QRect rect = view->visualRect(view->model()->index(n, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_EQ(main->List1().listIndex(), n);
    }
    // Row n is wholly inside the list's height (rows are wider than the list).
    bool inView(int n) {
        QCoreApplication::processEvents();
        const QRect rect = list()->visualRect(list()->model()->index(n, 0));
        return rect.isValid() && rect.top() >= 0 &&
               rect.bottom() < list()->viewport()->rect().height();
    }
    // What the fake emulator got after argv[0]; empty when it did not run.
    Args launched() {
        const auto got = testsupport::waitForFakeRecord(recordFile);
        if (!got) return {};
        fs::remove(recordFile);
        return Args(got->argv.begin() + 1, got->argv.end());
    }
    Args launchedByEnter() {
        QTest::keyClick(list(), Qt::Key_Return);
        return launched();
    }
    Args launchedByButton() {
        click(main.get(), "Command1");
        return launched();
    }
    // What launching `rom` passes.
    Args launchOf(const std::string& rom) {
        return {romDir + (rom == "game1" ? "game1.zip" : rom), "-j"};
    }
    // The game selected and shown, all of it, and that both ways of launching start it.
    void expectShown(int at, const std::string& name, const std::string& rom, QSize pictureSize) {
        EXPECT_EQ(main->List1().listIndex(), at);
        EXPECT_EQ(caption("Label4"), name);
        EXPECT_EQ(main->core().GameFile, rom);
        EXPECT_EQ(picture(), pictureSize);
        EXPECT_TRUE(inView(at)) << "row " << at << " is scrolled into view";
        EXPECT_EQ(launchedByEnter(), launchOf(rom));
        EXPECT_EQ(launchedByButton(), launchOf(rom));
    }
    // Nothing selected and nothing of a game on screen; neither way launches.
    void expectNothingShown() {
        EXPECT_EQ(main->List1().listIndex(), -1);
        for (const char* label : {"Label4", "Label5", "Label6"}) EXPECT_EQ(caption(label), "");
        EXPECT_TRUE(picture().isEmpty());
        EXPECT_EQ(main->core().GameFile, "");
        QTest::keyClick(list(), Qt::Key_Return);
        click(main.get(), "Command1");
        ASSERT_EQ(services.messages.shown.size(), 1u);
        EXPECT_EQ(services.messages.shown[0].prompt, "ゲームが選択されてません。");
        services.messages.shown.clear();
        QTest::qWait(100);
        EXPECT_FALSE(testsupport::exists(recordFile)) << "nothing may have been started";
    }
    void refresh() { main->findChild<QAction*>("Refresh")->trigger(); }

    std::string romDir, picDir, recordFile;
};

const QSize kBlue(20, 10);  // game2's picture
const QSize kNone;

TEST_F(Selection, ARefreshKeepsTheGameShownFoundByItsRomName) {
    const std::string twice = record("ソフト 2", "game2");
    const struct {
        const char* what;
        std::string before;  // the catalogue when the row is selected
        int selected;
        std::string after;  // the catalogue at the refresh
        int at;             // -1: gone
        std::string name, rom;
        QSize picture;
    } cases[] = {
        {"renamed in place: the same row", kGame1 + kGame2 + kGame3, 1,
         kGame1 + record("Renamed", "game2") + kGame3, 1, "Renamed", "game2", kBlue},
        {"listed twice, the second selected: the same row", kGame1 + kGame2 + twice, 2,
         kGame1 + kGame2 + twice + kGame3, 2, "ソフト 2", "game2", kBlue},
        {"moved: the first row with the ROM name", kGame1 + kGame2 + kGame3, 1,
         record("New", "new") + kGame1 + kGame3 + kGame2 + twice, 3, "ソフト", "game2", kBlue},
        {"another ROM on its row: the exact name before one in other letters",
         kGame1 + kGame2 + kGame3, 1, record("Upper", "GAME2") + kGame1 + record("Exact", "game2"),
         2, "Exact", "game2", kBlue},
        {"in other letters only", kGame1 + kGame2 + kGame3, 1,
         kGame1 + kGame3 + record("Upper", "GAME2"), 2, "Upper", "GAME2", kBlue},
        {"far down the list: scrolled into view", kGame1 + kGame2 + kGame3, 1,
         kGame1 + fillers(400) + kGame2, 401, "ソフト", "game2", kBlue},
        {"gone", kGame1 + kGame2 + kGame3, 1, kGame1 + kGame3, -1, "", "", kNone},
    };
    startMain();
    QApplication::setActiveWindow(main.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeCsv(c.before);
        refresh();
        list()->setFocus();
        clickRow(c.selected);
        writeCsv(c.after);
        refresh();
        if (c.at < 0) {
            expectNothingShown();
        } else {
            expectShown(c.at, c.name, c.rom, c.picture);
        }
        EXPECT_TRUE(services.messages.shown.empty());
        services.messages.shown.clear();
    }
}

// Every way the list is filled again keeps the game shown selected: the
// refresh item, a settings save. A game added in the add-entry window or by a
// drop is selected instead: the game the user just added is the one to see.
TEST_F(Selection, EveryRefillKeepsTheGameSelected) {
    testsupport::writeFile(dir.file("dropped.zip"), "PK");
    const struct {
        const char* what;
        std::function<void()> refill;
        const char* added = nullptr;  // the game the way adds, shown last
    } ways[] = {
        {"refresh", [&] { refresh(); }},
        {"settings saved",
         [&] {
             main->findChild<QAction*>("mnSet")->trigger();
             QWidget* set = guitest::topLevel("frmSet");
             ASSERT_NE(set, nullptr);
             services.messages.answers = {platform::kAnswerYes};
             click(set, "Command1");
         }},
        {"game added",
         [&] {
             click(main.get(), "Command2");
             QWidget* add = guitest::topLevel("frmWriteCsv");
             ASSERT_NE(add, nullptr);
             for (const char* box : {"Text1", "Text2", "Text3", "Text4"})
                 guitest::typeInto(child<QLineEdit>(add, box), "added");
             click(add, "Command1");
         },
         "added"},
        {"archive dropped",
         [&] {
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.file("dropped.zip")))});
             services.messages.answers = {platform::kAnswerYes};
             guitest::dragAndDrop(list(), data);
         },
         "dropped"},
    };
    startMain();
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        writeCsv(kGame1 + kGame2 + kGame3);
        refresh();
        clickRow(1);
        // Another program puts a game first: the game moves a row down.
        writeCsv(record("New", "new") + kGame1 + kGame2 + kGame3);
        way.refill();
        guitest::processDeletes();
        ASSERT_TRUE(main->isVisible());
        QApplication::setActiveWindow(main.get());
        list()->setFocus();
        if (way.added) {
            expectShown(4, way.added, way.added, QSize(0, 0));  // no picture
            services.messages.shown.clear();
            continue;
        }
        expectShown(2, "ソフト", "game2", kBlue);
        EXPECT_EQ(caption("Label5"), "Maker B");
        EXPECT_EQ(caption("Label6"), "RPG");
        services.messages.shown.clear();
    }
}

// A game gone from the catalogue at a refresh: the screenshot import has no
// game to file the picture under either.
TEST_F(Selection, TheScreenshotImportNeedsAGameStillListed) {
    fs::create_directory(dir.file("shots"));
    testsupport::writeFile(dir.file("shots/shot1.bmp"), "BM screenshot");
    startMain();
    clickRow(1);
    writeCsv(kGame1 + kGame3);
    refresh();
    main->findChild<QAction*>("mnBmp")->trigger();
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].prompt, "ゲームが選択されてません。");
    EXPECT_TRUE(testsupport::exists(dir.file("shots/shot1.bmp")));
    EXPECT_FALSE(testsupport::exists(picDir + "game2.bmp"));
}

// The state file of this directory, where the launcher keeps the game selected last.
std::string stateFile(const std::string& stateHome) {
    return formats::lastGameFile(stateHome + "/tarvixlauncher", platform::currentDirBytes());
}

TEST_F(Selection, TheGameSelectedLastIsSelectedAtTheNextStart) {
    // The game's ROM name twice, under two names: the name tells them apart.
    writeCsv(kGame1 + fillers(300) + kGame2 + record("ソフト 2", "game2") + kGame3);
    startMain();
    EXPECT_EQ(main->List1().listIndex(), -1) << "nothing remembered yet";
    clickRow(302);
    ASSERT_EQ(caption("Label4"), "ソフト 2");
    // The exit item ends the program at once: the state is written already.
    const auto written =
        formats::readLastGame(stateHome.path() + "/tarvixlauncher", platform::currentDirBytes());
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, (formats::LastGame{"game2", "ソフト 2", 302}));
    main.reset();

    // By the game, not its row: two games put before it.
    writeCsv(kGame1 + record("New", "new") + record("Newer", "newer") + fillers(300) + kGame2 +
             record("ソフト 2", "game2") + kGame3);
    startMain();
    expectShown(304, "ソフト 2", "game2", kBlue);
    EXPECT_EQ(caption("Label5"), "m");
    EXPECT_TRUE(services.messages.shown.empty());

    // Each selection is remembered, also one made with the keyboard.
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Home);
    ASSERT_EQ(caption("Label4"), "ゲーム");
    main.reset();
    startMain();
    expectShown(0, "ゲーム", "game1", QSize(40, 30));
}

TEST_F(Selection, AMissingDamagedOrUnwritableStateFileChangesNothingElse) {
    const std::string state = stateHome.path() + "/tarvixlauncher";
    const struct {
        const char* what;
        std::function<void()> make;
        bool writable;
    } cases[] = {
        {"missing", [] {}, true},
        {"damaged",
         [&] {
             fs::create_directories(state + "/last-game");
             testsupport::writeFile(stateFile(stateHome.path()), "\x01garbage\n");
         },
         true},
        {"cut short",
         [&] {
             const std::string good =
                 formats::lastGameBytes(platform::currentDirBytes(), {"game2", "ソフト"});
             fs::create_directories(state + "/last-game");
             testsupport::writeFile(stateFile(stateHome.path()), good.substr(0, good.size() - 3));
         },
         true},
        {"of a game no longer listed",
         [&] {
             ASSERT_TRUE(
                 formats::writeLastGame(state, platform::currentDirBytes(), {"gone", "Gone"}).ok());
         },
         true},
        {"unwritable: a file where its directory should be",
         [&] { testsupport::writeFile(state, "not a directory"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(state);
        c.make();
        startMain();
        EXPECT_TRUE(main->isVisible());
        EXPECT_TRUE(services.messages.shown.empty()) << "no message at start";
        EXPECT_EQ(list()->model()->rowCount(), 3);
        EXPECT_EQ(main->List1().listIndex(), -1);
        EXPECT_EQ(caption("Label4"), "");
        // The launcher works as before: a selection shows and launches, silently.
        clickRow(1);
        expectShown(1, "ソフト", "game2", kBlue);
        EXPECT_TRUE(services.messages.shown.empty());
        EXPECT_EQ(formats::readLastGame(state, platform::currentDirBytes()).has_value(),
                  c.writable);
        main.reset();
    }
}

}  // namespace
