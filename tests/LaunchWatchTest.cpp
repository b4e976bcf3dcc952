#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ProcessStart.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::Launch;
using platform::LaunchEnd;
using platform::LaunchWatch;
using Kind = platform::LaunchEnd::Kind;

// Short enough for the suite, long enough for a loaded machine to end a
// program that ends at once.
constexpr std::chrono::milliseconds kTestWatch{1000};

// With WNOHANG, waitpid gives 0 while a child still runs and a pid for one that has ended, so only
// -1 with ECHILD means no child at all. A finished child found here is reaped by the call, so a
// second call could pass where the first failed.
bool hasNoChild() {
    errno = 0;
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// Each entry pairs the number with its target, so a descriptor closed and reused for something
// else also shows as a difference. The listing includes the descriptor that reads the directory
// itself; it is there in every snapshot, so two snapshots still compare equal.
std::vector<std::string> openDescriptors() {
    std::vector<std::string> fds;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        fds.push_back(entry.path().filename().string() + " -> " +
                      fs::read_symlink(entry.path(), ec).string());
    }
    // /proc gives no promised order, and the lists are compared whole.
    std::sort(fds.begin(), fds.end());
    return fds;
}

// Alive and not a zombie waiting for whoever reaps orphans here.
bool running(pid_t pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return false;
    char state = 'Z';
    // The fields are "pid (name) state"; the starred ones are not counted, so a full match returns
    // 1.
    const int got = std::fscanf(f, "%*d (%*[^)]) %c", &state);
    std::fclose(f);
    return got == 1 && state != 'Z' && state != 'X';
}

// Waits without consuming anything, so the report is still there for takeReport. A timeout (0) and
// an error (-1) both count as not readable.
bool readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1;
}

Launch standIn(std::vector<std::string> args, std::string logPath) {
    Launch l{LAUNCH_STAND_IN_PATH, std::move(args), {}};
    l.logPath = std::move(logPath);
    return l;
}

struct WatchCase {
    const char* name;
    std::vector<std::string> args;
    Kind kind;
    // The exit status for kExited, the signal number for kSignaled, 0 for kRunning.
    int value;
    std::string logHolds;  // "" for a log left empty
};

// The last case sleeps 2000 ms against a watch of 1000 ms, so its later exit status of 1 must not
// show in the report.
const WatchCase kWatchCases[] = {
    {"ExitsZeroAtOnce", {"exit0"}, Kind::kExited, 0, ""},
    {"ExitsThreeAfterTwoLines",
     {"exit3"},
     Kind::kExited,
     3,
     "out: starting\ncannot open roms/seikan.zip: bad archive\nゲームを開けません\n"},
    {"KilledBySegv", {"segv"}, Kind::kSignaled, SIGSEGV, ""},
    {"ExitsAfterTheWatch", {"late", "2000"}, Kind::kRunning, 0, ""},
};

// Starts `l` watched for `time`.
platform::Status startWatchedFor(const Launch& l, LaunchWatch& watch,
                                 std::chrono::milliseconds time) {
    // The starter is gone when this returns, so the watch must work without it.
    platform::PosixProcessStart starter;
    starter.setWatchTime(time);
    return starter.startWatched(l, watch);
}

class LaunchWatchTest : public ::testing::TestWithParam<WatchCase> {
protected:
    testsupport::TempDir m_state;
    testsupport::TempDir m_cwd;
};

TEST_P(LaunchWatchTest, TellsHowTheProgramEndedAndKeepsItsOutput) {
    const WatchCase& c = GetParam();
    // The guard is a local, so the old directory is back before the fixture removes m_cwd.
    testsupport::ScopedCwd inCwd(m_cwd.path());
    const std::string log = m_state.file("launch.log");
    LaunchWatch watch;
    const auto began = std::chrono::steady_clock::now();
    const platform::Status status = startWatchedFor(standIn(c.args, log), watch, kTestWatch);
    ASSERT_TRUE(status.ok()) << status.error();
    ASSERT_GE(watch.reportFd(), 0);
    // Ten times the watch time: a report that never comes fails here instead of blocking in
    // takeReport.
    ASSERT_TRUE(readable(watch.reportFd(), 10000)) << "no report after the watch";
    const std::optional<LaunchEnd> end = watch.takeReport();
    std::printf("[ timing ] %s: report after %lld ms\n", c.name,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - began)
                                           .count()));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, c.kind);
    EXPECT_EQ(end->value, c.value);
    EXPECT_EQ(watch.logPath(), log);
    // The limit of 1 MiB is far above any expected log, so the tail is the whole text.
    EXPECT_EQ(watch.logTail(1 << 20), c.logHolds);
    EXPECT_EQ(testsupport::readFile(log), c.logHolds);
    EXPECT_TRUE(hasNoChild());
}

INSTANTIATE_TEST_SUITE_P(, LaunchWatchTest, ::testing::ValuesIn(kWatchCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

class LaunchWatchRunTest : public ::testing::Test {
protected:
    testsupport::TempDir m_state;
    testsupport::TempDir m_cwd;
};

// Still running after the watch: told as such, detached from the launcher, and
// its log keeps what it writes later.
TEST_F(LaunchWatchRunTest, ProgramStillRunningIsLeftAloneDetached) {
    const std::string pidFile = m_cwd.file("pid");
    LaunchWatch watch;
    ASSERT_TRUE(startWatchedFor(standIn({"stay", pidFile}, m_state.file("log")), watch,
                                std::chrono::milliseconds(300))
                    .ok());
    // Called with no poll before it, so takeReport itself has to wait out the 300 ms.
    const std::optional<LaunchEnd> end = watch.takeReport();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, Kind::kRunning);
    EXPECT_TRUE(hasNoChild()) << "the running program is a child of the launcher";
    const pid_t pid = static_cast<pid_t>(std::atol(testsupport::readFile(pidFile).c_str()));
    // Text without a number gives 0, and getsid(0) below would then ask about the launcher itself.
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(running(pid)) << "the program did not outlive the watch";
    EXPECT_NE(getsid(pid), getsid(0));
    testsupport::writeFile(pidFile + ".go", "");
    for (int i = 0; i < 500 && running(pid); ++i) usleep(10000);
    EXPECT_FALSE(running(pid)) << "the program did not end when released";
}

// A long output goes whole to the log; the tail is its end only.
TEST_F(LaunchWatchRunTest, LongOutputIsKeptWholeAndTheTailIsItsEnd) {
    const std::string log = m_state.file("log");
    LaunchWatch watch;
    ASSERT_TRUE(startWatchedFor(standIn({"big", "4000000"}, log), watch, kTestWatch).ok());
    const std::optional<LaunchEnd> end = watch.takeReport();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, Kind::kExited);
    EXPECT_EQ(end->value, 2);
    // 40,000 lines of 99 x and a line end make 4,000,000 bytes; "the very last line" with its line
    // end adds 19.
    EXPECT_EQ(fs::file_size(log), 4000000U + 19U);
    const std::string tail = watch.logTail(200);
    EXPECT_EQ(tail.size(), 200U);
    // The last 119 of the 200 bytes are checked: one full line of 100 and the final 19. The other
    // 81 are the end of the line before.
    EXPECT_TRUE(tail.ends_with(std::string(99, 'x') + "\nthe very last line\n")) << tail;
}

// Each launch gets a file of its own: one still running keeps writing to its
// file when the next launch puts a new one in place.
TEST_F(LaunchWatchRunTest, EachLaunchHasALogOfItsOwn) {
    // Neither sub nor sub/dir exists yet; the start has to make them.
    const std::string log = m_state.file("sub/dir/log");
    LaunchWatch first;
    LaunchWatch second;
    ASSERT_TRUE(startWatchedFor(standIn({"exit3"}, log), first, kTestWatch).ok());
    ASSERT_TRUE(startWatchedFor(standIn({"exit0"}, log), second, kTestWatch).ok());
    ASSERT_TRUE(first.takeReport());
    ASSERT_TRUE(second.takeReport());
    // The path now names the second launch's empty file, so this text can only come from the first
    // launch's own file.
    EXPECT_NE(first.logTail(1000), "");
    EXPECT_EQ(second.logTail(1000), "");
    EXPECT_EQ(testsupport::readFile(log), "");
}

// A log that cannot be made does not stop the launch.
TEST_F(LaunchWatchRunTest, LogThatCannotBeMadeDoesNotStopTheLaunch) {
    // A regular file stands where the log's directory would be, so no log can be created under it.
    testsupport::writeFile(m_state.file("file"), "");
    LaunchWatch watch;
    ASSERT_TRUE(
        startWatchedFor(standIn({"exit0"}, m_state.file("file/log")), watch, kTestWatch).ok());
    EXPECT_EQ(watch.logFd(), -1);
    EXPECT_EQ(watch.logPath(), "");
    const std::optional<LaunchEnd> end = watch.takeReport();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, Kind::kExited);
}

// A watch given up early ends its middle process only; the program runs on.
TEST_F(LaunchWatchRunTest, WatchGivenUpLeavesNoChildAndTheProgramRunning) {
    const std::string pidFile = m_cwd.file("pid");
    {
        // The inner scope destroys the watch without its report being taken.
        LaunchWatch watch;
        ASSERT_TRUE(startWatchedFor(standIn({"stay", pidFile}, ""), watch, kTestWatch).ok());
        for (int i = 0; i < 500 && !fs::exists(pidFile); ++i) usleep(10000);
    }
    EXPECT_TRUE(hasNoChild());
    const pid_t pid = static_cast<pid_t>(std::atol(testsupport::readFile(pidFile).c_str()));
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(running(pid));
    testsupport::writeFile(pidFile + ".go", "");
}

// Many failing and lasting launches at once: no descriptor stays open in the
// launcher, and after every watch no child and no zombie.
TEST_F(LaunchWatchRunTest, ManyLaunchesTogetherLeaveNoDescriptorAndNoChild) {
    const std::vector<std::string> before = openDescriptors();
    std::vector<LaunchWatch> watches(100);
    for (std::size_t i = 0; i < watches.size(); ++i) {
        // Even rows exit with 3 at once; odd rows sleep 1500 ms, past the 500 ms watch, and count
        // as running. That gives 50 of each.
        const std::vector<std::string> args =
            i % 2 ? std::vector<std::string>{"late", "1500"} : std::vector<std::string>{"exit3"};
        const platform::Status status =
            startWatchedFor(standIn(args, m_state.file("log" + std::to_string(i))), watches[i],
                            std::chrono::milliseconds(500));
        ASSERT_TRUE(status.ok()) << status.error();
    }
    int failed = 0;
    int lasting = 0;
    for (LaunchWatch& watch : watches) {
        const std::optional<LaunchEnd> end = watch.takeReport();
        ASSERT_TRUE(end);
        if (end->kind == Kind::kExited && end->value == 3) ++failed;
        if (end->kind == Kind::kRunning) ++lasting;
    }
    EXPECT_EQ(failed, 50);
    EXPECT_EQ(lasting, 50);
    EXPECT_TRUE(hasNoChild());
    // The watches may hold descriptors for as long as they live, so they go before the second
    // snapshot.
    watches.clear();
    EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
