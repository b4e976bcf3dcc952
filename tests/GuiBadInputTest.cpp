// Bad input, end to end through the windows and their core objects: each row
// gives its clear result and leaves every file as it was.
//
// Held elsewhere, not repeated here:
//  - catalogues of binary garbage, one 10 MB line, a short last record:
//    MainWindow.OddCataloguesGiveAListAndNothingWorse; 100,000 records:
//    QvtCatalogueTest.LastOfHundredThousand; any bytes at all: fuzz/ (catalogue_read)
//  - a broken JPEG preview: MainWindow.ListsTheCatalogueAndShowsTheSelectedGame
//  - ROM names with blanks, quotes, a leading "-", NUL: LaunchTest
//  - settings text of 1,000 characters: SettingsWindow.ALongTextIsSavedWhole; "ä"
//    and an emoji (refused, naming the character) and QVT.ini a directory at
//    save: SettingsWindow.AFailedWriteKeepsTheWindowOpenWithWhatWasTyped
//  - the folder picker on a name with blanks and Japanese:
//    SettingsWindow.BrowseAddsTheSeparatorAndCancelChangesNothing
//  - the close box: SettingsWindow.FirstRunNoKeepsTheWindowOpenAndTheCloseBoxWritesNothing,
//    WriteCsvWindow.AnEmptyBoxOrARefusedFieldKeepsTheWindowOpen
//  - drops (several files, "GAME1.ZIP", no file list, a directory "x.zip", blanks,
//    "#", "%" and Japanese, a name "zip"): DroppedArchiveTest; text or a web
//    address dropped (no file list): UriListTest and GuiDropTest, with the drop
//    on the list; any text as a uri-list: fuzz/ (uri_list)
//  - the screenshot import (a directory as the screenshot, an image directory
//    missing, read-only or on a tmpfs, a picture that exists, Yes and No):
//    ScreenshotImportTest
//  - an "MZ" file too short to be a program, Wine missing: WineStartTest
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/GuiSupport.h"

namespace fs = std::filesystem;
using guitest::child;
using guitest::click;

namespace {

// Every file and directory below `root`, with its mode and contents.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string what = std::to_string(st.st_mode);
        if (S_ISREG(st.st_mode)) what += ":" + testsupport::readFile(e.path().string());
        out[fs::relative(e.path(), root).string()] = what;
    }
    return out;
}

class BadInput : public guitest::WindowTest {
protected:
    // Opens the settings window from the menu, types `texts` into Text1 to
    // Text3 (empty: left as loaded) and saves with Yes.
    void saveSettings(const std::vector<std::string>& texts) {
        if (!main) startMain();
        QWidget* set = guitest::topLevel("frmSet");
        if (!set || !set->isVisible()) {
            main->findChild<QAction*>("mnSet")->trigger();
            set = guitest::topLevel("frmSet");
        }
        ASSERT_NE(set, nullptr);
        const char* boxes[] = {"Text1", "Text2", "Text3"};
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (texts[i].empty()) continue;
            auto* edit = child<QLineEdit>(set, boxes[i]);
            edit->clear();
            guitest::typeInto(edit, texts[i]);
        }
        // Yes, and Yes to the question that names missing directories, if it comes.
        services.messages.answers = {platform::kAnswerYes, platform::kAnswerYes};
        click(set, "Command1");
        services.messages.answers.clear();
        stillOpen = set->isVisible();
    }
    // Opens the add-entry window and writes the four boxes.
    void addEntry(const std::vector<std::string>& texts) {
        if (!main) startMain();
        click(main.get(), "Command2");
        QWidget* w = guitest::topLevel("frmWriteCsv");
        ASSERT_NE(w, nullptr);
        const char* boxes[] = {"Text1", "Text2", "Text3", "Text4"};
        for (std::size_t i = 0; i < 4; ++i) {
            auto* edit = child<QLineEdit>(w, boxes[i]);
            edit->clear();
            guitest::typeInto(edit, texts[i]);
        }
        click(w, "Command1");
        stillOpen = w->isVisible();
    }
    // Selects the list's row `n`.
    void select(int n) {
        if (!main) startMain();
        auto* list = main->findChild<QListView*>("List1");
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->model()->rowCount(), n);
        const QModelIndex index = list->model()->index(n, 0);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }
    void closeAll() {
        for (const char* name : {"frmSet", "frmWriteCsv"}) {
            if (QWidget* w = guitest::topLevel(name)) w->close();
        }
        main.reset();
        guitest::processDeletes();
    }

    bool stillOpen = false;  // the window acted on stayed open
};

const std::string kIni = "[Tarvix]\r\nTarvixDirectry=/nowhere/\r\nRomDirectry=/roms/\r\n";
const std::string kCsv = "\"Old\",\"m\",\"old\",\"g\"\r\n";

TEST_F(BadInput, EachGivesAClearResultAndLeavesTheFilesAsTheyWere) {
    const struct Row {
        const char* what;
        std::function<void()> setup;  // in the launcher directory
        std::function<void()> act;
        const char* message;  // in the last message shown; null: none shown
        bool windowStaysOpen;
    } rows[] = {
        {"add: text that would turn the catalogue into UTF-8", [this] { writeCsv(kCsv); },
         [this] {
             addEntry({"ﾃｩ", "m", "g", "r"});
         },
         "UTF-8", true},
        {"add: a catalogue without a write bit",
         [this] {
             writeCsv(kCsv);
             ::chmod("QVT.CSV", 0444);
         },
         [this] {
             addEntry({"New", "m", "g", "r"});
         },
         // Root could write it but for the missing write bits; anyone else cannot open it.
         ::geteuid() == 0 ? "読み取り専用" : "許可がありません", true},
        {"add: a catalogue that is a directory", [] { fs::create_directory("QVT.CSV"); },
         [this] {
             addEntry({"New", "m", "g", "r"});
         },
         "QVT.CSV", true},
        {"settings: text that would turn the file into UTF-8", [this] { writeCsv(kCsv); },
         [this] {
             saveSettings({"", "", "/ﾃｩ/"});
         },
         "UTF-8", true},
        {"settings: a file without a write bit", [] { ::chmod("QVT.ini", 0444); },
         [this] {
             saveSettings({"", "/new/", ""});
         },
         "読み取り専用", true},
        {"settings: a file of another encoding's garbage stays readable",
         [] {
             testsupport::writeFile("QVT.ini", "\xFF\xFE[\x00T\x00");  // UTF-16, cut off
         },
         [this] { startMain(); }, nullptr, false},
        {"start: QVT.ini is a directory",
         [] {
             fs::remove("QVT.ini");
             fs::create_directory("QVT.ini");
         },
         [this] { click(startMain().centralWidget(), "Command1"); }, "ゲームが選択されてません",
         false},
        {"select: a preview that is a directory",
         [this] {
             writeIni(kIni + "BMPDirectry=pics/\r\n");
             writeCsv(kCsv);
             fs::create_directories("pics/old.bmp");
         },
         [this] { select(0); }, nullptr, false},
        {"launch: an emulator directory that does not exist", [this] { writeCsv(kCsv); },
         [this] {
             select(0);
             click(main->centralWidget(), "Command1");
         },
         "/nowhere/", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        writeIni(kIni);
        row.setup();
        const auto before = snapshot(dir.path());
        services.messages.shown.clear();
        stillOpen = false;
        row.act();
        if (row.message) {
            ASSERT_FALSE(services.messages.shown.empty());
            const std::string& prompt = services.messages.shown.back().prompt;
            EXPECT_NE(prompt.find(row.message), std::string::npos) << prompt;
            EXPECT_EQ(prompt.find("書き込みました"), std::string::npos) << prompt;
        } else {
            EXPECT_TRUE(services.messages.shown.empty()) << services.messages.shown[0].prompt;
        }
        EXPECT_EQ(stillOpen, row.windowStaysOpen);
        EXPECT_EQ(snapshot(dir.path()), before);
        closeAll();
        ::chmod("QVT.CSV", 0644);
        ::chmod("QVT.ini", 0644);
    }
}

// The first start in a launcher directory that cannot take the settings file
// (a read-only file system: root passes every permission check): the settings
// window's save says why, stays open, and nothing appears.
TEST_F(BadInput, FirstStartInADirectoryThatCannotBeWritten) {
    testsupport::TmpfsMount mount;
    if (!mount.ok()) GTEST_SKIP() << "mounting a tmpfs needs root";
    testsupport::writeFile(mount.file("QVT.CSV"), kCsv);
    ASSERT_TRUE(mount.remountReadOnly());
    fs::current_path(mount.path());
    const auto before = snapshot(mount.path());
    frmQVT& w = startMain();
    EXPECT_EQ(w.INIExist, 1);
    saveSettings({"/tarvix/", "/roms/", "/pics/"});
    ASSERT_GE(services.messages.shown.size(), 2u);
    const std::string& why = services.messages.shown.back().prompt;
    EXPECT_NE(why.find("QVT.ini"), std::string::npos) << why;
    EXPECT_NE(why.find("Read-only file system"), std::string::npos) << why;
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(snapshot(mount.path()), before);
    closeAll();
    fs::current_path(dir.path());
}

}  // namespace
