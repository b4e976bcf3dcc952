// The launcher's start-up as a process of its own: which of its threads opens
// glibc's converters. The catalogue is read on a thread while the toolkit
// starts and sets the process's locale, which glibc's converters read; so
// every converter must be opened on the main thread, the decoding table before
// the reading thread starts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "formats/LastGame.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace {

constexpr int kPaintedFd = 3;

// Starts the launcher in `dir`, with this process's environment but for the
// variables `env` sets, until its list has painted its rows (ui/PaintedSignal.h
// tells), then ends it. Whether it painted.
bool runUntilPainted(const std::string& dir, const std::vector<std::string>& env) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = name == "DISPLAY=" || name == "WAYLAND_DISPLAY=";
        for (const std::string& set : env) replaced = replaced || set.starts_with(name);
        if (!replaced) entries.push_back(entry);
    }
    entries.insert(entries.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kPaintedFd);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::string program = TARVIX_LAUNCHER_PATH;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    bool painted = false;
    if (started == 0) {
        pollfd p{fds[0], POLLIN, 0};
        char byte = 0;
        // The limit only keeps a launcher that never paints from hanging the suite.
        painted = ::poll(&p, 1, 60'000) == 1 && ::read(fds[0], &byte, 1) == 1;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(fds[0]);
    return painted;
}

TEST(Startup, OnlyTheMainThreadOpensConverters) {
    testsupport::TempDir dir;
    const std::string root = std::filesystem::canonical(dir.path()).string();
    const std::string games = root + "/games";
    for (const char* sub : {"/games", "/home", "/state", "/data", "/config", "/cache"}) {
        std::filesystem::create_directory(root + sub);
    }
    ASSERT_EQ(::mkdir((root + "/run").c_str(), 0700), 0);
    // With the settings file the main window shows its list at once.
    testsupport::writeFile(games + "/QVT.ini", "[Tarvix]\r\nRomDirectry=roms/\r\n");
    // "ゲーム" by "メーカー", and a second game; the names in code page 932.
    testsupport::writeFile(games + "/QVT.CSV",
                           "\"\x83\x51\x81\x5B\x83\x80\",\"\x83\x81\x81\x5B\x83\x4A\x81\x5B\","
                           "\"abc\",\"\x83\x41\"\r\n"
                           "\"\x83\x5C\x83\x74\x83\x67\",\"x\",\"def\",\"y\"\r\n");
    // A game remembered from an earlier run: the reading thread finds its row
    // and decodes that record.
    ASSERT_TRUE(
        formats::writeLastGame(root + "/state/tarvixlauncher", games, {"abc", "ゲーム"}).ok());

    const std::string record = root + "/converters";
    const char* asan = std::getenv("ASAN_OPTIONS");
    ASSERT_TRUE(runUntilPainted(
        games, {
                   "HOME=" + root + "/home",
                   "XDG_STATE_HOME=" + root + "/state",
                   "XDG_DATA_HOME=" + root + "/data",
                   "XDG_CONFIG_HOME=" + root + "/config",
                   "XDG_CACHE_HOME=" + root + "/cache",
                   "XDG_RUNTIME_DIR=" + root + "/run",
                   "QT_QPA_PLATFORM=offscreen",
                   "LD_PRELOAD=" ICONV_RECORDER_PATH,
                   // A sanitized launcher accepts the recorder ahead of its runtime.
                   std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0",
                   "TARVIX_ICONV_RECORD=" + record,
                   "TARVIX_BENCH_PAINTED_FD=" + std::to_string(kPaintedFd),
               }));

    std::istringstream lines(testsupport::readFile(record));
    std::vector<std::string> opened;
    for (std::string line; std::getline(lines, line);) opened.push_back(line);
    // The decoding table was made: the recorder saw the start-up.
    EXPECT_NE(std::find(opened.begin(), opened.end(), "main CP932 -> UTF-8"), opened.end());
    for (const std::string& line : opened) EXPECT_TRUE(line.starts_with("main ")) << line;
}

}  // namespace
