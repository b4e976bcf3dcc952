#include <stdlib.h>

#include <QAction>
#include <QDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/qt/QtImage.h"
#include "platform/qt/QtListBox.h"
#include "tests/support/FakeTarvixRecord.h"
#include "tests/support/GuiSupport.h"
#include "text/ListNames.h"
#include "text/NameList.h"
#include "text/StoredNames.h"
#include "text/Text.h"

using guitest::child;
using guitest::click;

namespace {

using Args = std::vector<std::string>;

// Three games: game1 with a BMP preview, game2 with a JPEG, game3 with none
// that can be shown.
// The emulator directory holds the fake emulator.
class MainWindow : public guitest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        romDir = dir.file("roms") + "/";
        picDir = dir.file("pics") + "/";
        emuDir = dir.file("emu") + "/";
        for (const auto& d : {romDir, picDir, emuDir}) std::filesystem::create_directories(d);
        testsupport::writeFile(romDir + "game1.zip", "PK");
        testsupport::installFakeTarvix(emuDir);
        QImage red(40, 30, QImage::Format_RGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(QString::fromStdString(picDir + "game1.bmp"), "BMP"));
        QImage blue(20, 10, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        ASSERT_TRUE(blue.save(QString::fromStdString(picDir + "game2.jpg"), "JPEG"));
        // game3's pictures: a directory and a JPEG that does not decode.
        std::filesystem::create_directory(picDir + "game3.bmp");
        testsupport::writeFile(picDir + "game3.jpg", "\xFF\xD8\xFF\xE0 broken");
        settings("VSync=On\r\nAnalyse=Off\r\n");
        // "ゲーム", "ソフト" (ソ has the trail byte 0x5C), half-width "ｹﾞｰﾑ".
        writeCsv(
            "\"\x83\x51\x81\x5B\x83\x80\",\"Maker A\",\"game1\",\"ACT\"\r\n"
            "\"\x83\x5C\x83\x74\x83\x67\",\"Maker B\",\"game2\",\"RPG\"\r\n"
            "\"\xB9\xDE\xB0\xD1 Three\",\"Maker C\",\"game3\",\"STG\"\r\n");
        record = dir.file("record");
        ASSERT_EQ(setenv(testsupport::kFakeRecordVariable, record.c_str(), 1), 0);
    }

    void settings(const std::string& switches) {
        writeIni("[Tarvix]\r\nRomDirectry=" + romDir + "\r\nTarvixDirectry=" + emuDir +
                 "\r\nBMPDirectry=" + picDir + "\r\n" + switches);
    }

    QListView* list() { return child<QListView>(main.get(), "List1"); }
    std::string caption(const char* label) {
        auto* l = child<QLabel>(main.get(), label);
        return l ? l->text().toStdString() : std::string();
    }
    const QImage& picture() { return child<platform::qt::QtImage>(main.get(), "Image1")->image(); }

    // Clicks row `row` of List1 as a user would.
    void clickRow(int row) {
        QListView* view = list();
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // What the fake emulator got after argv[0]; empty when it did not run.
    Args launched() {
        const auto got = testsupport::waitForFakeRecord(record);
        if (!got) return {};
        std::filesystem::remove(record);
        return Args(got->argv.begin() + 1, got->argv.end());
    }

    std::string romDir, picDir, emuDir, record;
};

TEST_F(MainWindow, LaysOutItsControlsInTwipsWithTheJapaneseFont) {
    frmQVT& w = startMain();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.INIExist, 0);
    EXPECT_EQ(w.windowTitle().toStdString(), "Q.V.T");
    // Client area below the menu bar: 7410 x 5280 ui::twips; fixed.
    EXPECT_EQ(w.centralWidget()->size(), QSize(494, 352));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    const struct {
        const char* name;
        QRect geometry;
    } controls[] = {
        {"List1", {8, 8, 193, 184}},       {"Image1", {216, 8, 257, 185}},
        {"Frame1", {24, 208, 289, 137}},   {"Label1", {16, 24, 57, 17}},
        {"Label5", {80, 64, 129, 17}},     {"Command2", {352, 272, 121, 25}},
        {"Command1", {352, 312, 121, 25}},
    };
    for (const auto& c : controls) {
        auto* widget = child<QWidget>(&w, c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.geometry) << c.name;
    }
    EXPECT_FALSE(child<QWidget>(&w, "Dir1")->isVisible());
    EXPECT_EQ(child<QGroupBox>(&w, "Frame1")->title().toStdString(), "ゲーム情報");
    EXPECT_EQ(child<QPushButton>(&w, "Command1")->text().toStdString(), "Tarvixを起動");
    EXPECT_EQ(child<QPushButton>(&w, "Command2")->text().toStdString(), "CSVに書き込み");
    const QFontInfo font(child<QWidget>(&w, "List1")->font());
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 11.25);
    // The proportional IPA Gothic stands in where the Windows face is not installed.
    if (font.family() != QLatin1String("MS UI Gothic")) {
        EXPECT_EQ(font.family().toStdString(), "IPAPGothic");
    }

    // The menus, with their access keys, in order.
    std::vector<std::string> menus;
    for (QAction* a : w.menuBar()->actions()) {
        menus.push_back(a->text().toStdString());
        for (QAction* item : a->menu()->actions()) {
            menus.push_back("  " + item->objectName().toStdString() + " " +
                            (item->isSeparator() ? "-" : item->text().toStdString()));
        }
    }
    EXPECT_EQ(menus, (std::vector<std::string>{
                         "ﾌｧｲﾙ(&F)", "  mnBmp 画像変換", "  mnSet ｵﾌﾟｼｮﾝ設定(&S)", "  mnHaifun2 -",
                         "  mnEdit ｹﾞｰﾑ情報の編集(&E)", "  mnDelete ｹﾞｰﾑの削除(&D)",
                         "  mnAddRoms ﾛﾑﾌｫﾙﾀﾞから追加(&A)", "  mnHaifun1 -", "  mnExit 終了(&X)",
                         "表示(&V)", "  Refresh ﾘｽﾄをﾘﾌﾚｯｼｭ(&R)", "ヘルプ(&H)",
                         "  mnVer ﾊﾞｰｼﾞｮﾝ情報(&A)"}));
    // The keys the list takes for the two items, shown in the menu.
    EXPECT_EQ(w.findChild<QAction*>("mnEdit")->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(w.findChild<QAction*>("mnDelete")->shortcut(), QKeySequence(Qt::Key_Delete));
}

TEST_F(MainWindow, ListsTheCatalogueAndShowsTheSelectedGame) {
    frmQVT& w = startMain();
    QListView* view = list();
    ASSERT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(view->model()->index(1, 0).data().toString().toStdString(), "ソフト");
    EXPECT_EQ(view->model()->index(2, 0).data().toString().toStdString(), "ｹﾞｰﾑ Three");
    EXPECT_EQ(w.List1().listIndex(), -1);

    clickRow(0);
    EXPECT_EQ(w.List1().listIndex(), 0);
    EXPECT_EQ(caption("Label4"), "ゲーム");
    EXPECT_EQ(caption("Label5"), "Maker A");
    EXPECT_EQ(caption("Label6"), "ACT");
    EXPECT_EQ(picture().size(), QSize(40, 30));
    // Label4 sizes itself to the name.
    auto* name = child<QLabel>(&w, "Label4");
    EXPECT_EQ(name->width(), name->sizeHint().width());
    EXPECT_GT(name->width(), 5);

    clickRow(1);  // the JPEG
    EXPECT_EQ(caption("Label4"), "ソフト");
    EXPECT_EQ(picture().size(), QSize(20, 10));
    // The arrow key changes the selection too.
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(caption("Label4"), "ｹﾞｰﾑ Three");
    EXPECT_EQ(caption("Label6"), "STG");
    EXPECT_TRUE(picture().isNull()) << "a game without a picture shows none";
    EXPECT_TRUE(services.messages.shown.empty());
}

TEST_F(MainWindow, LaunchButtonStartsTheSelectedGame) {
    frmQVT& w = startMain();
    click(&w, "Command1");
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].prompt, "ゲームが選択されてません。");
    EXPECT_EQ(services.messages.shown[0].buttons, platform::kMsgOk);
    EXPECT_EQ(services.messages.shown[0].title, "");
    QTest::qWait(200);
    EXPECT_FALSE(testsupport::exists(record)) << "nothing may have been started";

    clickRow(0);
    click(&w, "Command1");
    EXPECT_EQ(launched(), (Args{romDir + "game1.zip", "-v", "-noanalyse"}));
    EXPECT_EQ(services.messages.shown.size(), 1u);

    // Without the archive the bare path goes, as the core composes it.
    clickRow(1);
    click(&w, "Command1");
    EXPECT_EQ(launched(), (Args{romDir + "game2", "-v", "-noanalyse"}));
}

TEST_F(MainWindow, DoubleClickAndEnterStartTheGame) {
    frmQVT& w = startMain();
    QListView* view = list();
    const QRect row = view->visualRect(view->model()->index(0, 0));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(launched(), (Args{romDir + "game1.zip", "-v", "-noanalyse"}));

    clickRow(1);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(launched(), (Args{romDir + "game2", "-v", "-noanalyse"}));
    QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(launched(), (Args{romDir + "game2", "-v", "-noanalyse"}));
    EXPECT_TRUE(services.messages.shown.empty());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindow, AFailedLaunchShowsTheReason) {
    // No emulator anywhere it is looked for.
    std::filesystem::remove(emuDir + "Tarvix.exe");
    frmQVT& w = startMain();
    clickRow(0);
    {
        const testsupport::ScopedEnv path("PATH", dir.file("nowhere"));
        click(&w, "Command1");
    }
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_NE(services.messages.shown[0].prompt.find("Tarvix.exe"), std::string::npos)
        << services.messages.shown[0].prompt;
    EXPECT_EQ(services.messages.shown[0].buttons, platform::kMsgOk);
}

// A program that ends right after its start is told once, with its status or
// signal and its last lines; one that runs on or ends well is not.
TEST_F(MainWindow, AnEarlyEndIsToldWithItsLastLines) {
    std::filesystem::copy_file(LAUNCH_STAND_IN_PATH, emuDir + "Tarvix.exe",
                               std::filesystem::copy_options::overwrite_existing);
    services.processes.setWatchTime(std::chrono::milliseconds(1000));
    const struct {
        const char* todo;
        std::vector<std::string> told;  // empty: no message
    } cases[] = {
        {"exit0", {}},
        {"exit3",
         {"「Tarvix.exe」は起動の直後に終了しました（終了コード 3）。",
          "\ncannot open roms/seikan.zip: bad archive\nゲームを開けません\n",
          "出力の記録: " + stateHome.path() + "/tarvixlauncher/launch-log/"}},
        {"segv", {"（シグナル SIGSEGV: Segmentation fault）"}},
        {"late 2000", {}},
        {"big 3000000", {"（終了コード 2）", "出力の最後の行:\n" + std::string(99, 'x') + "\n"}},
    };
    frmQVT& w = startMain();
    clickRow(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.todo);
        services.messages.shown.clear();
        const testsupport::ScopedEnv todo("LAUNCH_STAND_IN_DO", std::string(c.todo));
        const auto began = std::chrono::steady_clock::now();
        click(&w, "Command1");
        // The window stays responsive: the click has returned before the end is told.
        EXPECT_TRUE(services.messages.shown.empty());
        for (int i = 0; i < 150 && services.messages.shown.empty(); ++i) QTest::qWait(10);
        std::printf("[ timing ] %s: message after %lld ms\n", c.todo,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - began)
                                               .count()));
        if (c.told.empty()) {
            EXPECT_TRUE(services.messages.shown.empty()) << services.messages.shown[0].prompt;
            continue;
        }
        ASSERT_EQ(services.messages.shown.size(), 1u);
        const std::string& prompt = services.messages.shown[0].prompt;
        for (const std::string& part : c.told)
            EXPECT_NE(prompt.find(part), std::string::npos) << prompt;
        EXPECT_LT(prompt.size(), 2000u) << "only the last lines belong in the message";
    }
    EXPECT_TRUE(w.isVisible());
}

// The early end waits for a box already open, and reaches the user while the
// settings window hides the main window.
TEST_F(MainWindow, AnEarlyEndWaitsForAnOpenBoxAndReachesAHiddenMainWindow) {
    std::filesystem::copy_file(LAUNCH_STAND_IN_PATH, emuDir + "Tarvix.exe",
                               std::filesystem::copy_options::overwrite_existing);
    services.processes.setWatchTime(std::chrono::milliseconds(1000));
    frmQVT& w = startMain();
    clickRow(0);
    const auto waitForMessage = [this](int ms) {
        for (int i = 0; i < ms / 10 && services.messages.shown.empty(); ++i) QTest::qWait(10);
    };
    {
        const testsupport::ScopedEnv todo("LAUNCH_STAND_IN_DO", std::string("exit3"));
        QDialog open(&w);
        open.setWindowModality(Qt::ApplicationModal);
        open.show();
        click(&w, "Command1");
        QTest::qWait(500);
        EXPECT_TRUE(services.messages.shown.empty()) << "told over an open box";
        open.close();
        waitForMessage(1500);
        ASSERT_EQ(services.messages.shown.size(), 1u);
        EXPECT_NE(services.messages.shown[0].prompt.find("終了コード 3"), std::string::npos);
    }
    services.messages.shown.clear();
    {
        // Ends with 1 after the settings window has taken the main window's place.
        const testsupport::ScopedEnv todo("LAUNCH_STAND_IN_DO", std::string("late 300"));
        click(&w, "Command1");
        w.mnSet_Click();
        EXPECT_FALSE(w.isVisible());
        waitForMessage(1500);
        ASSERT_EQ(services.messages.shown.size(), 1u);
        EXPECT_NE(services.messages.shown[0].prompt.find("終了コード 1"), std::string::npos);
        QWidget* set = guitest::topLevel("frmSet");
        ASSERT_NE(set, nullptr);
        EXPECT_TRUE(set->isVisible());
        set->close();
    }
}

TEST_F(MainWindow, KeyboardSearchJumpsToAName) {
    writeCsv(
        "\"Alpha\",\"m\",\"a\",\"g\"\r\n\"Bravo\",\"m\",\"b\",\"g\"\r\n"
        "\"Charlie\",\"m\",\"c\",\"g\"\r\n");
    frmQVT& w = startMain();
    QTest::keyClicks(list(), "ch");
    EXPECT_EQ(w.List1().listIndex(), 2);
    EXPECT_EQ(caption("Label4"), "Charlie");

    // Focus makes the first row current but selects nothing; the first arrow
    // key selects that row rather than the one after it. (A refresh keeps a
    // game selected that is still listed; this one is gone.)
    writeCsv("\"Alpha\",\"m\",\"a\",\"g\"\r\n\"Bravo\",\"m\",\"b\",\"g\"\r\n");
    w.Refresh_Click();
    list()->selectionModel()->setCurrentIndex(list()->model()->index(0, 0),
                                              QItemSelectionModel::NoUpdate);
    ASSERT_EQ(w.List1().listIndex(), -1);
    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_EQ(w.List1().listIndex(), 0);
    EXPECT_EQ(caption("Label4"), "Alpha");
}

// A key pressed at once after a long catalogue is shown, before any paint,
// still reaches, shows and selects the last game.
TEST_F(MainWindow, EndReachesTheLastOfALongListBeforeItIsLaidOut) {
    std::string csv;
    for (int i = 0; i < 5'000; ++i) {
        csv += "\"Game " + std::to_string(i) + "\",\"M\",\"g" + std::to_string(i) + "\",\"G\"\r\n";
    }
    writeCsv(csv);
    frmQVT& w = startMain();
    for (bool refreshed : {false, true}) {
        SCOPED_TRACE(refreshed ? "after a refresh" : "at start");
        if (refreshed) w.Refresh_Click();
        QListView* view = list();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Down);  // selects the first row
        QTest::keyClick(view, Qt::Key_End);
        EXPECT_EQ(w.List1().listIndex(), 4'999);
        EXPECT_EQ(w.core().GameFile, "g4999");
        EXPECT_EQ(caption("Label4"), "Game 4999");
        QCoreApplication::processEvents();
        const QRect row = view->visualRect(view->model()->index(4'999, 0));
        EXPECT_TRUE(view->viewport()->rect().intersects(row)) << "the last row is in view";
    }
}

TEST_F(MainWindow, RefreshKeepsTheFocus) {
    frmQVT& w = startMain();
    QApplication::setActiveWindow(&w);
    list()->setFocus();
    clickRow(2);
    ASSERT_EQ(w.List1().listIndex(), 2);
    for (const char* csv :
         {"\"Only\",\"m\",\"game3\",\"g\"\r\n", "\"Only\",\"m\",\"game1\",\"g\"\r\n"}) {
        writeCsv(csv);
        w.findChild<QAction*>("Refresh")->trigger();
        EXPECT_EQ(list()->model()->rowCount(), 1);
        EXPECT_TRUE(list()->hasFocus()) << csv;
    }
}

// Names kept another way than the core keeps them, made row by row as the list
// asks: the list must read them through ListNames alone.
class NumberedNames final : public text::ListNames {
public:
    explicit NumberedNames(std::size_t rows) : m_rows(rows) {}
    std::size_t size() const override { return m_rows; }
    std::string_view row(std::size_t i) const override {
        m_scratch = "Row " + std::to_string(i);
        return m_scratch;
    }

private:
    std::size_t m_rows;
    mutable std::string m_scratch;
};

TEST_F(MainWindow, TheListReplacesItsItemsInOneReset) {
    frmQVT& w = startMain();
    clickRow(1);
    platform::ListBox& box = w.List1();
    int resets = 0;
    QObject::connect(list()->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    text::NameList names;
    names.push_back("New one");
    names.push_back("New two");
    box.replaceItems(std::make_unique<text::StoredNames>(std::move(names), text::Encoding::kUtf8));
    EXPECT_EQ(resets, 1);
    // No old row number may name a game of the new list.
    EXPECT_EQ(box.listIndex(), -1);
    EXPECT_TRUE(list()->isVisible()) << "the list never really hides";
    ASSERT_EQ(list()->model()->rowCount(), 2);
    EXPECT_EQ(list()->model()->index(1, 0).data().toString().toStdString(), "New two");
    // Long names scroll across the list's scroll width.
    EXPECT_EQ(list()->visualRect(list()->model()->index(0, 0)).width(), 220);

    box.replaceItems(std::make_unique<NumberedNames>(5'000));
    EXPECT_EQ(resets, 2);
    ASSERT_EQ(list()->model()->rowCount(), 5'000);
    EXPECT_EQ(list()->model()->index(4'999, 0).data().toString().toStdString(), "Row 4999");
    EXPECT_EQ(list()->model()->index(7, 0).data().toString().toStdString(), "Row 7");
    // A click selects once the last row has its place.
    const QModelIndex last = list()->model()->index(4'999, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->visualRect(last).isValid(); }));
    clickRow(3);
    EXPECT_EQ(box.listIndex(), 3);

    box.replaceItems(nullptr);  // none given: an empty list
    EXPECT_EQ(resets, 3);
    EXPECT_EQ(list()->model()->rowCount(), 0);
    EXPECT_EQ(box.listIndex(), -1);
}

// A selection's handler may reload the list (the catalogue changed behind its
// back): the view must survive a model reset in the middle of a click or a key.
TEST_F(MainWindow, AReloadWhileTheSelectionChangesIsSafe) {
    frmQVT& w = startMain();
    QListView* view = list();
    int reloads = 0;
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, [&] {
        ++reloads;
        w.core().RefreshNums();
    });
    for (int row : {0, 2, 1}) {
        clickRow(row);
        QTest::keyClick(view, Qt::Key_Down);
        EXPECT_EQ(view->model()->rowCount(), 3);
        // Each reload keeps the game selected.
        EXPECT_EQ(w.List1().listIndex(), std::min(row + 1, 2));
        EXPECT_EQ(caption("Label4"),
                  view->model()->index(std::min(row + 1, 2), 0).data().toString().toStdString());
    }
    EXPECT_GE(reloads, 3);
}

TEST_F(MainWindow, OddCataloguesGiveAListAndNothingWorse) {
    std::string garbage;
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) % 256);
    const struct {
        const char* what;
        std::string bytes;
        int rows;
    } cases[] = {
        {"binary garbage", garbage, -1},
        {"one 10 MB line", "\"" + std::string(10 << 20, 'x') + "\",\"m\",\"r\",\"g\"", 1},
        {"a short last record", "\"a\",\"m\",\"r\",\"g\"\r\n\"b\",\"m\"", 2},
    };
    for (const auto& c : cases) {
        writeCsv(c.bytes);
        frmQVT& w = startMain();
        const int rows = list()->model()->rowCount();
        if (c.rows >= 0) {
            EXPECT_EQ(rows, c.rows) << c.what;
        }
        if (rows > 0) {
            clickRow(rows - 1);
            EXPECT_EQ(w.List1().listIndex(), rows - 1) << c.what;
            // A name of megabytes is shown cut, so painting it stays quick.
            EXPECT_LE(child<QLabel>(&w, "Label4")->text().size(), 2048) << c.what;
            EXPECT_LE(list()->model()->index(rows - 1, 0).data().toString().size(), 2048);
        }
        EXPECT_TRUE(services.messages.shown.empty()) << c.what;
        main.reset();
    }
}

// A name that holds line ends (a last line with an open quote, saved with a
// line end) or other control characters is shown on one line, a line end and
// every other control character as a blank; and every row keeps the height of
// one line, whichever name the list measures.
TEST_F(MainWindow, EveryRowIsOneLineWhateverANameHolds) {
    const std::string first = "\"Alpha\",\"m\",\"a\",\"g\"\r\n\"Beta\",\"m\",\"b\",\"g\"\r\n";
    writeCsv(first + "\"Gamma\",\"m\",\"c\",\"g\"\r\n");
    startMain();
    const int lineHeight = list()->visualRect(list()->model()->index(0, 0)).height();
    ASSERT_GT(lineHeight, 0);
    main.reset();

    std::string crlf;
    for (int i = 0; i < 10; ++i) crlf += "\r\n";
    const struct {
        const char* what;
        std::string last;  // the last record's bytes
        std::string shown;
    } cases[] = {
        {"ten CR LF after an open quote", "\"Gamma" + crlf, "Gamma" + std::string(10, ' ')},
        {"ten LF after an open quote", "\"Gamma" + std::string(10, '\n'),
         "Gamma" + std::string(10, ' ')},
        {"CR, LF and CR LF inside quotes", "\"Ga\rm\nm\r\na\",\"m\",\"c\",\"g\"\r\n", "Ga m m a"},
        {"a tab, ESC, DEL and other C0 controls",
         "\"G\ta\x01m\x1B"
         "m\x7F"
         "a\x1F\",\"m\",\"c\",\"g\"\r\n",
         "G a m m a "},
        // A UTF-8 catalogue: a C1 control (NEL), and the line and paragraph
        // separators, which a text layout breaks at.
        {"NEL and the Unicode separators",
         "\"G\xEF\xBD\x81\xE2\x80\xA8m\xE2\x80\xA9m\xC2\x85"
         "a\",\"m\",\"c\",\"g\"\r\n",
         "G\xEF\xBD\x81 m m a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeCsv(first + c.last);
        startMain();
        QListView* view = list();
        ASSERT_EQ(view->model()->rowCount(), 3);
        for (const int row : {0, 2}) {
            EXPECT_EQ(view->visualRect(view->model()->index(row, 0)).height(), lineHeight) << row;
        }
        EXPECT_EQ(view->model()->index(2, 0).data().toString().toStdString(), c.shown);
        main.reset();
    }
}

TEST_F(MainWindow, TabOrderFollowsTheScreen) {
    frmQVT& w = startMain();
    std::vector<std::string> order;
    QWidget* first = child<QWidget>(&w, "List1");
    QWidget* at = first;
    do {
        if (at->focusPolicy() & Qt::TabFocus && at->isVisibleTo(&w))
            order.push_back(at->objectName().toStdString());
        at = at->nextInFocusChain();
    } while (at != first);
    EXPECT_EQ(order, (std::vector<std::string>{"List1", "Command2", "Command1"}));
}

TEST_F(MainWindow, FirstStartWithoutSettingsOpensTheSettingsWindow) {
    std::filesystem::remove(dir.file("QVT.ini"));
    frmQVT& w = startMain();
    EXPECT_EQ(w.INIExist, 1);
    ASSERT_GE(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].prompt,
              "オプションが設定されていません。今から設定してください。");
    EXPECT_EQ(services.messages.shown[0].buttons, platform::kMsgOk);
    EXPECT_EQ(services.messages.shown[0].title, "");
    QWidget* set = guitest::topLevel("frmSet");
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->isVisible());
    EXPECT_FALSE(w.isVisible());
    // The list is filled all the same.
    EXPECT_EQ(list()->model()->rowCount(), 3);
}

// A directory named in code page 932, as unzip makes it of an archive packed
// on Windows: its name is not UTF-8, and its two files must still be found,
// read and written.
class OddDirectory : public guitest::WindowTest {};

TEST_F(OddDirectory, ANameThatIsNotUtf8StillHoldsTheLaunchersFiles) {
    const std::string odd = dir.file("\x83\x51\x81\x5B\x83\x80 games");  // ゲーム
    ASSERT_TRUE(std::filesystem::create_directory(odd));
    std::filesystem::current_path(odd);
    const std::string ini = odd + "/QVT.ini";
    const std::string csv = odd + "/QVT.CSV";

    // The first start: asked once, and the save is written there.
    frmQVT* w = &startMain();
    EXPECT_EQ(w->Dir1Path(), odd);
    ASSERT_EQ(services.messages.shown.size(), 1u);
    services.messages.answers = {platform::kAnswerYes};
    click(guitest::topLevel("frmSet"), "Command1");
    EXPECT_EQ(services.messages.shown.back().prompt, "      書き込みました。");
    EXPECT_TRUE(testsupport::exists(ini));

    // The next start sees the settings and the catalogue.
    testsupport::writeFile(ini, "[Tarvix]\r\nRomDirectry=roms/\r\n");
    testsupport::writeFile(csv, "\"Game One\",\"maker\",\"game1\",\"genre\"\r\n");
    main.reset();
    services.messages.shown.clear();
    w = &startMain();
    EXPECT_EQ(w->INIExist, 0);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(services.messages.shown.empty());
    auto* view = child<QListView>(w, "List1");
    ASSERT_EQ(view->model()->rowCount(), 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(0, 0)).center());
    EXPECT_EQ(child<QLabel>(w, "Label4")->text().toStdString(), "Game One");
    EXPECT_EQ(w->core().TarvixCommand().args.at(0), "roms/game1");

    // A game added goes into this directory's catalogue.
    click(w, "Command2");
    QWidget* add = guitest::topLevel("frmWriteCsv");
    ASSERT_NE(add, nullptr);
    for (const char* box : {"Text1", "Text2", "Text3", "Text4"})
        guitest::typeInto(child<QLineEdit>(add, box), "two");
    click(add, "Command1");
    EXPECT_TRUE(services.messages.shown.empty());
    EXPECT_EQ(testsupport::readFile(csv),
              "\"Game One\",\"maker\",\"game1\",\"genre\"\r\n\"two\",\"two\",\"two\",\"two\"\r\n");
    EXPECT_EQ(view->model()->rowCount(), 2);
}

}  // namespace
