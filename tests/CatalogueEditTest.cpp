// Editing, deleting and adding a game through the core objects, against fake
// controls and real files: the file changes in that record alone, and the list
// shows the row the user expects.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/AddRoms.h"
#include "core/cQVT.h"
#include "formats/CatalogueAppender.h"
#include "tests/support/CatalogueFiles.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestSupport.h"

using formats::catalogue::Record;
using testsupport::cp932;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// A written record, one typed by hand across two lines with blanks, and one
// without quotes, LF-ended: each kind must be found and replaced alike.
const std::string kHead = "\"Zeta\",\"Z社\",\"zeta\",\"パズル\"\r\n";
const std::string kMiddle = "  \"アルファ, 2\" , A社\r\n\"alpha2\",RPG\n";
const std::string kTail = "Beta,B社,beta,シューティング\r\n";

class CatalogueEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir.file("QVT.ini"), "[Tarvix]\r\n");
        qvt.FunkNums(dir.path());
        window.FunkNums(dir.path());
        writeFile(qvt.qvtCsv, cp932(kHead + kMiddle + kTail));
    }
    // Fills the list, then selects row `index` as a click does.
    void select(int index) {
        qvt.RefreshNums();
        list.index = index;
        ASSERT_TRUE(qvt.BmpLoadNums().ok());
    }
    std::string csv() const { return readFile(qvt.qvtCsv); }

    TempDir dir;
    fakes::FakeServices services;
    fakes::MainControls controls;
    cQVT qvt{services.view(), controls.bind()};
    // The edit window's object: the main window's list alone.
    cQVT window{services.view(), controls.shared};
    fakes::FakeListBox& list = controls.list;
};

TEST_F(CatalogueEditTest, AnEditChangesThatRecordAloneAndKeepsItsRowSelected) {
    select(1);
    // The new ROM name is the first row's: the edited row stays the one selected.
    const platform::Status edited = window.EditLineNums("新しい名前", "新社", "zeta", "ACT");
    ASSERT_TRUE(edited.ok()) << edited.error();
    // Ended as it was, with the LF that ended its genre.
    EXPECT_EQ(csv(), cp932(kHead + "  \"新しい名前\",\"新社\",\"zeta\",\"ACT\"\n" + kTail));
    EXPECT_EQ(list.items(), (std::vector<std::string>{"Zeta", "新しい名前", "Beta"}));
    EXPECT_EQ(list.index, 1);
    // Shown by the main window's object, whichever object edited.
    EXPECT_EQ(controls.name.caption, "新しい名前");
    EXPECT_EQ(controls.maker.caption, "新社");
    EXPECT_EQ(controls.genre.caption, "ACT");
    EXPECT_EQ(qvt.GameFile, "zeta");
    ASSERT_TRUE(qvt.shownGame());
    EXPECT_EQ(*qvt.shownGame(), (formats::LastGame{"zeta", "新しい名前", 1}));
    ASSERT_NE(qvt.shownRecord(), nullptr);
    EXPECT_EQ(*qvt.shownRecord(), (Record{"新しい名前", "新社", "zeta", "ACT"}));
}

TEST_F(CatalogueEditTest, ADeleteSelectsTheRowThatFollows) {
    struct Case {
        const char* what;
        int row;
        std::string after;
        std::vector<std::string> rows;
        int selected;
        const char* shown;
    };
    const Case cases[] = {
        {"the first", 0, kMiddle + kTail, {"アルファ, 2", "Beta"}, 0, "アルファ, 2"},
        // The blanks before its first field are not the record's.
        {"a middle one", 1, kHead + "  " + kTail, {"Zeta", "Beta"}, 1, "Beta"},
        {"the last: the new last", 2, kHead + kMiddle, {"Zeta", "アルファ, 2"}, 1, "アルファ, 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(qvt.qvtCsv, cp932(kHead + kMiddle + kTail));
        select(c.row);
        const platform::Status deleted = window.DeleteLineNums();
        ASSERT_TRUE(deleted.ok()) << deleted.error();
        EXPECT_EQ(csv(), cp932(c.after));
        EXPECT_EQ(list.items(), c.rows);
        EXPECT_EQ(list.index, c.selected);
        EXPECT_EQ(controls.name.caption, c.shown);
    }
    // The only game: nothing is left to select or show.
    writeFile(qvt.qvtCsv, cp932(kTail));
    select(0);
    ASSERT_TRUE(qvt.DeleteLineNums().ok());
    EXPECT_EQ(csv(), "");
    EXPECT_EQ(list.index, -1);
    EXPECT_EQ(controls.name.caption, "");
    EXPECT_FALSE(qvt.shownGame());
}

TEST_F(CatalogueEditTest, ARefusedEditWritesNothingAndKeepsTheSelection) {
    struct Case {
        const char* what;
        Record record;
    };
    const Case cases[] = {
        {"a ROM name with a separator", {"n", "m", "a/b", "g"}},
        {"the ROM name ..", {"n", "m", "..", "g"}},
        {"the ROM name .", {"n", "m", ".", "g"}},
        {"a double quote", {"say \"hi\"", "m", "r", "g"}},
        {"text code page 932 cannot hold", {"ä", "m", "r", "g"}},
    };
    const std::string before = csv();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select(1);
        const Record& r = c.record;
        const platform::Status edited = window.EditLineNums(r[0], r[1], r[2], r[3]);
        EXPECT_FALSE(edited.ok());
        EXPECT_EQ(csv(), before);
        EXPECT_EQ(list.index, 1);
        EXPECT_EQ(qvt.GameFile, "alpha2");
    }
}

TEST_F(CatalogueEditTest, AChangedCatalogueIsReloadedAndNotChanged) {
    for (bool edit : {true, false}) {
        SCOPED_TRACE(edit ? "edit" : "delete");
        writeFile(qvt.qvtCsv, cp932(kHead + kMiddle + kTail));
        select(1);
        // Another launcher adds a game after the list was filled.
        ASSERT_TRUE(formats::catalogue::appendRecord(qvt.qvtCsv, {"New", "m", "new", "g"}).ok());
        const std::string appended = csv();
        const platform::Status changed =
            edit ? window.EditLineNums("x", "y", "z", "w") : window.DeleteLineNums();
        EXPECT_EQ(changed.error(),
                  "カタログファイルが変更されたため、リストを読み込み直しました。"
                  "ゲームを選び直してください。");
        EXPECT_EQ(csv(), appended);
        EXPECT_EQ(list.items(), (std::vector<std::string>{"Zeta", "アルファ, 2", "Beta", "New"}));
        EXPECT_EQ(list.index, -1);
        EXPECT_EQ(controls.name.caption, "");
        EXPECT_EQ(qvt.GameFile, "");
    }
}

TEST_F(CatalogueEditTest, NothingSelectedIsToldAsTheLaunchTellsIt) {
    qvt.RefreshNums();
    const std::string before = csv();
    EXPECT_EQ(window.EditLineNums("a", "b", "c", "d").error(), "ゲームが選択されてません。");
    EXPECT_EQ(window.DeleteLineNums().error(), "ゲームが選択されてません。");
    EXPECT_EQ(csv(), before);
}

TEST_F(CatalogueEditTest, AnAddedGameIsSelectedBelowItsNamesakes) {
    qvt.RefreshNums();
    // The same game twice: the one just added is the last.
    ASSERT_TRUE(window.AddLineNums("Beta", "B社", "beta", "シューティング").ok());
    window.RefreshAddedNums("Beta", "beta");
    EXPECT_EQ(list.items().size(), 4u);
    EXPECT_EQ(list.index, 3);
    EXPECT_EQ(controls.name.caption, "Beta");
    EXPECT_EQ(qvt.GameFile, "beta");

    // A ROM name the launch would refuse is refused when added too.
    for (const char* rom : {"..", ".", "a/b", "/abs"}) {
        SCOPED_TRACE(rom);
        const std::string before = csv();
        const platform::Status added = window.AddLineNums("n", "m", rom, "g");
        EXPECT_FALSE(added.ok());
        EXPECT_NE(added.error().find("使えません"), std::string::npos) << added.error();
        EXPECT_EQ(csv(), before);
    }
}

}  // namespace

namespace {

// The ROM folder's fill as the windows tell it, on real launcher directories.
TEST(RomFolderReport, EachOutcomeInTheWindowsWords) {
    struct Case {
        const char* what;
        const char* ini;  // null: no QVT.ini
        std::vector<std::string> archives;
        std::string told;  // <dir> is the launcher's directory
    };
    const Case cases[] = {
        {"no settings",
         nullptr,
         {},
         "ロムディレクトリが設定されていません。ｵﾌﾟｼｮﾝ設定で設定してください。"},
        {"no ROM folder set",
         "[Tarvix]\r\n",
         {},
         "ロムディレクトリが設定されていません。ｵﾌﾟｼｮﾝ設定で設定してください。"},
        {"a ROM folder that is not there",
         "[Tarvix]\r\nRomDirectry=gone/\r\n",
         {},
         "ロムディレクトリ「<dir>/gone/」を読み込めません（ファイルまたはフォルダがありません（No "
         "such file or directory））。"},
        {"nothing new", "[Tarvix]\r\nRomDirectry=roms\r\n", {}, "0 個のゲームを追加しました。"},
        {"the first five skips told, the rest counted",
         "[Tarvix]\r\nRomDirectry=roms\r\n",
         {"..zip", ".zip", "a\"1.zip", "a\"2.zip", "a\"3.zip", "a\"4.zip", "a\"5.zip", "ok.zip"},
         "1 個のゲームを追加しました。\n7 個は追加できませんでした:\n"
         "..zip: ファイル名「.」にフォルダの区切り「/」や「..」は使えません。\n"
         ".zip: 「.zip」の前に名前がありません。\n"
         "a\"1.zip: ゲーム名に二重引用符（\"）は使えません。\n"
         "a\"2.zip: ゲーム名に二重引用符（\"）は使えません。\n"
         "a\"3.zip: ゲーム名に二重引用符（\"）は使えません。\nほか 2 個"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.ini) writeFile(dir.file("QVT.ini"), c.ini);
        std::filesystem::create_directory(dir.file("roms"));
        for (const std::string& a : c.archives) writeFile(dir.file("roms/" + a), "PK");
        std::string want = c.told;
        if (const auto at = want.find("<dir>"); at != std::string::npos) {
            want.replace(at, 5, dir.path());
        }
        EXPECT_EQ(core::windowReport(core::addRoms(dir.path())), want);
    }
}

}  // namespace

namespace {

// The remembered game comes back on its own row, also among games alike in
// ROM name and name; when that row holds another game, the first alike.
TEST_F(CatalogueEditTest, TheRememberedGameComesBackOnItsRow) {
    const std::string same = "\"Same\",\"m\",\"same\",\"g\"\r\n";
    const std::string other = "\"Other\",\"m\",\"other\",\"g\"\r\n";
    const struct {
        const char* what;
        std::string csv;
        int row;  // the remembered one
        int selected;
    } cases[] = {
        {"its row", same + same + same + other, 2, 2},
        {"its row, the name differing elsewhere", same + "\"Else\",\"m\",\"same\",\"g\"\r\n" + same,
         2, 2},
        {"another game on its row", same + other + other + same, 2, 0},
        {"its row past the end", same + same, 7, 0},
        {"no row known", other + same + same, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(qvt.qvtCsv, c.csv);
        cQVT fresh{services.view(), controls.bind()};
        fresh.FunkNums(dir.path());
        fresh.selectAtRefresh({"same", "Same", c.row});
        fresh.RefreshNums();
        EXPECT_EQ(list.index, c.selected);
        ASSERT_TRUE(fresh.shownGame());
        EXPECT_EQ(*fresh.shownGame(), (formats::LastGame{"same", "Same", c.selected}));
    }
}

}  // namespace
