// The catalogue kept from the windows: the selected game edited and deleted,
// the ROM folder added from the menu and offered at the first start, and the
// settings' directories checked before they are written.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/LastGame.h"
#include "formats/ProfileFile.h"
#include "platform/UserDirs.h"
#include "tests/support/CatalogueFiles.h"
#include "tests/support/GuiSupport.h"
#include "text/Cp932.h"

using guitest::child;
using guitest::click;

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The records in file order: name, maker, ROM name, genre. The text is UTF-8 here; SetUp writes it
// as CP932 and catalogue() decodes it again, so a test can compare what is on disk with plain
// literals. The names are not in sorted order, so a list that sorted them would fail.
const std::string kGames =
    "\"Zeta\",\"Z社\",\"zeta\",\"パズル\"\r\n"
    "\"Alpha\",\"A社\",\"alpha\",\"RPG\"\r\n"
    "\"Beta\",\"B社\",\"beta\",\"STG\"\r\n";

// Each test starts with a ROM folder, a settings file naming it and a three-game catalogue, but no
// window: files can still be changed before startMain(). The helpers that go through `main` need
// that call first.
class CatalogueFromWindows : public guitest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        fs::create_directory(dir.file("roms"));
        writeIni("[Tarvix]\r\nRomDirectry=" + dir.file("roms") + "/\r\n");
        writeCsv(testsupport::cp932(kGames));
    }
    QListView* list() { return child<QListView>(main.get(), "List1"); }
    // Read from the model, not from the view, so rows scrolled out of sight count too.
    Names listed() {
        Names names;
        for (int row = 0; row < list()->model()->rowCount(); ++row) {
            names.push_back(list()->model()->index(row, 0).data().toString().toStdString());
        }
        return names;
    }
    std::string shownName() { return child<QLabel>(main.get(), "Label4")->text().toStdString(); }
    // What is on disk, not what the window holds. It shows that an action reached the file, or
    // that a refused one did not.
    std::string catalogue() {
        return text::cp932::decode(testsupport::readFile(dir.file("QVT.CSV")));
    }
    // A missing action fails the test and leaves this helper before the null pointer is used; the
    // ASSERT does not end the calling test.
    void trigger(const char* action) {
        QAction* a = main->findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }
    // Sets the current row directly, without mouse or focus. A test that then sends keys calls
    // focusList() as well.
    void selectRow(int row) { list()->setCurrentIndex(list()->model()->index(row, 0)); }
    // The list focused in the active window, as a user's keys reach it.
    void focusList() {
        // The window comes first: a widget gets the keyboard focus only in the active window,
        // otherwise setFocus() just marks it for later.
        QApplication::setActiveWindow(main.get());
        list()->setFocus();
    }
    // The lookup is given the process's current directory, so it finds the launcher's entry only
    // while the test stays in the directory the launcher ran in.
    std::optional<formats::LastGame> remembered() {
        return formats::readLastGame(stateHome.file("tarvixlauncher"), platform::currentDirBytes());
    }
    // Empty when nothing was shown, so it can be streamed into a failure text or searched without
    // a check first.
    std::string lastPrompt() {
        return services.messages.shown.empty() ? "" : services.messages.shown.back().prompt;
    }
    void zips(const Names& names) {
        for (const std::string& n : names) testsupport::writeFile(dir.file("roms/" + n), "PK");
    }
    // A first start with 30 archives in roms/: the settings saved with
    // `romDir`, and each question answered Yes.
    void firstStart(const std::string& romDir) {
        // SetUp wrote both files; without them the launcher starts as it does for a new user and
        // opens the settings window by itself.
        fs::remove(dir.file("QVT.ini"));
        fs::remove(dir.file("QVT.CSV"));
        Names archives;
        // Counting from 100 keeps every number at three digits, so name order is number order and
        // row n holds game(100+n): row 4 is game104, row 10 is game110.
        for (int i = 0; i < 30; ++i) archives.push_back("game" + std::to_string(100 + i) + ".zip");
        zips(archives);
        // One answer for each message, in order: the notice at the start, Yes to saving, the
        // notice that it was written, Yes to adding the games, the report of how many were added.
        // A further question in between, such as the one about missing directories, would shift
        // the rest.
        services.messages.answers = {platform::kAnswerOk, platform::kAnswerYes, platform::kAnswerOk,
                                     platform::kAnswerYes, platform::kAnswerOk};
        startMain();
        QWidget* set = guitest::topLevel("frmSet");
        ASSERT_NE(set, nullptr);
        child<QLineEdit>(set, "Text2")->setText(QString::fromStdString(romDir));
        click(set, "Command1");
        // A closed window is destroyed only when its pending delete runs. Doing that here keeps a
        // later search for "frmSet" from finding the old one.
        guitest::processDeletes();
    }
};

TEST_F(CatalogueFromWindows, TheEditWindowIsFilledFromTheSelectedGameAndKeepsItSelected) {
    startMain();
    selectRow(1);
    // F2 in the list opens it, as the menu item does.
    focusList();
    QTest::keyClick(list(), Qt::Key_F2);
    QWidget* w = guitest::topLevel("frmEditCsv");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    // The main window is hidden while the edit window is open and must be back once the edit is
    // written, which is checked below.
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(w->windowTitle().toStdString(), "ゲーム情報の編集");
    EXPECT_EQ(child<QPushButton>(w, "Command1")->text().toStdString(), "書き込み！！");
    EXPECT_EQ(w->focusWidget(), child<QWidget>(w, "Text1"));
    const char* boxes[] = {"Text1", "Text2", "Text3", "Text4"};
    const Names filled = {"Alpha", "A社", "RPG", "alpha"};  // on screen: name, maker, genre, ROM
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(child<QLineEdit>(w, boxes[i])->text().toStdString(), filled[i]) << boxes[i];
    }

    const Names typed = {"アルファ改", "新社", "ACT", "alpha2"};
    for (int i = 0; i < 4; ++i) {
        auto* edit = child<QLineEdit>(w, boxes[i]);
        edit->clear();
        guitest::typeInto(edit, typed[i]);
    }
    click(w, "Command1");
    // A successful edit closes the window without a word, unlike the settings, which report that
    // they were written.
    EXPECT_TRUE(services.messages.shown.empty()) << lastPrompt();
    guitest::processDeletes();
    EXPECT_EQ(guitest::topLevel("frmEditCsv"), nullptr);
    EXPECT_TRUE(main->isVisible());
    // The boxes and the file differ in order: ACT from the third box lands in the fourth field,
    // and alpha2 from the fourth box in the third. The records around it stay as they were.
    EXPECT_EQ(catalogue(),
              "\"Zeta\",\"Z社\",\"zeta\",\"パズル\"\r\n"
              "\"アルファ改\",\"新社\",\"alpha2\",\"ACT\"\r\n"
              "\"Beta\",\"B社\",\"beta\",\"STG\"\r\n");
    EXPECT_EQ(listed(), (Names{"Zeta", "アルファ改", "Beta"}));
    // The same row, under its new ROM name; the remembered game follows.
    EXPECT_EQ(main->List1().listIndex(), 1);
    EXPECT_EQ(shownName(), "アルファ改");
    EXPECT_EQ(main->core().GameFile, "alpha2");
    EXPECT_EQ(remembered(), (formats::LastGame{"alpha2", "アルファ改", 1}));
}

TEST_F(CatalogueFromWindows, AnEditRefusesWhatAnAddRefuses) {
    startMain();
    selectRow(0);
    trigger("mnEdit");
    QWidget* w = guitest::topLevel("frmEditCsv");
    ASSERT_NE(w, nullptr);
    const std::string before = catalogue();
    struct Case {
        const char* box;
        const char* text;
        const char* told;
    };
    // Each case spoils a single box of a valid entry, and the old text is put back at the end of
    // the loop, so a refusal can come only from that box. `told` is a part of the message, not the
    // whole of it.
    const Case cases[] = {
        {"Text2", "", "書き込んでいない場所があります。"},
        {"Text4", "..", "使えません"},
        {"Text4", "a/b", "使えません"},
        {"Text1", "Say \"hi\"", "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Two neighbouring cases expect the same words. Without the clear, the second could pass
        // on the message left by the first.
        services.messages.shown.clear();
        auto* edit = child<QLineEdit>(w, c.box);
        const QString was = edit->text();
        edit->setText(QString::fromUtf8(c.text));
        click(w, "Command1");
        EXPECT_NE(lastPrompt().find(c.told), std::string::npos) << lastPrompt();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(catalogue(), before);
        edit->setText(was);
    }
}

TEST_F(CatalogueFromWindows, DeleteAsksNamingTheGameAndSelectsTheNextRow) {
    startMain();
    selectRow(1);
    focusList();
    services.messages.answers = {platform::kAnswerNo};
    QTest::keyClick(list(), Qt::Key_Delete);
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_NE(services.messages.shown[0].prompt.find("「Alpha」"), std::string::npos);
    EXPECT_EQ(services.messages.shown[0].buttons, platform::kMsgYesNoStop);
    EXPECT_EQ(services.messages.shown[0].title, "ゲームの削除");
    EXPECT_EQ(listed(), (Names{"Zeta", "Alpha", "Beta"})) << "No deletes nothing";

    services.messages.answers = {platform::kAnswerYes};
    QTest::keyClick(list(), Qt::Key_Delete);
    // The count runs on from the refused attempt: one question for each key press, and no report
    // after the deletion.
    EXPECT_EQ(services.messages.shown.size(), 2u) << lastPrompt();
    EXPECT_EQ(catalogue(),
              "\"Zeta\",\"Z社\",\"zeta\",\"パズル\"\r\n"
              "\"Beta\",\"B社\",\"beta\",\"STG\"\r\n");
    EXPECT_EQ(listed(), (Names{"Zeta", "Beta"}));
    // Beta moved up from row 2 into the deleted row, so the index stays 1 while the game changes.
    EXPECT_EQ(main->List1().listIndex(), 1);
    EXPECT_EQ(shownName(), "Beta");
    EXPECT_EQ(remembered(), (formats::LastGame{"beta", "Beta", 1}));
    // The focus is back in the list, so the next key press acts on the newly selected game.
    EXPECT_EQ(QApplication::focusWidget(), list());

    // After the last row, the new last row.
    services.messages.answers = {platform::kAnswerYes};
    // Row 1 was the last one, so no row moves up into its place and the selection falls back to
    // row 0.
    trigger("mnDelete");
    EXPECT_EQ(listed(), Names{"Zeta"});
    EXPECT_EQ(main->List1().listIndex(), 0);
    EXPECT_EQ(shownName(), "Zeta");
}

TEST_F(CatalogueFromWindows, WithNothingSelectedEditAndDeleteSayWhatTheLaunchSays) {
    startMain();
    // No game is remembered from an earlier start, so the window opens with no row selected. The
    // main window must stay visible, since an edit window would have hidden it.
    for (const char* action : {"mnEdit", "mnDelete"}) {
        SCOPED_TRACE(action);
        services.messages.shown.clear();
        trigger(action);
        ASSERT_EQ(services.messages.shown.size(), 1u);
        EXPECT_EQ(lastPrompt(), "ゲームが選択されてません。");
        EXPECT_TRUE(main->isVisible());
    }
    EXPECT_EQ(catalogue(), kGames);
}

TEST_F(CatalogueFromWindows, TheRomFolderItemAddsWhatIsMissingAndSelectsTheFirst) {
    // One archive for each outcome: beta is in the catalogue already, delta and Gamma are new (the
    // suffix in capitals counts too), and "..zip" without its suffix leaves ".", which is refused
    // as a ROM name.
    zips({"beta.zip", "delta.zip", "Gamma.ZIP", "..zip"});
    startMain();
    trigger("mnAddRoms");
    ASSERT_EQ(services.messages.shown.size(), 1u);
    const fakes::FakeMsgBox::Shown& told = services.messages.shown[0];
    EXPECT_EQ(told.title, "ﾛﾑﾌｫﾙﾀﾞから追加");
    EXPECT_EQ(told.buttons, platform::kMsgOk);
    EXPECT_EQ(told.prompt,
              "2 個のゲームを追加しました。\n"
              "1 個はリストにあります。\n"
              "1 個は追加できませんでした:\n"
              "..zip: ファイル名「.」にフォルダの区切り「/」や「..」は使えません。");
    // New games go after the existing ones, in byte order among themselves: the capital G sorts
    // before the small d. The first of them, at row 3, becomes the selected one.
    EXPECT_EQ(listed(), (Names{"Zeta", "Alpha", "Beta", "Gamma", "delta"}));
    EXPECT_EQ(main->List1().listIndex(), 3);
    EXPECT_EQ(shownName(), "Gamma");

    // A failure in the window's words.
    writeIni("[Tarvix]\r\nRomDirectry=\r\n");
    services.messages.shown.clear();
    trigger("mnAddRoms");
    EXPECT_EQ(lastPrompt(), "ロムディレクトリが設定されていません。ｵﾌﾟｼｮﾝ設定で設定してください。");
}

// From the menu only: a first start, the settings saved, the question
// answered Yes, and every archive listed.
TEST_F(CatalogueFromWindows, TheFirstStartOffersTheRomFolderOnce) {
    firstStart(dir.file("roms") + "/");
    ASSERT_TRUE(main->isVisible());
    ASSERT_EQ(services.messages.shown.size(), 5u) << lastPrompt();
    EXPECT_EQ(services.messages.shown[3].prompt,
              "ロムフォルダに、リストにないゲームが 30 個あります。リストに追加しますか？");
    EXPECT_EQ(services.messages.shown[3].buttons, platform::kMsgYesNoQuestion);
    EXPECT_EQ(services.messages.shown[4].prompt, "30 個のゲームを追加しました。");
    EXPECT_EQ(listed().size(), 30u);
    EXPECT_EQ(main->List1().listIndex(), 0);
    EXPECT_EQ(shownName(), "game100");

    // Asked once: the settings saved again ask nothing more.
    services.messages.shown.clear();
    services.messages.answers = {platform::kAnswerYes};
    trigger("mnSet");
    QWidget* set = guitest::topLevel("frmSet");
    ASSERT_NE(set, nullptr);
    click(set, "Command1");
    guitest::processDeletes();
    // The question before saving and the notice that it was written. A third message would mean
    // that the ROM folder was offered again.
    EXPECT_EQ(services.messages.shown.size(), 2u) << lastPrompt();
}

TEST_F(CatalogueFromWindows, MissingDirectoriesAreNamedBeforeTheSettingsAreWritten) {
    startMain();
    trigger("mnSet");
    QWidget* set = guitest::topLevel("frmSet");
    ASSERT_NE(set, nullptr);
    const std::string iniBefore = testsupport::readFile(dir.file("QVT.ini"));
    child<QLineEdit>(set, "Text1")->setText(QStringLiteral("/no/such/tarvix/"));
    child<QLineEdit>(set, "Text2")->setText(QStringLiteral("roms/"));  // relative, and there
    child<QLineEdit>(set, "Text3")->setText(QStringLiteral("pictures/"));

    // Yes to saving, then No to the question about the missing directories.
    services.messages.answers = {platform::kAnswerYes, platform::kAnswerNo};
    click(set, "Command1");
    ASSERT_EQ(services.messages.shown.size(), 2u);
    // Only the directories that are missing are named, each with its caption and the text as
    // typed. "roms/" is left out because a relative path is looked up from the launcher directory,
    // where SetUp made that folder.
    EXPECT_EQ(services.messages.shown[1].prompt,
              "次のフォルダがありません。\n"
              "Tarvixディレクトリ: /no/such/tarvix/\n"
              "画像ディレクトリ: pictures/\n"
              "このまま設定ファイルに書き込みますか？");
    EXPECT_EQ(services.messages.shown[1].buttons, platform::kMsgYesNoStop);
    EXPECT_EQ(services.messages.shown[1].title, "設定ファイル更新");
    EXPECT_TRUE(set->isVisible()) << "No returns to the window";
    EXPECT_EQ(child<QLineEdit>(set, "Text3")->text().toStdString(), "pictures/");
    EXPECT_EQ(testsupport::readFile(dir.file("QVT.ini")), iniBefore);

    services.messages.shown.clear();
    services.messages.answers = {platform::kAnswerYes, platform::kAnswerYes};
    click(set, "Command1");
    // The same two questions and, now that both are answered Yes, the notice that the file was
    // written. The missing directory is stored just as it was typed.
    ASSERT_EQ(services.messages.shown.size(), 3u);
    EXPECT_EQ(services.messages.shown[2].prompt, "      書き込みました。");
    EXPECT_EQ(formats::readProfileString("Tarvix", "BMPDirectry", dir.file("QVT.ini")),
              "pictures/");
}

// A fresh catalogue from the menus alone: the first start, 30 archives added
// at the question, one game edited and one deleted; the file differs only in
// those two records, and the launcher started again shows the edit.
TEST_F(CatalogueFromWindows, AFreshCatalogueIsFilledEditedAndPrunedFromTheMenusAlone) {
    firstStart("roms/");
    ASSERT_EQ(listed().size(), 30u);
    // Raw bytes, not decoded text, so the comparison at the end also covers the encoding and the
    // line ends of the records nobody touched.
    const std::string filled = testsupport::readFile(dir.file("QVT.CSV"));

    selectRow(4);
    trigger("mnEdit");
    QWidget* w = guitest::topLevel("frmEditCsv");
    ASSERT_NE(w, nullptr);
    child<QLineEdit>(w, "Text1")->setText(QStringLiteral("天空の城"));
    child<QLineEdit>(w, "Text2")->setText(QStringLiteral("ﾃｽﾄ社"));
    click(w, "Command1");
    guitest::processDeletes();
    selectRow(10);
    services.messages.answers = {platform::kAnswerYes};
    trigger("mnDelete");
    ASSERT_EQ(listed().size(), 29u);

    std::string want = filled;
    // An added archive gives its name without the suffix as both game name and ROM name, and 不明 as
    // maker and genre. If such a record were not in the file, find() would return npos and
    // replace() or erase() would throw, which fails the test.
    const std::string edited = testsupport::cp932("\"game104\",\"不明\",\"game104\",\"不明\"\r\n");
    const std::string deleted = testsupport::cp932("\"game110\",\"不明\",\"game110\",\"不明\"\r\n");
    want.replace(want.find(edited), edited.size(),
                 testsupport::cp932("\"天空の城\",\"ﾃｽﾄ社\",\"game104\",\"不明\"\r\n"));
    want.erase(want.find(deleted), deleted.size());
    EXPECT_EQ(testsupport::readFile(dir.file("QVT.CSV")), want);

    // Started again: the edited game is the one remembered, selected and shown.
    main.reset();
    // The first window and its pending deletes are gone before the second start, so what is listed
    // next was read from the files.
    guitest::processDeletes();
    startMain();
    EXPECT_EQ(listed().size(), 29u);
    EXPECT_EQ(listed()[4], "天空の城");
    // The game below the deleted one took its row and was shown last.
    EXPECT_EQ(main->List1().listIndex(), 10);
    EXPECT_EQ(listed()[10], "game111");
    selectRow(4);
    EXPECT_EQ(child<QLabel>(main.get(), "Label5")->text().toStdString(), "ﾃｽﾄ社");
}

}  // namespace

namespace {

// A name typed over two lines in another editor: the window and the edit form
// show it on one line, as the list does, and a change of the maker is written.
TEST_F(CatalogueFromWindows, AFieldOverTwoLinesIsEditedOnOne) {
    // The line break is inside the quotes, so it belongs to the name and does not end the record:
    // the file holds two games on three lines.
    writeCsv("\"Two\r\nlines\",\"m\",\"two\",\"g\"\r\n\"Beta\",\"B\",\"beta\",\"STG\"\r\n");
    startMain();
    selectRow(0);
    // Shown on one line beside its caption, not over the maker's below it.
    EXPECT_EQ(shownName(), "Two lines");
    trigger("mnEdit");
    QWidget* w = guitest::topLevel("frmEditCsv");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(child<QLineEdit>(w, "Text1")->text().toStdString(), "Two lines");
    child<QLineEdit>(w, "Text2")->setText(QStringLiteral("New maker"));
    click(w, "Command1");
    EXPECT_TRUE(services.messages.shown.empty()) << lastPrompt();
    // Saving writes the name as the box showed it. The line break is now a space in the file as
    // well, though only the maker was changed, and the second record is untouched.
    EXPECT_EQ(catalogue(),
              "\"Two lines\",\"New maker\",\"two\",\"g\"\r\n"
              "\"Beta\",\"B\",\"beta\",\"STG\"\r\n");
}

}  // namespace
