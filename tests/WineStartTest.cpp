#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/cQVT.h"
#include "platform/ProcessStart.h"
#include "platform/Wine.h"
#include "tests/FakeTarvixRecord.h"
#include "tests/Fakes.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using platform::Launch;
using testsupport::writeFile;

using testsupport::has;

// "/a/b" as Wine's Z: drive names it.
std::string zDrive(const std::string& path) {
    std::string out = "Z:";
    for (char c : path) out += c == '/' ? '\\' : c;
    return out;
}

// The start of a Windows program: the 64-byte header and a little more.
std::string windowsProgram() { return "MZ" + std::string(126, '\0'); }

// Own current directory, a PATH of two fresh directories, and the fake emulator
// installed as `wine` (it records what it got) when a test asks for it.
class WineStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_cwd.emplace(cwd.path());
        m_path.emplace("PATH", bin1.path() + ":" + bin2.path());
        m_record.emplace(testsupport::kFakeRecordVariable, record());
    }

    std::string record() const { return out.file("record"); }
    std::string installWine() { return testsupport::installFakeTarvix(bin1.path(), "wine"); }
    // A stand-in winepath running `body` after `shift` of its -w.
    void installWinepath(const std::string& body) {
        const std::string path = bin2.file("winepath");
        writeFile(path, "#!/bin/sh\n[ \"$1\" = -w ] || exit 9\nshift\n" + body + "\n");
        fs::permissions(path, fs::perms(0755));
    }
    std::string placeEmulator(const std::string& bytes, fs::perms mode) {
        const std::string path = emu.file("Tarvix.exe");
        writeFile(path, bytes);
        fs::permissions(path, mode);
        return path;
    }
    Launch launch(Args args) const { return Launch{"Tarvix.exe", std::move(args), emu.path(), 1}; }
    std::optional<testsupport::FakeRecord> startAndRecord(const Launch& l) {
        const platform::Status status = starter.start(l);
        EXPECT_TRUE(status.ok()) << status.error();
        if (!status.ok()) return std::nullopt;
        return testsupport::waitForFakeRecord(record());
    }

    testsupport::TempDir cwd, bin1, bin2, emu, out;
    platform::PosixProcessStart starter;

private:
    // Declared after the directories, so they go back before those are removed.
    std::optional<testsupport::ScopedCwd> m_cwd;
    std::optional<testsupport::ScopedEnv> m_path, m_record;
};

TEST_F(WineStartTest, WindowsProgramStartsThroughWineWithWindowsPaths) {
    const std::string wine = installWine();
    // Copied from Windows it has no execute bit; with one, exec refuses it.
    for (fs::perms mode : {fs::perms(0644), fs::perms(0755)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const std::string program = placeEmulator(windowsProgram(), mode);
        const auto got = startAndRecord(launch({"/roms/a b.zip", "-v", "-noanalyse"}));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->exe, fs::canonical(wine).string());
        EXPECT_EQ(got->argv,
                  (Args{"wine", zDrive(program), "Z:\\roms\\a b.zip", "-v", "-noanalyse"}));
        fs::remove(record());
    }
}

TEST_F(WineStartTest, RelativePathsAreMadeAbsoluteFirst) {
    installWine();
    const std::string program = placeEmulator(windowsProgram(), fs::perms(0644));
    const auto got = startAndRecord(launch({"roms/./game1.zip", "-v"}));
    ASSERT_TRUE(got);
    const std::string here = fs::current_path().string();
    EXPECT_EQ(got->argv, (Args{"wine", zDrive(program), zDrive(here + "/roms/game1.zip"), "-v"}));
}

TEST_F(WineStartTest, WinepathIsAskedWhenThereAndItsAnswerCheckedElseTheZDrive) {
    installWine();
    const std::string program = placeEmulator(windowsProgram(), fs::perms(0644));
    struct Case {
        const char* what;
        const char* body;  // empty: no winepath
        bool answered;
    };
    const Case cases[] = {
        {"answers", "for p; do printf 'W:%s\\n' \"$p\"; done", true},
        {"none", "", false},
        {"fails", "exit 3", false},
        {"one line short", "printf 'W:x\\n'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(bin2.file("winepath"));
        if (*c.body) installWinepath(c.body);
        const auto got = startAndRecord(launch({"/roms/a b.zip", "-j"}));
        ASSERT_TRUE(got);
        const Args want = c.answered ? Args{"wine", "W:" + program, "W:/roms/a b.zip", "-j"}
                                     : Args{"wine", zDrive(program), "Z:\\roms\\a b.zip", "-j"};
        EXPECT_EQ(got->argv, want);
        fs::remove(record());
    }
}

// A Wine server that winepath starts keeps its output open; the answer counts
// once winepath itself has exited.
TEST_F(WineStartTest, WinepathAnswerIsTakenWhenItExitsWhoeverHoldsItsOutput) {
    const std::string holder = out.file("holder");
    installWinepath("/bin/sleep 60 & echo $! > '" + holder +
                    "'\nfor p; do printf 'W:%s\\n' \"$p\"; done");
    const auto paths = platform::wine::windowsPaths({"/roms/a.zip"}, 5000);
    if (testsupport::exists(holder)) {
        const std::string pid = testsupport::readFile(holder);
        ::kill(std::stoi(pid), SIGKILL);
    }
    EXPECT_EQ(paths, std::vector<std::string>{"W:/roms/a.zip"});
}

TEST_F(WineStartTest, WithoutWineTheMessageSaysHowToInstallIt) {
    placeEmulator(windowsProgram(), fs::perms(0644));
    const platform::Status status = starter.start(launch({"/roms/game1.zip"}));
    ASSERT_FALSE(status.ok());
    for (const char* part :
         {"Windows のプログラム", "Wine", "apt-get install wine", "Tarvix.exe"}) {
        EXPECT_TRUE(has(status.error(), part)) << status.error();
    }
}

TEST_F(WineStartTest, FileTooShortToBeAProgramIsRefusedAndWineNotStarted) {
    installWine();
    for (fs::perms mode : {fs::perms(0644), fs::perms(0755)}) {
        placeEmulator("MZ\x90", mode);
        const platform::Status status = starter.start(launch({"/roms/game1.zip"}));
        ASSERT_FALSE(status.ok());
        EXPECT_TRUE(has(status.error(), "短すぎます")) << status.error();
    }
    EXPECT_FALSE(testsupport::exists(record()));
}

TEST_F(WineStartTest, NativeProgramRunsItselfEvenWithWineThere) {
    installWine();
    const std::string program = testsupport::installFakeTarvix(emu.path());
    const auto got = startAndRecord(launch({"/roms/game1.zip"}));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->exe, fs::canonical(program).string());
    EXPECT_EQ(got->argv, (Args{"Tarvix.exe", "/roms/game1.zip"}));
}

// The core's launch marks the ROM path as a path, and only it.
TEST_F(WineStartTest, LaunchFromTheCatalogueGivesWineTheRomInWindowsForm) {
    installWine();
    const std::string program = placeEmulator(windowsProgram(), fs::perms(0644));
    fs::create_directory(cwd.file("roms"));
    writeFile(cwd.file("roms/game1.zip"), "PK");
    writeFile(cwd.file("QVT.ini"), "[Tarvix]\r\nRomDirectry=" + cwd.file("roms") +
                                       "/\r\nTarvixDirectry=" + emu.path() + "\r\nVSync=On\r\n");
    fakes::Services services;
    fakes::MainControls window;
    cQVT qvt(services.view(), window.shared);
    qvt.FunkNums(cwd.path());
    qvt.GameFile = "game1";
    const platform::Status status = qvt.Tarvix();
    ASSERT_TRUE(status.ok()) << status.error();
    const auto got = testsupport::waitForFakeRecord(record());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->argv, (Args{"wine", zDrive(program), zDrive(cwd.file("roms/game1.zip")), "-v"}));
}

TEST(WinePaths, ZDriveRule) {
    EXPECT_EQ(platform::wine::zDrivePath("/roms/a b.zip"), "Z:\\roms\\a b.zip");
    EXPECT_EQ(platform::wine::zDrivePath("/"), "Z:\\");
    EXPECT_EQ(platform::wine::absolutePath("/a//b/./c.zip"), "/a/b/c.zip");
}

}  // namespace
