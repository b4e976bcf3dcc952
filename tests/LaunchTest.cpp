#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/cQVT.h"
#include "platform/Paths.h"
#include "tests/support/FakeTarvixRecord.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestSupport.h"

using testsupport::TempDir;
using testsupport::writeFile;

namespace {

using Args = std::vector<std::string>;

// A launcher directory with its settings file, a ROM directory holding
// game1.zip and an emulator directory holding the fake emulator.
class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        romDir = dir.file("roms") + "/";
        emuDir = dir.file("emu");
        std::filesystem::create_directories(romDir);
        std::filesystem::create_directories(emuDir);
        writeFile(romDir + "game1.zip", "PK");
        testsupport::installFakeTarvix(emuDir);
        record = dir.file("record");
        ASSERT_EQ(setenv(testsupport::kFakeRecordVariable, record.c_str(), 1), 0);
    }
    void TearDown() override { unsetenv(testsupport::kFakeRecordVariable); }

    // Settings: the two directories, then the given switch lines.
    void settings(const std::string& switches) {
        writeFile(dir.file("QVT.ini"), "[Tarvix]\r\nRomDirectry=" + romDir +
                                           "\r\nTarvixDirectry=" + emuDir + "\r\n" + switches);
    }

    // Launches GameFile and returns the arguments the emulator got after argv[0].
    Args launch(const std::string& game) {
        cQVT qvt(services.view(), window.shared);
        qvt.FunkNums(dir.path());
        qvt.GameFile = game;
        const auto status = qvt.Tarvix();
        EXPECT_TRUE(status.ok()) << status.error();
        if (!status.ok()) return {};
        const auto got = testsupport::waitForFakeRecord(record);
        EXPECT_TRUE(got.has_value()) << "the emulator did not run";
        if (!got) return {};
        std::filesystem::remove(record);
        EXPECT_EQ(got->argv.at(0), "Tarvix.exe");
        return Args(got->argv.begin() + 1, got->argv.end());
    }

    TempDir dir;
    fakes::FakeServices services;
    fakes::MainControls window;  // the list a core object is made with
    std::string romDir, emuDir, record;
};

TEST_F(Launch, SwitchesComeFromTheSettingsInTheirOrder) {
    const std::string zip = romDir + "game1.zip";
    const struct {
        const char* switches;
        Args want;
    } cases[] = {
        {"VSync=On\r\nModeX=On\r\nAnalyse=Off\r\n", {zip, "-v", "-modex", "-noanalyse"}},
        {"", {zip}},  // all five keys missing
        {"Analyse=Off\r\nModeX=On\r\nJoy=On\r\nVGA=On\r\nVSync=On\r\n",
         {zip, "-v", "-vga", "-j", "-modex", "-noanalyse"}},
        // Exact values only: "on" is neither On nor Off; Analyse On adds nothing.
        {"VSync=on\r\nVGA=ON\r\nJoy=1\r\nModeX= On \r\nAnalyse=On\r\n", {zip, "-modex"}},
        {"Analyse=off\r\n", {zip}},
    };
    for (const auto& c : cases) {
        settings(c.switches);
        EXPECT_EQ(launch("game1"), c.want) << c.switches;
    }
}

TEST_F(Launch, WithoutTheArchiveTheBarePathGoes) {
    settings("VSync=On\r\n");
    EXPECT_EQ(launch("game2"), (Args{romDir + "game2", "-v"}));
    // Nor when the ROM directory itself is missing, or typed without its final "/".
    romDir = dir.file("no-such-dir") + "/";
    settings("");
    EXPECT_EQ(launch("game1"), (Args{romDir + "game1"}));
    romDir = dir.file("roms");
    settings("");
    EXPECT_EQ(launch("game1"), (Args{romDir + "/game1.zip"}));
}

TEST_F(Launch, PassesTheArchiveNameAsItIsOnDisk) {
    writeFile(romDir + "Game3.ZIP", "PK");
    settings("");
    EXPECT_EQ(launch("game3"), (Args{romDir + "Game3.ZIP"}));
}

TEST_F(Launch, BlanksAndShellTextStayOneLiteralArgument) {
    romDir = dir.file("my roms; $(touch pwned) 'x' \"y\"") + "/";
    std::filesystem::create_directories(romDir);
    const std::string game = "-game with blanks $(id)";
    writeFile(romDir + game + ".zip", "PK");
    settings("ModeX=On\r\n");
    EXPECT_EQ(launch(game), (Args{romDir + game + ".zip", "-modex"}));
    EXPECT_FALSE(testsupport::exists(dir.file("pwned")));
    EXPECT_FALSE(testsupport::exists("pwned"));
}

TEST_F(Launch, TheChildRunsInTheLaunchersDirectory) {
    settings("");
    cQVT qvt(services.view(), window.shared);
    qvt.FunkNums(dir.path());
    qvt.GameFile = "game1";
    ASSERT_TRUE(qvt.Tarvix().ok());
    const auto got = testsupport::waitForFakeRecord(record);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->cwd, std::filesystem::current_path().string());
}

TEST_F(Launch, FailuresAreReportedWithTheReason) {
    // No emulator where it is looked for.
    writeFile(dir.file("QVT.ini"), "[Tarvix]\r\nRomDirectry=" + romDir +
                                       "\r\nTarvixDirectry=" + dir.file("nowhere") + "\r\n");
    cQVT qvt(services.view(), window.shared);
    qvt.FunkNums(dir.path());
    qvt.GameFile = "game1";
    const auto missing = [&] {
        const testsupport::ScopedEnv path("PATH", dir.file("nowhere"));
        return qvt.Tarvix();
    }();
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("Tarvix.exe"), std::string::npos) << missing.error();

    settings("");
    // No game selected, base names that would lead out of the ROM directory,
    // and a NUL that would cut the name to another game's.
    using namespace std::string_literals;
    writeFile(romDir + "game1.zip", "PK");
    for (const std::string& game : {""s, "../game1"s, "sub/game1"s, ".."s, "game1\0old"s}) {
        cQVT q(services.view(), window.shared);
        q.FunkNums(dir.path());
        q.GameFile = game;
        EXPECT_FALSE(q.Tarvix().ok()) << game;
    }
    EXPECT_FALSE(testsupport::exists(record)) << "nothing may have been started";
}

// The whole road: catalogue, list, selection, launch.
TEST_F(Launch, SelectedGameStartsFromTheCatalogue) {
    settings("VSync=On\r\n");
    writeFile(dir.file("QVT.CSV"),
              "\"Game One\",\"Maker\",\"game1\",\"ACT\"\r\n"
              "\"\x83\x51\x81\x5B\x83\x80\",\"\x83\x5C\x83\x74\x83\x67\",\"game2\",\"RPG\"\r\n");
    fakes::MainControls controls;
    cQVT qvt(services.view(), controls.bind());
    qvt.FunkNums(dir.path());
    qvt.RefreshNums();
    ASSERT_EQ(controls.list.items(), (Args{"Game One", "ゲーム"}));
    controls.list.index = 0;
    ASSERT_TRUE(qvt.BmpLoadNums().ok());
    ASSERT_EQ(qvt.GameFile, "game1");
    ASSERT_TRUE(qvt.Tarvix().ok());
    const auto got = testsupport::waitForFakeRecord(record);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->argv, (Args{"Tarvix.exe", romDir + "game1.zip", "-v"}));
}

// Without a ROM directory the path is relative, and one that starts with "-"
// would be a switch to the emulator.
TEST_F(Launch, RelativePathThatStartsWithADashIsNoSwitch) {
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path());
    writeFile(dir.file("-modex.zip"), "PK");
    writeFile(dir.file("QVT.ini"), "[Tarvix]\r\nTarvixDirectry=" + emuDir + "\r\nVGA=On\r\n");
    const struct {
        const char* game;
        Args want;
    } cases[] = {
        {"-vga", {"./-vga", "-vga"}},
        {"-modex", {"./-modex.zip", "-vga"}},
        {"game", {"game", "-vga"}},
    };
    for (const auto& c : cases) EXPECT_EQ(launch(c.game), c.want) << c.game;
    romDir = "-roms/";
    std::filesystem::create_directories(dir.file("-roms"));
    writeFile(dir.file("QVT.ini"),
              "[Tarvix]\r\nTarvixDirectry=" + emuDir + "\r\nRomDirectry=-roms\r\n");
    EXPECT_EQ(launch("g"), (Args{"./-roms/g"}));
    std::filesystem::current_path(cwd);
}

// A catalogue record whose ROM field is empty is a selected game that cannot
// start, and the message says why.
TEST_F(Launch, SelectedGameWithoutARomNameSaysSo) {
    settings("");
    writeFile(dir.file("QVT.CSV"), "\"No ROM\",\"M\",\"\",\"G\"\r\n");
    fakes::MainControls controls;
    cQVT qvt(services.view(), controls.bind());
    qvt.FunkNums(dir.path());
    const auto unselected = qvt.Tarvix();
    EXPECT_EQ(unselected.error(), "ゲームが選択されてません。");
    qvt.RefreshNums();
    controls.list.index = 0;
    ASSERT_TRUE(qvt.BmpLoadNums().ok());
    ASSERT_EQ(controls.name.caption, "No ROM");
    const auto noRom = qvt.Tarvix();
    EXPECT_EQ(noRom.error(), "選択されたゲームにはファイル名が登録されていません。");
    EXPECT_FALSE(testsupport::exists(record));
}

}  // namespace
