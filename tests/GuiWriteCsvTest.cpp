/*
 * Tests adding a game to QVT.CSV through the entry window, from the four text boxes to the bytes
 * on disk and the refreshed list. Most tests start the main window on a catalogue of one record,
 * press its button to reach the entry window and then look at file, messages and main window
 * together. The keyboard test carries on until a fake emulator records its arguments, and the last
 * test runs the entry window alone to observe its signals. Texts are given in screen order, which
 * differs from the field order in the file.
 */
#include <stdlib.h>

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/FakeTarvixRecord.h"
#include "tests/support/GuiSupport.h"
#include "ui/frmWriteCsv.h"

using guitest::child;
using guitest::click;

namespace {

// The catalogue before each test. Expected files are written as this plus the new record, which
// also shows that the existing bytes are left alone.
const std::string kOld = "\"Old\",\"m\",\"old\",\"g\"\r\n";

class WriteCsvWindow : public guitest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // With a settings file present, startMain() does not bring up the settings window by
        // itself, and the main window's button can be used at once.
        writeIni("[Tarvix]\r\n");
        writeCsv(kOld);
    }
    QWidget* open() {
        startMain();
        click(main.get(), "Command2");
        QWidget* w = guitest::topLevel("frmWriteCsv");
        EXPECT_NE(w, nullptr);
        EXPECT_TRUE(w && w->isVisible());
        EXPECT_FALSE(main->isVisible());
        return w;
    }
    // Takes exactly four texts in screen order: name, maker, genre, ROM name. Each box is cleared
    // first, so a test can fill the same window again after a refusal.
    void fill(QWidget* w, const std::vector<std::string>& texts) {
        const char* boxes[] = {"Text1", "Text2", "Text3", "Text4"};
        for (size_t i = 0; i < 4; ++i) {
            auto* edit = child<QLineEdit>(w, boxes[i]);
            edit->clear();
            guitest::typeInto(edit, texts[i]);
        }
    }
    QListView* list() { return main->findChild<QListView*>("List1"); }
    std::string row(int n) { return list()->model()->index(n, 0).data().toString().toStdString(); }
};

TEST_F(WriteCsvWindow, LayoutAndCaptions) {
    QWidget* w = open();
    EXPECT_EQ(w->windowTitle().toStdString(), "CSVファイルへのロム情報追加");
    EXPECT_EQ(w->size(), QSize(347, 215));
    EXPECT_EQ(child<QWidget>(w, "Text3")->geometry(), QRect(88, 96, 241, 21));
    EXPECT_EQ(child<QWidget>(w, "Command1")->geometry(), QRect(232, 176, 97, 25));
    EXPECT_EQ(child<QPushButton>(w, "Command1")->text().toStdString(), "書き込み！！");
    // Tab order: name, maker, genre, ROM name, the button.
    std::vector<std::string> order;
    QWidget* at = child<QWidget>(w, "Text1");
    // The focus chain is a ring that also holds widgets Tab does not stop at, so those are passed
    // over before a name is noted. Five rounds are enough for the four boxes and the button.
    for (int i = 0; i < 5; ++i, at = at->nextInFocusChain()) {
        while (!(at->focusPolicy() & Qt::TabFocus)) at = at->nextInFocusChain();
        order.push_back(at->objectName().toStdString());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Text1", "Text2", "Text3", "Text4", "Command1"}));
}

TEST_F(WriteCsvWindow, WritesTheRecordInFileOrderAndRefreshesTheList) {
    QWidget* w = open();
    // On screen: name, maker, genre, ROM name. In the file: name, maker, ROM, genre.
    fill(w, {"新しい, ゲーム", "ﾒｰｶｰ", "RPG", "new rom"});
    click(w, "Command1");
    EXPECT_TRUE(services.messages.shown.empty());
    // The comma in the name stays inside the quotes and does not split the field, and the
    // half-width katakana of the maker take one byte each in code page 932. Reading the row back
    // below gives the name unchanged.
    EXPECT_EQ(testsupport::readFile(dir.file("QVT.CSV")),
              kOld +
                  "\"\x90\x56\x82\xB5\x82\xA2, \x83\x51\x81\x5B\x83\x80\",\"\xD2\xB0\xB6\xB0\","
                  "\"new rom\",\"RPG\"\r\n");
    guitest::processDeletes();
    EXPECT_EQ(guitest::topLevel("frmWriteCsv"), nullptr);
    EXPECT_TRUE(main->isVisible());
    ASSERT_EQ(list()->model()->rowCount(), 2);
    EXPECT_EQ(row(1), "新しい, ゲーム");
    // The game just added is selected and shown.
    EXPECT_EQ(main->List1().listIndex(), 1);
    EXPECT_EQ(child<QLabel>(main.get(), "Label4")->text().toStdString(), "新しい, ゲーム");
    // The ROM name comes from the fourth box but the third field, so mixing up the two orders
    // would show "RPG" here.
    EXPECT_EQ(main->core().GameFile, "new rom");
}

// The keyboard alone: open the window, type the four boxes, write, select the
// new game and start it. A ROM name with blanks and a leading "-" stays one
// argument.
TEST_F(WriteCsvWindow, AnAddedGameIsSelectedAndStartedWithTheKeyboard) {
    const std::string romDir = dir.file("roms") + "/";
    std::filesystem::create_directories(romDir);
    testsupport::writeFile(romDir + "-my game.zip", "PK");
    testsupport::installFakeTarvix(dir.path());
    // Replaces the settings from SetUp() before the main window starts. Joy=On is what later puts
    // "-j" on the command line.
    writeIni("[Tarvix]\r\nRomDirectry=" + romDir + "\r\nTarvixDirectry=" + dir.path() +
             "\r\nJoy=On\r\n");
    const std::string record = dir.file("record");
    // Set before the launch, because the emulator receives its environment when it is started.
    ASSERT_EQ(setenv(testsupport::kFakeRecordVariable, record.c_str(), 1), 0);

    startMain();
    // QApplication::focusWidget() finds a widget only in the active window, so the test activates
    // each window itself after a switch.
    QApplication::setActiveWindow(main.get());
    auto* command2 = child<QPushButton>(main.get(), "Command2");
    command2->setFocus();
    QTest::keyClick(command2, Qt::Key_Space);
    QWidget* w = guitest::topLevel("frmWriteCsv");
    ASSERT_NE(w, nullptr);
    QApplication::setActiveWindow(w);
    QWidget* at = child<QWidget>(w, "Text1");
    at->setFocus();
    // Every text is followed by Tab, so the keys reach the next box only if the tab order is
    // right; the fourth Tab has to land on the button, which the assertion after the loop checks.
    for (const char* text : {"Typed Game", "Maker", "ACT", "-my game"}) {
        QTest::keyClicks(QApplication::focusWidget(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget()->objectName().toStdString(), "Command1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    guitest::processDeletes();
    ASSERT_EQ(guitest::topLevel("frmWriteCsv"), nullptr);
    ASSERT_TRUE(main->isVisible());

    QApplication::setActiveWindow(main.get());
    list()->setFocus();
    // End goes to the last row, where the appended record is: row 1, after the old one.
    QTest::keyClick(list(), Qt::Key_End);
    ASSERT_EQ(main->List1().listIndex(), 1);
    EXPECT_EQ(child<QLabel>(main.get(), "Label4")->text().toStdString(), "Typed Game");
    QTest::keyClick(list(), Qt::Key_Return);
    const auto got = testsupport::waitForFakeRecord(record);
    ASSERT_TRUE(got.has_value()) << "the emulator did not run";
    // The blank and the leading "-" survive because the full path is passed as a single argument,
    // which starts with the directory and not with the dash.
    EXPECT_EQ(got->argv, (std::vector<std::string>{"Tarvix.exe", romDir + "-my game.zip", "-j"}));
    EXPECT_TRUE(services.messages.shown.empty());
}

TEST_F(WriteCsvWindow, AnEmptyBoxOrARefusedFieldKeepsTheWindowOpen) {
    QWidget* w = open();
    // Only the maker is empty; one blank box is enough to refuse the record.
    const std::vector<std::string> typed = {"Name", "", "ACT", "rom"};
    fill(w, typed);
    click(w, "Command1");
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].prompt, "書き込んでいない場所があります。");
    EXPECT_EQ(services.messages.shown[0].buttons, platform::kMsgOk);
    EXPECT_EQ(services.messages.shown[0].title, "書き込みエラー");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(child<QLineEdit>(w, "Text1")->text().toStdString(), "Name");

    // Fields the catalogue cannot hold: the core's message, nothing written.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"Say \"hi\"", "m", "g", "r"},
          std::vector<std::string>{"Name", "Mäker", "g", "r"}}) {
        // Cleared in each round so that the count of one covers this click alone.
        services.messages.shown.clear();
        fill(w, bad);
        click(w, "Command1");
        ASSERT_EQ(services.messages.shown.size(), 1u);
        // The message has to name the offending character: the quote in the first record, the "ä"
        // that code page 932 lacks in the second.
        EXPECT_NE(services.messages.shown[0].prompt.find(bad[0] == "Name" ? "ä" : "\""),
                  std::string::npos)
            << services.messages.shown[0].prompt;
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(child<QLineEdit>(w, "Text2")->text().toStdString(), bad[1]);
    }
    // Checked after all three refusals, so none of them may have appended even part of a record.
    EXPECT_EQ(testsupport::readFile(dir.file("QVT.CSV")), kOld);

    // The close box: back to the main window, its list unchanged.
    w->close();
    guitest::processDeletes();
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(list()->model()->rowCount(), 1);
}

// By itself, with a fake list for the main window's: it appends, reloads the
// list it was given and tells what happened; an empty box closes nothing.
TEST_F(WriteCsvWindow, SaysWhatHappenedThroughItsSignals) {
    fakes::FakeListBox listBox;
    core::GameList shared(listBox);
    // A local object, so it can still be asked whether it is visible after it has closed. It is
    // declared after the list it uses and is therefore destroyed before it.
    frmWriteCsv w(services.view(), shared, dir.path());
    std::vector<std::string> said;
    QObject::connect(&w, &frmWriteCsv::saved, [&] { said.push_back("saved"); });
    QObject::connect(&w, &frmWriteCsv::closed, [&] { said.push_back("closed"); });
    w.show();
    fill(&w, {"Name", "", "ACT", "rom"});
    click(&w, "Command1");
    EXPECT_TRUE(said.empty());
    EXPECT_TRUE(w.isVisible());
    // A refused record does not reload the list either.
    EXPECT_EQ(listBox.replaces, 0);

    fill(&w, {"Name", "Maker", "ACT", "rom"});
    click(&w, "Command1");
    EXPECT_EQ(said, (std::vector<std::string>{"saved", "closed"}));
    EXPECT_FALSE(w.isVisible());
    // "Old" was never put into the fake list by the test; it appears because a save reloads the
    // whole catalogue from disk instead of adding one row.
    EXPECT_EQ(listBox.items(), (std::vector<std::string>{"Old", "Name"}));
    EXPECT_EQ(testsupport::readFile(dir.file("QVT.CSV")),
              kOld + "\"Name\",\"Maker\",\"rom\",\"ACT\"\r\n");
}

}  // namespace
