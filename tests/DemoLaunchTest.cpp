// The demo's whole flow without the real emulator: a copy of the demo with the
// stand-in as emulator/Tarvix.exe, a game selected and started as the main
// window does it; and the menu's wrapper, which starts the launcher in the
// user's own catalogue directory.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/cQVT.h"
#include "platform/qt/QtPicture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::StandInRecord;

namespace {

void installProgram(const std::string& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms(0755));
}

// A copy of the demo as scripts/run.sh makes it, the current directory while
// the test runs, as it is the launcher's.
class DemoCopy : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(TARVIX_DEMO_DIR, m_demo, fs::copy_options::recursive);
        installProgram(STANDIN_PATH, m_demo / "emulator" / "Tarvix.exe");
        m_oldCwd = fs::current_path();
        fs::current_path(m_demo);
    }
    void TearDown() override {
        fs::current_path(m_oldCwd);
        unsetenv("TARVIX_STANDIN_RECORD");
    }

    testsupport::TempDir m_dir;
    const fs::path m_demo = fs::path(m_dir.path()) / "my demo";
    fs::path m_oldCwd;
};

TEST_F(DemoCopy, SelectingAndStartingAGameRunsTheStandInWithTheSettings) {
    struct Case {
        int index;
        const char* name;
        bool picture;
        std::vector<std::string> args;  // after argv[0]
    };
    // The demo's switches: VSync and Joy on, Analyse off.
    const Case cases[] = {
        {0, "星間ファイター", true, {"roms/seikan.zip", "-v", "-j", "-noanalyse"}},
        // No archive: the emulator gets the name without ".zip".
        {5, "峠ドリフト2", true, {"roms/touge2", "-v", "-j", "-noanalyse"}},
        {8, "深海の王国", false, {"roms/shinkai", "-v", "-j", "-noanalyse"}},
        // Archive and picture in capitals, found as Windows finds them.
        {10, "忍者ツムジ 影の章", true, {"roms/TSUMUJI.ZIP", "-v", "-j", "-noanalyse"}},
    };
    // The fakes' services with the real process start, and Qt's picture loader.
    const platform::qt::QtPictureLoader pictures;
    fakes::FakeServices services;
    const platform::Services fake = services.view();
    fakes::MainControls controls;
    cQVT qvt({pictures, fake.processes, fake.messages, fake.folders, fake.fileOps, fake.registry},
             controls.bind());
    qvt.FunkNums(fs::current_path().string());
    qvt.RefreshNums();
    ASSERT_EQ(controls.list.items().size(), 12u);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string record = m_dir.file("record" + std::to_string(c.index));
        setenv("TARVIX_STANDIN_RECORD", record.c_str(), 1);
        controls.list.index = c.index;
        ASSERT_TRUE(qvt.BmpLoadNums().ok());
        EXPECT_EQ(controls.name.caption, c.name);
        EXPECT_EQ(controls.image.picture != nullptr, c.picture);
        if (c.picture) {
            EXPECT_EQ(controls.image.picture->width(), 256);
        }

        const auto started = qvt.Tarvix();
        ASSERT_TRUE(started.ok()) << started.error();
        const std::optional<StandInRecord> got = testsupport::waitForStandIn(record);
        ASSERT_TRUE(got);
        testsupport::endStandIn(*got);
        EXPECT_EQ(got->exe, (m_demo / "emulator" / "Tarvix.exe").string());
        EXPECT_EQ(got->cwd, m_demo.string());
        ASSERT_FALSE(got->argv.empty());
        EXPECT_EQ(std::vector<std::string>(got->argv.begin() + 1, got->argv.end()), c.args);
    }
    EXPECT_TRUE(services.messages.shown.empty());
}

TEST(DesktopWrapper, StartsTheLauncherBesideItInThePerUserCatalogue) {
    testsupport::TempDir dir;
    const fs::path root = dir.path();
    const fs::path bin = root / "prefix" / "bin";
    installProgram(WRAPPER_SCRIPT, bin / "tarvixlauncher-user");
    installProgram(STANDIN_PATH, bin / "tarvixlauncher");
    // Started through a link, as from a directory on PATH that links to it.
    fs::create_directories(root / "links");
    fs::create_symlink(bin / "tarvixlauncher-user", root / "links" / "tarvixlauncher-user");

    using Env = std::map<std::string, std::optional<std::string>>;
    const std::string home = (root / "home").string();
    struct Case {
        const char* why;
        Env env;
        fs::path dir;  // where the launcher must start
    };
    const Case cases[] = {
        {"XDG_DATA_HOME set",
         {{"XDG_DATA_HOME", (root / "data").string()}, {"HOME", home}},
         root / "data" / "tarvixlauncher" / "catalogue"},
        {"the same again, the directory there",
         {{"XDG_DATA_HOME", (root / "data").string()}, {"HOME", home}},
         root / "data" / "tarvixlauncher" / "catalogue"},
        {"XDG_DATA_HOME unset",
         {{"XDG_DATA_HOME", std::nullopt}, {"HOME", home}},
         root / "home" / ".local" / "share" / "tarvixlauncher" / "catalogue"},
        {"XDG_DATA_HOME relative, so ignored",
         {{"XDG_DATA_HOME", "data"}, {"HOME", home}},
         root / "home" / ".local" / "share" / "tarvixlauncher" / "catalogue"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Env env = c.env;
        const std::string record = dir.file("record" + std::to_string(++n));
        env["TARVIX_STANDIN_RECORD"] = record;
        const pid_t pid =
            testsupport::spawnWith({(root / "links" / "tarvixlauncher-user").string()}, env);
        ASSERT_GT(pid, 0);
        const auto got = testsupport::waitForStandIn(record);
        if (got) testsupport::endStandIn(*got);
        testsupport::waitExit(pid);
        ASSERT_TRUE(got);
        // The wrapper replaced itself with the launcher: same process.
        EXPECT_EQ(got->pid, pid);
        EXPECT_EQ(got->exe, (bin / "tarvixlauncher").string());
        EXPECT_EQ(got->cwd, c.dir.string());
        EXPECT_EQ(got->argv.size(), 1u);
    }
}

}  // namespace
