// The demo's whole flow without the real emulator: a copy of the demo with the
// stand-in as emulator/Tarvix.exe, a game selected and started as the main
// window does it; and the menu's wrapper, which starts the launcher in the
// user's own catalogue directory or in a copy of the installed demo.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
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

using Env = std::map<std::string, std::optional<std::string>>;

// The wrapper installed under `prefix` as cmake --install puts it, with the
// stand-in as the launcher beside it, since the stand-in records where it was
// started; and, when `withDemo`, the demo (read-only, as in a system
// directory) and its stand-in emulator.
struct WrapperInstall {
    WrapperInstall(const fs::path& prefix, bool withDemo) {
        const fs::path bin = prefix / "bin";
        installProgram(WRAPPER_SCRIPT, wrapper = bin / "tarvixlauncher-user");
        installProgram(STANDIN_PATH, launcher = bin / "tarvixlauncher");
        if (!withDemo) return;
        demo = (bin / WRAPPER_DEMO).lexically_normal();
        emulator = (bin / WRAPPER_STANDIN).lexically_normal();
        fs::create_directories(demo.parent_path());
        fs::copy(TARVIX_DEMO_DIR, demo, fs::copy_options::recursive);
        for (const auto& entry : fs::recursive_directory_iterator(demo)) {
            fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write,
                            fs::perm_options::remove);
        }
        installProgram(STANDIN_PATH, emulator);
    }
    fs::path wrapper, launcher, demo, emulator;
};

// Starts the wrapper with `env` and waits for the launcher it starts. The
// launcher's record, or nothing when none started: the wrapper ended first.
std::optional<StandInRecord> startWrapper(const fs::path& wrapper, Env env,
                                          const std::string& record) {
    env["TARVIX_STANDIN_RECORD"] = record;
    const pid_t pid = testsupport::spawnWith({wrapper.string()}, env);
    if (pid <= 0) return std::nullopt;
    while (!testsupport::exists(record)) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto got = testsupport::waitForStandIn(record);
    if (got) testsupport::endStandIn(*got);
    testsupport::waitExit(pid);
    // The wrapper replaced itself with the launcher: the same process.
    if (got) {
        EXPECT_EQ(got->pid, pid);
    }
    return got;
}

bool ownerMayWrite(const fs::path& p) {
    return (fs::status(p).permissions() & fs::perms::owner_write) != fs::perms::none;
}

TEST(DesktopWrapper, StartsTheLauncherBesideItInThePerUserCatalogue) {
    testsupport::TempDir dir;
    const fs::path root = dir.path();
    const WrapperInstall install(root / "prefix", false);
    // Started through a link, as from a directory on PATH that links to it.
    fs::create_directories(root / "links");
    fs::create_symlink(install.wrapper, root / "links" / "tarvixlauncher-user");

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
        const auto got = startWrapper(root / "links" / "tarvixlauncher-user", c.env,
                                      dir.file("record" + std::to_string(++n)));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->exe, install.launcher.string());
        EXPECT_EQ(got->cwd, c.dir.string());
        EXPECT_EQ(got->argv.size(), 1u);
    }
}

TEST(DesktopWrapper, CopiesTheInstalledDemoOnFirstUseAndStartsThere) {
    testsupport::TempDir dir;
    const fs::path root = dir.path();
    const WrapperInstall install(root / "usr", true);
    const Env env{{"XDG_DATA_HOME", (root / "data").string()}, {"HOME", std::nullopt}};
    const fs::path copy = root / "data" / "tarvixlauncher" / "demo";

    // A private umask, which the copy keeps as any new directory would.
    const mode_t umaskBefore = ::umask(027);
    auto got = startWrapper(install.wrapper, env, dir.file("record1"));
    ::umask(umaskBefore);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->cwd, copy.string());
    EXPECT_EQ(fs::status(copy).permissions(), fs::perms(0750));
    for (const char* name : {"QVT.ini", "QVT.CSV", "pictures/seikan.bmp", "roms/seikan.zip"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(testsupport::readFile((copy / name).string()),
                  testsupport::readFile((install.demo / name).string()));
        // The user's own copy, though the installed demo is read-only.
        EXPECT_TRUE(ownerMayWrite(copy / name));
    }
    EXPECT_TRUE(ownerMayWrite(copy));
    // The demo's settings name emulator/ as the emulator directory.
    const fs::path emulator = copy / "emulator" / "Tarvix.exe";
    EXPECT_TRUE(fs::is_symlink(emulator));
    EXPECT_TRUE(fs::equivalent(emulator, install.emulator));
    EXPECT_EQ(testsupport::entries((root / "data" / "tarvixlauncher").string()),
              std::vector<std::string>{"demo"});

    // What the user changed in the copy stays: it is not copied again.
    testsupport::writeFile((copy / "QVT.CSV").string(), "\"mine\",\"me\",\"mine\",\"RPG\"\r\n");
    got = startWrapper(install.wrapper, env, dir.file("record2"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->cwd, copy.string());
    EXPECT_EQ(testsupport::readFile((copy / "QVT.CSV").string()),
              "\"mine\",\"me\",\"mine\",\"RPG\"\r\n");

    // A catalogue of the user's own comes before the demo.
    const fs::path catalogue = root / "data" / "tarvixlauncher" / "catalogue";
    fs::create_directories(catalogue);
    got = startWrapper(install.wrapper, env, dir.file("record3"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->cwd, catalogue.string());
}

TEST(DesktopWrapper, StartsAtOnceAllStartOnOneWholeDemoCopy) {
    testsupport::TempDir dir;
    const fs::path root = dir.path();
    const WrapperInstall install(root / "usr", true);
    const fs::path copy = root / "data" / "tarvixlauncher" / "demo";
    constexpr int kStarts = 6;
    std::vector<pid_t> pids;
    for (int i = 0; i < kStarts; ++i) {
        pids.push_back(testsupport::spawnWith(
            {install.wrapper.string()},
            {{"XDG_DATA_HOME", (root / "data").string()},
             {"TARVIX_STANDIN_RECORD", dir.file("record" + std::to_string(i))}}));
        ASSERT_GT(pids.back(), 0);
    }
    for (int i = 0; i < kStarts; ++i) {
        SCOPED_TRACE(i);
        const auto got = testsupport::waitForStandIn(dir.file("record" + std::to_string(i)));
        if (got) testsupport::endStandIn(*got);
        testsupport::waitExit(pids[i]);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->pid, pids[i]);
        EXPECT_EQ(got->cwd, copy.string());
    }
    // The copies that lost the race are gone; the winner's is whole.
    EXPECT_EQ(testsupport::entries((root / "data" / "tarvixlauncher").string()),
              std::vector<std::string>{"demo"});
    EXPECT_EQ(testsupport::entries(copy.string()),
              (std::vector<std::string>{"QVT.CSV", "QVT.ini", "emulator", "pictures", "roms"}));
    EXPECT_EQ(testsupport::entries((copy / "emulator").string()),
              std::vector<std::string>{"Tarvix.exe"});
    EXPECT_EQ(testsupport::entries((copy / "roms").string()),
              testsupport::entries((install.demo / "roms").string()));
    EXPECT_EQ(testsupport::entries((copy / "pictures").string()),
              testsupport::entries((install.demo / "pictures").string()));
}

// From the menu, an error before the launcher starts goes unseen and nothing
// opens; so the launcher starts whatever cannot be made, in the current
// directory, and says itself what cannot be saved.
TEST(DesktopWrapper, StartsTheLauncherEvenWhereItsDirectoryCannotBeMade) {
    testsupport::TempDir dir;
    const fs::path root = dir.path();
    // Below a plain file nothing can be made, whoever runs the test (root too).
    testsupport::writeFile(dir.file("file"), "");
    const std::string blocked = (root / "file" / "home").string();
    const fs::path here = root / "here";
    fs::create_directories(here);
    const testsupport::ScopedCwd cwd(here.string());

    struct Case {
        const char* why;
        Env env;
    };
    const Case cases[] = {
        {"HOME and XDG_DATA_HOME unset", {{"HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}}},
        {"HOME unset, XDG_DATA_HOME relative", {{"HOME", std::nullopt}, {"XDG_DATA_HOME", "data"}}},
        {"HOME empty", {{"HOME", ""}, {"XDG_DATA_HOME", std::nullopt}}},
        {"HOME where nothing can be made", {{"HOME", blocked}, {"XDG_DATA_HOME", std::nullopt}}},
        {"XDG_DATA_HOME where nothing can be made",
         {{"HOME", (root / "home").string()}, {"XDG_DATA_HOME", blocked}}},
    };
    int n = 0;
    for (const bool withDemo : {false, true}) {
        const WrapperInstall install(root / (withDemo ? "with-demo" : "plain"), withDemo);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.why) + (withDemo ? ", demo installed" : ""));
            const auto got =
                startWrapper(install.wrapper, c.env, dir.file("record" + std::to_string(++n)));
            ASSERT_TRUE(got);
            EXPECT_EQ(got->cwd, here.string());
            EXPECT_EQ(got->exe, install.launcher.string());
        }
    }
    EXPECT_TRUE(testsupport::entries(here.string()).empty());
    EXPECT_FALSE(fs::exists(root / "home"));
}

// A home the user may not write (a shared or read-only one) still starts the
// demo copy made before, and nothing is written for it.
TEST(DesktopWrapper, ADemoCopyInAReadOnlyDataDirectoryIsUsed) {
    testsupport::TempDir dir;
    const fs::path root = dir.path();
    const WrapperInstall install(root / "usr", true);
    const Env env{{"XDG_DATA_HOME", (root / "data").string()}};
    ASSERT_TRUE(startWrapper(install.wrapper, env, dir.file("record1")));
    const fs::path base = root / "data" / "tarvixlauncher";
    fs::permissions(base, fs::perms(0555));
    const auto got = startWrapper(install.wrapper, env, dir.file("record2"));
    fs::permissions(base, fs::perms(0755));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->cwd, (base / "demo").string());
    EXPECT_EQ(testsupport::entries(base.string()), std::vector<std::string>{"demo"});
}

}  // namespace
