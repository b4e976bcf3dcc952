#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "core/CatalogueRead.h"
#include "core/cQVT.h"
#include "formats/CatalogueAppender.h"
#include "tests/support/CatalogueFiles.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestSupport.h"
#include "text/Text.h"

using formats::catalogue::Record;
using testsupport::cp932;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Until a change made now gets a later change time than `path` has. The
// kernel may stamp files from a clock that moves a few milliseconds at a
// time, so a rewrite right after a reading could get the change time the
// reading saw; a user's rewrite comes later than that.
void waitForALaterChangeTime(const std::string& path) {
    struct stat was {};
    ASSERT_EQ(::stat(path.c_str(), &was), 0);
    const std::string probe = path + ".clock";
    writeFile(probe, "");
    struct stat now {};
    for (int i = 0; i < 10'000; ++i) {
        ASSERT_EQ(::utimensat(AT_FDCWD, probe.c_str(), nullptr, 0), 0);
        ASSERT_EQ(::stat(probe.c_str(), &now), 0);
        if (std::tie(now.st_ctim.tv_sec, now.st_ctim.tv_nsec) >
            std::tie(was.st_ctim.tv_sec, was.st_ctim.tv_nsec)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::filesystem::remove(probe);
    ASSERT_GT(std::tie(now.st_ctim.tv_sec, now.st_ctim.tv_nsec),
              std::tie(was.st_ctim.tv_sec, was.st_ctim.tv_nsec));
}

// Rewrites `path` in place with `bytes`, as long as what it holds, then puts
// its access and modification times back (touch -r, cp -p, rsync --inplace
// -t): only its change time tells the rewrite.
void rewriteWithTimesPutBack(const std::string& path, const std::string& bytes) {
    struct stat was {};
    ASSERT_EQ(::stat(path.c_str(), &was), 0);
    ASSERT_EQ(static_cast<std::size_t>(was.st_size), bytes.size());
    waitForALaterChangeTime(path);
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
    const timespec same[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), same, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, was.st_ino);
    ASSERT_EQ(after.st_size, was.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, was.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
}

// cQVT's catalogue methods against fake controls and real files.
class QvtCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No final separator: the path must be joined with one.
        writeFile(dir.file("QVT.ini"), "[Tarvix]\r\nBMPDirectry=" + dir.file("bmp") + "\r\n");
        qvt.FunkNums(dir.path());
        ASSERT_EQ(::mkdir(qvt.qvtBMPDir.c_str(), 0755), 0);
    }
    // Fills the list from the file as it is, then selects: a selection reads
    // the version of the file the list shows.
    void select(int index) {
        qvt.RefreshNums();
        list.index = index;
        const auto shown = qvt.BmpLoadNums();
        EXPECT_TRUE(shown.ok()) << shown.error();
    }
    std::string bmp(const std::string& file) const { return qvt.qvtBMPDir + "/" + file; }

    TempDir dir;
    fakes::FakeServices services;
    fakes::MainControls controls;
    cQVT qvt{services.view(), controls.bind()};
    fakes::FakeListBox& list = controls.list;
    fakes::FakeLabel& name = controls.name;
    fakes::FakeLabel& maker = controls.maker;
    fakes::FakeLabel& genre = controls.genre;
    fakes::FakeImageControl& image = controls.image;
    fakes::FakePictureLoader& loader = services.pictures;
};

// Out of name order, and the second record spans two lines: position n must be record n.
const char* const kThreeGames =
    "\"Zeta\",\"Z社\",\"zeta\",\"パズル\"\r\n"
    "\"アルファ, 2\",\"A社\"\r\n\"alpha2\",\"RPG\"\r\n"
    "Beta,B社,beta,シューティング\r\n";

TEST_F(QvtCatalogueTest, RefreshFillsTheListInFileOrder) {
    writeFile(qvt.qvtCsv, cp932(kThreeGames));
    for (bool present : {true, false}) {
        SCOPED_TRACE(present ? "file present" : "file missing");
        if (!present) {
            ASSERT_EQ(::unlink(qvt.qvtCsv.c_str()), 0);
        }
        list.fill({"stale"});
        const int replaces = list.replaces;
        qvt.RefreshNums();
        const std::vector<std::string> want =
            present ? std::vector<std::string>{"Zeta", "アルファ, 2", "Beta"}
                    : std::vector<std::string>{};
        EXPECT_EQ(list.items(), want);
        // One replacement, also of an empty list: one repaint, never one an item.
        EXPECT_EQ(list.replaces, replaces + 1);
    }
}

TEST_F(QvtCatalogueTest, SelectionShowsThatRecord) {
    writeFile(qvt.qvtCsv, cp932(kThreeGames));
    const Record want[] = {
        {"Zeta", "Z社", "zeta", "パズル"},
        {"アルファ, 2", "A社", "alpha2", "RPG"},
        {"Beta", "B社", "beta", "シューティング"},
    };
    for (int i : {2, 0, 1}) {
        SCOPED_TRACE(i);
        select(i);
        EXPECT_EQ(name.caption, want[i][formats::catalogue::kName]);
        EXPECT_EQ(maker.caption, want[i][formats::catalogue::kMaker]);
        EXPECT_EQ(qvt.GameFile, want[i][formats::catalogue::kRom]);
        EXPECT_EQ(genre.caption, want[i][formats::catalogue::kGenre]);
    }
}

TEST_F(QvtCatalogueTest, SelectionPastTheEndChangesNothing) {
    writeFile(qvt.qvtCsv, cp932(kThreeGames));
    writeFile(bmp("alpha2.bmp"), "");
    select(1);
    ASSERT_EQ(image.shownPath(), bmp("alpha2.bmp"));
    const int calls = image.calls;
    // As when the file lost records after the list was filled.
    for (int index : {3, 1000, -1}) {
        SCOPED_TRACE(index);
        list.index = index;
        EXPECT_TRUE(qvt.BmpLoadNums().ok());
        EXPECT_EQ(name.caption, "アルファ, 2");
        EXPECT_EQ(maker.caption, "A社");
        EXPECT_EQ(genre.caption, "RPG");
        EXPECT_EQ(qvt.GameFile, "alpha2");
        EXPECT_EQ(image.calls, calls);
        EXPECT_EQ(image.shownPath(), bmp("alpha2.bmp"));
    }
}

TEST_F(QvtCatalogueTest, PictureOfTheSelectedGame) {
    writeFile(qvt.qvtCsv, "\"Game 1\",\"M\",\"game1\",\"G\"\r\n");
    struct Case {
        const char* what;
        std::vector<std::string> files;  // in the picture directory
        std::string shown;               // "" for a cleared picture
        bool undecodableBmp = false;
    } cases[] = {
        {"bitmap preferred", {"game1.bmp", "game1.jpg"}, "game1.bmp"},
        {"JPEG alone", {"game1.jpg"}, "game1.jpg"},
        {"other letter case", {"GAME1.BMP"}, "GAME1.BMP"},
        {"other letter case, JPEG", {"Game1.Jpg"}, "Game1.Jpg"},
        {"none", {}, ""},
        {"another game's picture only", {"game10.bmp", "game.bmp"}, ""},
        {"bitmap that does not load", {"game1.bmp", "game1.jpg"}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(qvt.qvtBMPDir);
        ASSERT_TRUE(std::filesystem::create_directory(qvt.qvtBMPDir));
        for (const auto& f : c.files) writeFile(bmp(f), "");
        loader.undecodable = {};
        if (c.undecodableBmp) loader.undecodable.insert(bmp("game1.bmp"));
        // What the previous selection showed must not survive.
        image.picture = std::make_shared<fakes::FakePicture>("previous game");

        select(0);
        EXPECT_EQ(image.shownPath(), c.shown.empty() ? "" : bmp(c.shown));
        EXPECT_EQ(image.picture == nullptr, c.shown.empty());
    }
}

TEST_F(QvtCatalogueTest, LastOfHundredThousand) {
    std::string bytes;
    for (int i = 0; i < 100'000; ++i) {
        const std::string n = std::to_string(i);
        bytes +=
            "\"\x83\x51\x81\x5B\x83\x80" + n + "\",\"maker" + n + "\",\"rom" + n + "\",\"g\"\r\n";
    }
    writeFile(qvt.qvtCsv, bytes);
    qvt.RefreshNums();
    ASSERT_EQ(list.names.size(), 100'000u);
    EXPECT_EQ(list.names.back(), "ゲーム99999");
    select(99'999);
    EXPECT_EQ(name.caption, "ゲーム99999");
    EXPECT_EQ(maker.caption, "maker99999");
    EXPECT_EQ(qvt.GameFile, "rom99999");
}

// A catalogue large enough that its names' pages are made ahead on a thread of
// their own: every name is read as the file has it, whoever makes the pages,
// and the kept game is found.
TEST_F(QvtCatalogueTest, ALargeCatalogueReadsAlikeWhoeverMakesItsPages) {
    constexpr int kRecords = 300'000;
    std::string bytes;
    for (int i = 0; i < kRecords; ++i) {
        const std::string n = std::to_string(i);
        bytes += "\"\x83\x51\x81\x5B\x83\x80" + n + "\x83\x51\x81\x5B\x83\x80\",\"maker" + n +
                 "\",\"rom" + n + "\",\"g\"\r\n";
    }
    writeFile(qvt.qvtCsv, bytes);
    ASSERT_GT(bytes.size(), std::size_t{10} << 20);
    // Ahead from the start, never (nothing sets it), and from the first
    // records on.
    const std::atomic<bool> never{false};
    const std::atomic<bool> set{true};
    struct Case {
        const char* what;
        const std::atomic<bool>* pagesAheadFrom;
        std::optional<core::KeptGame> kept;
        int row;
    };
    const Case cases[] = {
        {"pages ahead", nullptr, std::nullopt, -1},
        {"pages ahead, a game kept", nullptr, core::KeptGame{"rom299998", std::nullopt, -1},
         299'998},
        {"pages as written", &never, std::nullopt, -1},
        {"pages as written, a game kept", &never, core::KeptGame{"rom7", std::nullopt, -1}, 7},
        {"pages ahead once waited for", &set, std::nullopt, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core::CatalogueRead read = core::readCatalogue(qvt.qvtCsv, c.kept, c.pagesAheadFrom);
        EXPECT_EQ(read.foundRow, c.row);
        ASSERT_EQ(read.names.size(), static_cast<std::size_t>(kRecords));
        for (int i = 0; i < kRecords; ++i) {
            const std::string n = std::to_string(i);
            ASSERT_EQ(read.names[i], "\x83\x51\x81\x5B\x83\x80" + n + "\x83\x51\x81\x5B\x83\x80")
                << i;
        }
        EXPECT_EQ(read.names.capacity(), read.names.bytes());  // the room not reached given back
    }
}

TEST_F(QvtCatalogueTest, AddedGameAppearsLast) {
    writeFile(qvt.qvtCsv, cp932(kThreeGames));
    ASSERT_TRUE(qvt.AddLineNums("新作, 第2弾", "メーカー", "new2", "パズル").ok());
    const std::string after = readFile(qvt.qvtCsv);
    EXPECT_FALSE(qvt.AddLineNums("\"quoted\"", "m", "r", "g").ok());
    EXPECT_EQ(readFile(qvt.qvtCsv), after);
    qvt.RefreshNums();
    ASSERT_EQ(list.names.size(), 4u);
    EXPECT_EQ(list.names.back(), "新作, 第2弾");
    select(3);
    EXPECT_EQ(qvt.GameFile, "new2");
}

// A selection on a catalogue changed since the list was filled would show,
// and start, another game: the list is filled again and nothing is selected.
TEST_F(QvtCatalogueTest, SelectionAfterAnEditRefillsTheList) {
    const std::string edited =
        cp932("\"Zeta\",\"Z社\",\"zeta\",\"パズル\"\r\nBeta,B社,beta,シューティング\r\n");
    const struct {
        const char* what;
        std::function<void()> edit;
    } edits[] = {
        {"a line removed in place", [&] { writeFile(qvt.qvtCsv, edited); }},
        {"replaced by rename",
         [&] {
             writeFile(qvt.qvtCsv + ".new", edited);
             ASSERT_EQ(::rename((qvt.qvtCsv + ".new").c_str(), qvt.qvtCsv.c_str()), 0);
         }},
        {"same size, newer time",
         [&] {
             std::string same = cp932(kThreeGames);
             same.replace(same.find("Zeta"), 4, "Zeda");
             writeFile(qvt.qvtCsv, same);
             const timespec later[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, qvt.qvtCsv.c_str(), later, 0), 0);
         }},
        {"same size, times put back",
         [&] {
             std::string same = cp932(kThreeGames);
             same.replace(same.find("Zeta"), 4, "Zeda");
             rewriteWithTimesPutBack(qvt.qvtCsv, same);
         }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        writeFile(qvt.qvtCsv, cp932(kThreeGames));
        writeFile(bmp("alpha2.bmp"), "");
        select(1);
        ASSERT_EQ(qvt.GameFile, "alpha2");
        e.edit();
        list.index = 1;  // "アルファ, 2" in the list as shown
        const platform::Status s = qvt.BmpLoadNums();
        EXPECT_FALSE(s.ok());
        EXPECT_NE(s.error().find("読み込み直しました"), std::string::npos) << s.error();
        EXPECT_EQ(list.index, -1);
        EXPECT_EQ(list.names.size(), e.what[0] == 's' ? 3u : 2u);
        EXPECT_EQ(qvt.GameFile, "");
        EXPECT_EQ(name.caption, "");
        EXPECT_EQ(image.shownPath(), "");
        EXPECT_FALSE(qvt.Tarvix().ok());
        // The refilled list is the file as it is now.
        list.index = 1;
        ASSERT_TRUE(qvt.BmpLoadNums().ok());
        EXPECT_EQ(name.caption, list.names[1]);
    }
}

// The add-entry window's core object refills the main window's list: the main
// window's next selection reads that version without a reload.
TEST_F(QvtCatalogueTest, ListFilledByAnotherObjectIsCurrent) {
    writeFile(qvt.qvtCsv, cp932(kThreeGames));
    select(0);
    cQVT adder(services.view(), controls.shared);
    adder.qvtCsv = qvt.qvtCsv;
    ASSERT_TRUE(adder.AddLineNums("新作", "m", "new", "g").ok());
    adder.RefreshNums();
    list.index = 3;
    ASSERT_TRUE(qvt.BmpLoadNums().ok());
    EXPECT_EQ(qvt.GameFile, "new");
}

// A 64 MiB quote that never closes is one list item of a few KiB.
TEST_F(QvtCatalogueTest, UnclosedQuoteMakesOneShortItem) {
    std::string bytes = "\"Game\",\"M\",\"g\",\"G\"\r\n\"";
    bytes.append(std::size_t{8} << 20, 'x');
    writeFile(qvt.qvtCsv, bytes);
    qvt.RefreshNums();
    ASSERT_EQ(list.names.size(), 2u);
    EXPECT_EQ(list.names[1], std::string(4096, 'x'));
}

// A refresh keeps the game shown selected, and shows it from its own pass over
// the file: with the fake list no selection event runs BmpLoadNums.
TEST_F(QvtCatalogueTest, ARefreshKeepsTheGameShownFoundInItsOwnPass) {
    const auto utf8 = [](const std::string& text) { return std::string(text::kUtf8Bom) + text; };
    const auto utf16 = [](const std::string& text) {
        return std::string(text::kUtf16LeBom) + text::utf8ToUtf16Le(text);
    };
    const auto inCp932 = [](const std::string& text) { return cp932(text); };
    const std::string games =
        "\"Zeta\",\"Z社\",\"zeta\",\"パズル\"\r\n"
        "\"アルファ\",\"A社\",\"ＲＯＭ２\",\"RPG\"\r\n";
    const struct {
        const char* what;
        std::string after;
        std::function<std::string(const std::string&)> encode;
        int row;  // -1: none
        Record shown;
    } cases[] = {
        {"the same row",
         games + "\"New\",\"m\",\"new\",\"g\"\r\n",
         inCp932,
         1,
         {"アルファ", "A社", "ＲＯＭ２", "RPG"}},
        {"full-width letters in another case",
         "\"New\",\"m\",\"new\",\"g\"\r\n" + games + "\"Lower\",\"L社\",\"ｒｏｍ２\",\"ACT\"\r\n",
         inCp932,
         2,
         {"アルファ", "A社", "ＲＯＭ２", "RPG"}},
        {"only in another case",
         "\"Lower\",\"L社\",\"ｒｏｍ２\",\"ACT\"\r\n",
         inCp932,
         0,
         {"Lower", "L社", "ｒｏｍ２", "ACT"}},
        {"a record spread over lines, unquoted",
         "Zeta,Z社,zeta,パズル\r\nMoved,M社\r\nＲＯＭ２ , RPG\r\n",
         inCp932,
         1,
         {"Moved", "M社", "ＲＯＭ２", "RPG"}},
        {"UTF-8",
         "\"x\",\"m\",\"x\",\"g\"\r\n" + games,
         utf8,
         2,
         {"アルファ", "A社", "ＲＯＭ２", "RPG"}},
        {"UTF-16",
         "\"x\",\"m\",\"x\",\"g\"\r\n" + games,
         utf16,
         2,
         {"アルファ", "A社", "ＲＯＭ２", "RPG"}},
        {"gone", "\"Zeta\",\"Z社\",\"zeta\",\"パズル\"\r\n", inCp932, -1, {"", "", "", ""}},
    };
    writeFile(bmp("ＲＯＭ２.bmp"), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(qvt.qvtCsv, cp932(games));
        select(1);
        ASSERT_EQ(qvt.GameFile, "ＲＯＭ２");
        writeFile(qvt.qvtCsv, c.encode(c.after));
        const int selects = list.selects;
        qvt.RefreshNums();
        EXPECT_EQ(list.index, c.row);
        EXPECT_EQ(list.selects, selects + (c.row >= 0 ? 1 : 0));
        EXPECT_EQ(name.caption, c.shown[formats::catalogue::kName]);
        EXPECT_EQ(maker.caption, c.shown[formats::catalogue::kMaker]);
        EXPECT_EQ(qvt.GameFile, c.shown[formats::catalogue::kRom]);
        EXPECT_EQ(genre.caption, c.shown[formats::catalogue::kGenre]);
        EXPECT_EQ(image.shownPath(), c.row < 0 ? "" : bmp("ＲＯＭ２.bmp"));
        EXPECT_EQ(qvt.shownGame().has_value(), c.row >= 0);
        // What is shown is what launches.
        if (c.row < 0) {
            EXPECT_EQ(qvt.Tarvix().error(), "ゲームが選択されてません。");
        }
    }
}

// The add-entry and settings windows' objects refill the main window's list:
// the main window's game stays selected and shown all the same.
TEST_F(QvtCatalogueTest, AnotherObjectsRefreshKeepsTheMainWindowsGame) {
    writeFile(qvt.qvtCsv, cp932(kThreeGames));
    select(2);
    cQVT adder(services.view(), controls.shared);
    adder.FunkNums(dir.path());
    writeFile(qvt.qvtCsv,
              cp932("\"First\",\"F社\",\"first\",\"g\"\r\n" + std::string(kThreeGames)));
    ASSERT_TRUE(adder.AddLineNums("新作", "m", "new", "g").ok());
    adder.RefreshNums();
    EXPECT_EQ(list.index, 3);
    EXPECT_EQ(name.caption, "Beta");
    EXPECT_EQ(qvt.GameFile, "beta");
    EXPECT_EQ(adder.GameFile, "");
    EXPECT_EQ(list.items().back(), "新作");
}

// The game of an earlier run: selected at the first refresh by its ROM name
// and, where several rows have it, its name; then forgotten.
TEST_F(QvtCatalogueTest, TheGameOfAnEarlierRunIsSelectedAtTheFirstRefresh) {
    writeFile(qvt.qvtCsv, cp932("\"One\",\"m1\",\"game\",\"g\"\r\n"
                                "\"Two\",\"m2\",\"game\",\"g\"\r\n"
                                "\"Other\",\"m3\",\"OTHER\",\"g\"\r\n"));
    const struct {
        formats::LastGame game;
        int row;
        const char* maker;
    } cases[] = {
        {{"game", "Two"}, 1, "m2"},
        {{"game", "Renamed since"}, 0, "m1"},
        {{"other", "Other"}, 2, "m3"},
        {{"gone", "Gone"}, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game.name);
        cQVT fresh(services.view(), controls.bind());
        fresh.FunkNums(dir.path());
        fresh.selectAtRefresh(c.game);
        fresh.RefreshNums();
        EXPECT_EQ(list.index, c.row);
        EXPECT_EQ(maker.caption, c.maker);
    }
    // Only the first refresh: later ones keep what is shown, or nothing.
    cQVT fresh(services.view(), controls.bind());
    fresh.FunkNums(dir.path());
    fresh.selectAtRefresh({"late", "Late"});
    fresh.RefreshNums();
    ASSERT_EQ(list.index, -1);
    writeFile(qvt.qvtCsv, cp932("\"Late\",\"m\",\"late\",\"g\"\r\n"));
    fresh.RefreshNums();
    EXPECT_EQ(list.index, -1);
}

// The start-up's reading, made on a thread of its own, is what the first
// refresh shows only when it is the reading that refresh would make: of the
// same file, keeping the same game, of the version the file still is. A
// reading that is not taken is told by what the refresh shows: the file as
// it is now, with the refresh's own game.
TEST_F(QvtCatalogueTest, AReadingMadeAheadIsTakenOnlyWhenItIsTheRefreshsOwn) {
    const std::string before =
        cp932("\"One\",\"m1\",\"one\",\"g\"\r\n\"Two\",\"m2\",\"two\",\"g\"\r\n");
    // As long, another game at the second row.
    const std::string after =
        cp932("\"One\",\"m1\",\"one\",\"g\"\r\n\"Six\",\"m6\",\"six\",\"g\"\r\n");
    const std::optional<core::KeptGame> two = core::KeptGame{"two", "Two", -1};
    enum class Rewrite {
        kNone,
        kLater,         // in place, as long, a later modification time
        kTimesPutBack,  // in place, as long, the times put back
    };
    const struct {
        const char* what;
        bool otherFile;  // the reading is of another catalogue, which holds `after`
        std::optional<core::KeptGame> aheadKeeps;
        Rewrite rewrite;  // of the catalogue, after the reading
        std::vector<std::string> shown;
        int row;
    } cases[] = {
        {"the same reading", false, two, Rewrite::kNone, {"One", "Two"}, 1},
        {"the file changed since", false, two, Rewrite::kLater, {"One", "Six"}, -1},
        // By its modification time and size the version read; by its change
        // time not.
        {"rewritten with its times put back",
         false,
         two,
         Rewrite::kTimesPutBack,
         {"One", "Six"},
         -1},
        {"another file", true, two, Rewrite::kNone, {"One", "Two"}, 1},
        // The reading found row 0, or none.
        {"another game to keep",
         false,
         core::KeptGame{"one", "One", -1},
         Rewrite::kNone,
         {"One", "Two"},
         1},
        {"no game to keep", false, std::nullopt, Rewrite::kNone, {"One", "Two"}, 1},
    };
    const std::string other = dir.file("other.csv");
    writeFile(other, after);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(qvt.qvtCsv, before);
        struct stat was {};
        ASSERT_EQ(::stat(qvt.qvtCsv.c_str(), &was), 0);
        core::CatalogueReadAhead ahead(c.otherFile ? other : qvt.qvtCsv, c.aheadKeeps);
        ahead.wait();
        if (c.rewrite == Rewrite::kLater) {
            std::FILE* f = std::fopen(qvt.qvtCsv.c_str(), "r+b");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(after.data(), 1, after.size(), f), after.size());
            ASSERT_EQ(std::fclose(f), 0);
            const timespec later[2] = {{0, UTIME_OMIT}, {was.st_mtim.tv_sec + 2, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, qvt.qvtCsv.c_str(), later, 0), 0);
        } else if (c.rewrite == Rewrite::kTimesPutBack) {
            rewriteWithTimesPutBack(qvt.qvtCsv, after);
        }
        cQVT fresh(services.view(), controls.bind());
        fresh.FunkNums(dir.path());
        fresh.selectAtRefresh({"two", "Two"});
        fresh.readAhead(&ahead);
        fresh.RefreshNums();
        EXPECT_EQ(list.items(), c.shown);
        EXPECT_EQ(list.index, c.row);
        EXPECT_EQ(maker.caption, c.row < 0 ? "" : "m2");
        // Taken once: the next refresh reads the file as it is.
        writeFile(qvt.qvtCsv, after);
        fresh.readAhead(nullptr);
        fresh.RefreshNums();
        EXPECT_EQ(list.items(), (std::vector<std::string>{"One", "Six"}));
    }
}

}  // namespace
