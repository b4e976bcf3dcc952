// Launches through real Wine, of two Windows stand-ins for the emulator built
// with mingw-w64 (tests/wine/ArgsRecorder.c): one reads its command line in
// the ANSI code page, one as UTF-16. Both must get the ROM path so that they open
// the ROM, whole where the code page holds it, under each locale the launcher
// may run in. All launches share one Wine directory, made once: its first start
// takes seconds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Paths.h"
#include "platform/ProcessStart.h"
#include "platform/Wine.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// Runs `argv` and waits for it; its output goes to `log`. The exit status, or -1.
int run(std::vector<std::string> argv, const std::string& log) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// One Wine directory for every test here, with Wine's own windows and its
// offers to install more kept away: nothing here draws. Its menu builder,
// which would put the prefix's programs into the desktop's menus under the
// home, is off, and its server's directory is in TMPDIR, made here: at the end
// the home holds nothing of Wine's, and nothing is left behind.
class WinePrefix : public ::testing::Environment {
public:
    void SetUp() override {
        if (std::string(RECORDER_A).empty()) {
            m_skip = "mingw-w64 (x86_64-w64-mingw32-gcc) was not found when the build was set up";
            return;
        }
        m_wineserver = platform::findOnPath("wineserver");
        const std::string wineboot = platform::findOnPath("wineboot");
        if (platform::findOnPath("wine").empty() || wineboot.empty() || m_wineserver.empty()) {
            m_skip = "Wine (wine, wineboot, wineserver) is not on PATH";
            return;
        }
        m_vars.emplace_back(std::make_unique<ScopedEnv>("WINEPREFIX", m_dir.file("prefix")));
        m_vars.emplace_back(std::make_unique<ScopedEnv>("WINEDEBUG", "-all"));
        m_vars.emplace_back(std::make_unique<ScopedEnv>("WINEDLLOVERRIDES",
                                                        "mscoree,mshtml=;winemenubuilder.exe=d"));
        fs::create_directory(m_dir.file("tmp"));
        m_vars.emplace_back(std::make_unique<ScopedEnv>("TMPDIR", m_dir.file("tmp")));
        m_vars.emplace_back(std::make_unique<ScopedEnv>("DISPLAY", std::nullopt));
        m_vars.emplace_back(std::make_unique<ScopedEnv>("WAYLAND_DISPLAY", std::nullopt));
        fs::create_directory(m_dir.file("prefix"));
        const std::string log = m_dir.file("wineboot.log");
        const auto start = std::chrono::steady_clock::now();
        // Kept running between the launches, which then start in well under a second.
        const bool made = run({m_wineserver, "-p"}, log) == 0 && run({wineboot, "-i"}, log) == 0;
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        if (!made) {
            m_skip = "Wine cannot run here: " + readAll(log);
            return;
        }
        std::printf("The Wine directory took %lld ms to make.\n",
                    static_cast<long long>(took.count()));
    }
    void TearDown() override {
        if (!m_wineserver.empty() && m_skip.empty()) {
            run({m_wineserver, "-k"}, m_dir.file("wineboot.log"));
            run({m_wineserver, "-w"}, m_dir.file("wineboot.log"));
            const testsupport::TestHome* home = testsupport::TestHome::outermost();
            if (!home) {
                ADD_FAILURE() << "the program runs in no home of its own";
            } else {
                EXPECT_EQ(home->written(), std::vector<std::string>{})
                    << "Wine wrote into the home " << home->path();
            }
        }
        m_vars.clear();
    }
    const std::string& skip() const { return m_skip; }

private:
    TempDir m_dir;
    std::string m_wineserver;
    std::string m_skip;
    std::vector<std::unique_ptr<ScopedEnv>> m_vars;
};

WinePrefix* g_prefix = nullptr;

// "/a/b" as Wine's Z: drive names it.
std::string zDrive(const std::string& path) {
    std::string out = "Z:";
    for (char c : path) out += c == '/' ? '\\' : c;
    return out;
}

bool isAscii(const std::string& s) {
    for (unsigned char c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

// What a recorder wrote: "acp", "commandline", "arg", and "opened" or "failed".
using Record = std::map<std::string, std::string>;

std::optional<Record> waitForRecord(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!testsupport::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Record record;
    std::istringstream in(readAll(path));
    for (std::string line; std::getline(in, line);) {
        const std::size_t space = line.find(' ');
        record[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return record;
}

struct Recorder {
    const char* kind;
    const char* exe;
};
const Recorder kRecorders[] = {{"A", RECORDER_A}, {"W", RECORDER_W}};

// Each case in its own directories: the emulator's holds Japanese too, as a
// user's may.
class WineRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_prefix->skip().empty()) GTEST_SKIP() << g_prefix->skip();
        m_cwd.emplace(cwd.path());
    }

    // The launcher's locale, as a desktop session sets it.
    struct LauncherLocale {
        explicit LauncherLocale(const std::string& name)
            : all("LC_ALL", std::nullopt), ctype("LC_CTYPE", std::nullopt), lang("LANG", name) {}
        ScopedEnv all, ctype, lang;
    };

    // Starts both recorders on `rom` (relative to a fresh directory, made with the
    // contents "PK <rom>") and checks what each got.
    void launchBoth(const std::string& launcherLocale, const std::string& japaneseLocale,
                    const std::string& rom, bool whole) {
        const LauncherLocale locale(launcherLocale);
        const TempDir base;
        const std::string romPath = base.file(rom);
        fs::create_directories(fs::path(romPath).parent_path());
        const std::string contents = "PK " + std::to_string(++m_roms);
        testsupport::writeFile(romPath, contents);

        platform::PosixProcessStart starter(japaneseLocale);
        std::vector<std::string> exes;
        for (const Recorder& r : kRecorders) {
            const std::string emulatorDir = base.file(std::string("エミュ ") + r.kind);
            fs::create_directory(emulatorDir);
            exes.push_back(emulatorDir + "/Tarvix.exe");
            fs::copy_file(r.exe, exes.back());
            fs::remove(cwd.file(std::string("recorder-") + r.kind + ".txt"));
            const platform::Status status =
                starter.start(platform::Launch{"Tarvix.exe", {romPath, "-v"}, emulatorDir, 1});
            ASSERT_TRUE(status.ok()) << status.error();
        }
        for (std::size_t i = 0; i < std::size(kRecorders); ++i) {
            SCOPED_TRACE(std::string("recorder ") + kRecorders[i].kind);
            const auto got =
                waitForRecord(cwd.file(std::string("recorder-") + kRecorders[i].kind + ".txt"));
            ASSERT_TRUE(got) << "the recorder wrote nothing";
            Record r = *got;
            std::printf("  %-12s %s: acp %s, arg %s, %s\n", launcherLocale.c_str(),
                        kRecorders[i].kind, r["acp"].c_str(), r["arg"].c_str(),
                        r.count("opened") ? "opens" : ("fails " + r["failed"]).c_str());
            EXPECT_EQ(r["opened"], contents) << "the ROM did not open: error " << r["failed"];
            if (whole) {
                EXPECT_EQ(r["arg"], zDrive(romPath));
                EXPECT_NE(r["commandline"].find(zDrive(exes[i])), std::string::npos)
                    << r["commandline"];
                // What a Japanese program needs for its own texts as well.
                EXPECT_EQ(r["acp"], "932");
            } else {
                // The short form, which every code page holds.
                EXPECT_TRUE(isAscii(r["arg"])) << r["arg"];
            }
            EXPECT_NE(r["commandline"].find(r["arg"]), std::string::npos) << r["commandline"];
            EXPECT_TRUE(r["commandline"].ends_with(" -v")) << r["commandline"];
        }
    }

    TempDir cwd;  // where the recorders write

private:
    std::optional<testsupport::ScopedCwd> m_cwd;
    int m_roms = 0;
};

// A UTF-8 desktop locale other than Japanese: scripts/test.sh makes en_US.UTF-8.
const char kDesktopLocale[] = "en_US.UTF-8";
const char kRom[] = "ロム dir/ゲーム 1.zip";

void expectLocalesThere() {
    for (const char* name : {platform::wine::kJapaneseLocale, kDesktopLocale}) {
        locale_t loc = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
        EXPECT_NE(loc, static_cast<locale_t>(0))
            << name << " is not on this machine; scripts/test.sh makes it";
        if (loc) freelocale(loc);
    }
}

TEST_F(WineRecorderTest, JapanesePathArrivesWholeUnderEveryLauncherLocale) {
    expectLocalesThere();
    for (const char* launcher : {"C", "C.UTF-8", kDesktopLocale, "ja_JP.UTF-8"}) {
        SCOPED_TRACE(launcher);
        launchBoth(launcher, platform::wine::kJapaneseLocale, kRom, true);
    }
}

// Code page 932 lacks Hangul, "€" and "ü"; a directory unpacked from a Windows
// archive has a name in code page 932 bytes, which is no UTF-8.
TEST_F(WineRecorderTest, PathCodePage932LacksArrivesInShortForm) {
    expectLocalesThere();
    for (const char* rom : {"Über dir/한국 €.zip", "\x83\x8d\x83\x80/game.zip"}) {
        SCOPED_TRACE(rom);
        launchBoth("C.UTF-8", platform::wine::kJapaneseLocale, rom, false);
    }
}

// On a machine without the Japanese locale, what the code page holds is unknown
// beyond ASCII: a Japanese path goes in short form, unless the launcher's own
// locale is Japanese.
TEST_F(WineRecorderTest, WithoutAJapaneseLocaleTheRomStillOpens) {
    expectLocalesThere();
    const char* missing = "xx_XX.UTF-8";
    for (const char* launcher : {"C", "C.UTF-8", kDesktopLocale}) {
        SCOPED_TRACE(launcher);
        launchBoth(launcher, missing, kRom, false);
    }
    launchBoth("ja_JP.UTF-8", missing, kRom, true);
}

// A Windows program that ends at once with a failure, started through Wine
// under watch: its status is told, and what it wrote, passed on through Wine,
// is in its log.
TEST_F(WineRecorderTest, AnEarlyEndUnderWineIsToldWithWhatItWrote) {
    const TempDir base;
    const std::string emulatorDir = base.file("emulator");
    fs::create_directory(emulatorDir);
    fs::copy_file(EARLY_EXIT, emulatorDir + "/Tarvix.exe");
    const std::string rom = base.file("seikan.zip");
    testsupport::writeFile(rom, "PK");
    platform::PosixProcessStart starter;
    // Wine's own start takes a while: the watch is long enough for it.
    starter.setWatchTime(std::chrono::seconds(60));
    platform::Launch launch{"Tarvix.exe", {rom}, emulatorDir, 1};
    launch.logPath = base.file("launch.log");
    platform::LaunchWatch watch;
    const platform::Status status = starter.startWatched(launch, watch);
    ASSERT_TRUE(status.ok()) << status.error();
    const auto end = watch.takeReport();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->kind, platform::LaunchEnd::Kind::kExited);
    EXPECT_EQ(end->value, 3);
    const std::string log = watch.logTail(16 * 1024);
    EXPECT_NE(log.find("seikan.zip: bad archive"), std::string::npos) << log;
}

}  // namespace

int main(int argc, char** argv) {
    const testsupport::TestHome home;
    ::testing::InitGoogleTest(&argc, argv);
    g_prefix = new WinePrefix;
    ::testing::AddGlobalTestEnvironment(g_prefix);  // gtest owns it
    return RUN_ALL_TESTS();
}
