#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/ProcessStart.h"
#include "tests/support/FakeTarvixRecord.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::Launch;
using testsupport::FakeRecord;

// The test process has no child left, running or zombie.
bool hasNoChild() {
    errno = 0;
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

std::string currentDir() {
    std::error_code ec;
    return fs::current_path(ec).string();
}

enum class Kind { kFake, kNotExecutable, kDirectory, kGarbage };

// Puts something named `name` into dir: the fake, the fake without execute
// permission (root cannot run it either), a directory, or executable bytes that
// are no program. The garbage holds a shell line: were it handed to /bin/sh, it
// would leave a file behind in the current directory.
void place(const std::string& dir, const std::string& name, Kind kind) {
    const std::string path = platform::joinPath(dir, name);
    switch (kind) {
        case Kind::kFake:
            testsupport::installFakeTarvix(dir, name);
            break;
        case Kind::kNotExecutable:
            testsupport::installFakeTarvix(dir, name);
            fs::permissions(path, fs::perms(0644));
            break;
        case Kind::kDirectory:
            fs::create_directory(path);
            break;
        case Kind::kGarbage:
            testsupport::writeFile(path,
                                   std::string("\x01\x02\xfe garbage\ntouch pwned-by-shell\n"));
            fs::permissions(path, fs::perms(0755));
            break;
    }
}

// Each test gets its own current directory and a PATH of two fresh directories, so
// nothing of the machine's is found and what a shell would leave behind shows.
class ProcessStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_inCwd.emplace(m_cwd.path());
        m_path.emplace("PATH", m_path1.path() + ":" + m_path2.path());
        m_record.emplace(testsupport::kFakeRecordVariable, recordPath());
        m_hold.emplace(testsupport::kFakeHoldVariable, std::nullopt);
    }

    std::string recordPath() const { return m_out.file("record"); }
    Launch launch(std::vector<std::string> args = {}) const {
        return Launch{"Tarvix.exe", std::move(args), m_emu.path()};
    }
    // Starts `l`, expecting success, and returns what the fake recorded.
    std::optional<FakeRecord> startAndRecord(const Launch& l) {
        const platform::Status status = m_starter.start(l);
        EXPECT_TRUE(status.ok()) << status.error();
        if (!status.ok()) return std::nullopt;
        auto record = testsupport::waitForFakeRecord(recordPath());
        EXPECT_TRUE(record) << "the fake wrote no record";
        return record;
    }
    bool cwdIsEmpty() const { return fs::is_empty(m_cwd.path()); }

    testsupport::TempDir m_emu;  // the emulator directory of the settings
    testsupport::TempDir m_cwd;
    testsupport::TempDir m_path1;
    testsupport::TempDir m_path2;
    testsupport::TempDir m_out;  // the record, apart from what the child might write
    platform::PosixProcessStart m_starter;

private:
    // Declared after the directories, so they go back before those are removed.
    std::optional<testsupport::ScopedCwd> m_inCwd;
    std::optional<testsupport::ScopedEnv> m_path, m_record, m_hold;
};

// Text from a catalogue or settings file ends up in these arguments: a shell
// anywhere on the way would split, expand or run them.
const std::vector<std::string> kLiteralArgs = {
    "/roms/my game (v1.1).zip",
    "say \"hi\" and 'bye'",
    "a; touch pwned-semicolon",
    "$(touch pwned)",
    "`touch pwned-backtick`",
    "| touch pwned-pipe",
    "> pwned-redirect",
    "-v",  // would be taken as a switch of a shell or of env
    "--",
    "",  // an empty argument is still one argument
    "ゲーム　名前.zip",
    "*",
    "~",
    "$HOME",
    "back\\slash",
    "line\nbreak\ttab",
    "\xff\xfe not UTF-8",
};

TEST_F(ProcessStartTest, ArgumentsArriveLiterallyInTheLaunchersDirectory) {
    place(m_emu.path(), "Tarvix.exe", Kind::kFake);
    const auto record = startAndRecord(launch(kLiteralArgs));
    ASSERT_TRUE(record);

    std::vector<std::string> want = {"Tarvix.exe"};
    want.insert(want.end(), kLiteralArgs.begin(), kLiteralArgs.end());
    EXPECT_EQ(record->argv, want);
    EXPECT_EQ(record->cwd, currentDir());
    EXPECT_TRUE(cwdIsEmpty()) << "something ran the arguments as commands";
}

TEST_F(ProcessStartTest, StartIsDetachedAndLeavesNoChild) {
    place(m_emu.path(), "Tarvix.exe", Kind::kFake);
    const std::string release = m_out.file("release");
    setenv(testsupport::kFakeHoldVariable, release.c_str(), 1);

    // The fake holds until released: a start that waited for the program would
    // return only after the fake gave up, and then no record would come.
    const platform::Status status = m_starter.start(launch({"/roms/game1.zip"}));
    unsetenv(testsupport::kFakeHoldVariable);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_TRUE(hasNoChild()) << "the running emulator is a child of the launcher";

    testsupport::writeFile(release, "");
    const auto record = testsupport::waitForFakeRecord(recordPath());
    ASSERT_TRUE(record) << "the fake was not running detached";
    EXPECT_NE(record->sessionId, getsid(0)) << "the emulator would die with our terminal";
    EXPECT_TRUE(hasNoChild());
}

// Whatever the launcher (or Qt, or whoever started it) set up must not reach the
// emulator: a stray descriptor keeps files and sockets open; an ignored SIGCHLD
// breaks the emulator's own waitpid(); a blocked signal stays blocked across exec.
TEST_F(ProcessStartTest, ProgramStartsWithoutTheLaunchersDescriptorsAndSignals) {
    place(m_emu.path(), "Tarvix.exe", Kind::kFake);
    const int stray = open("/dev/null", O_RDONLY);  // no O_CLOEXEC
    ASSERT_GE(stray, 3);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldChld {};
    struct sigaction oldPipe {};
    sigaction(SIGCHLD, &ignore, &oldChld);
    sigaction(SIGPIPE, &ignore, &oldPipe);
    sigset_t usr1;
    sigset_t oldMask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, &oldMask);

    // With SIGCHLD ignored the kernel reaps the middle child itself; the start
    // must still succeed.
    const platform::Status status = m_starter.start(launch());

    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGPIPE, &oldPipe, nullptr);
    sigaction(SIGCHLD, &oldChld, nullptr);
    close(stray);

    ASSERT_TRUE(status.ok()) << status.error();
    const auto record = testsupport::waitForFakeRecord(recordPath());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->openFds, std::vector<int>{});
    EXPECT_EQ(record->ignoredSignals, std::vector<int>{});
    EXPECT_EQ(record->blockedSignals, std::vector<int>{});
}

enum class Where { kEmu, kCwd, kPath1, kPath2 };

struct Placed {
    Where where;
    const char* name;
    Kind kind;
};

struct LookupCase {
    const char* what;
    std::vector<Placed> placed;
    Where expectDir;
    const char* expectName;
    const char* programDirSuffix = "";  // appended to the emulator directory
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.what; }

class LookupTest : public ProcessStartTest, public ::testing::WithParamInterface<LookupCase> {
protected:
    std::string dir(Where where) const {
        switch (where) {
            case Where::kEmu:
                return m_emu.path();
            case Where::kCwd:
                return m_cwd.path();
            case Where::kPath1:
                return m_path1.path();
            case Where::kPath2:
                return m_path2.path();
        }
        return {};
    }
};

TEST_P(LookupTest, RunsTheFirstProgramFound) {
    const LookupCase& c = GetParam();
    for (const Placed& p : c.placed) place(dir(p.where), p.name, p.kind);
    Launch l = launch();
    l.programDir += c.programDirSuffix;

    const auto record = startAndRecord(l);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->exe,
              fs::canonical(platform::joinPath(dir(c.expectDir), c.expectName)).string());
    EXPECT_EQ(record->argv, std::vector<std::string>{"Tarvix.exe"});
}

const LookupCase kLookupCases[] = {
    {"EmulatorDirFirst",
     {{Where::kEmu, "Tarvix.exe", Kind::kFake},
      {Where::kCwd, "Tarvix.exe", Kind::kFake},
      {Where::kPath1, "Tarvix.exe", Kind::kFake}},
     Where::kEmu,
     "Tarvix.exe"},
    {"EmulatorDirWithFinalSeparator",
     {{Where::kEmu, "Tarvix.exe", Kind::kFake}, {Where::kPath1, "Tarvix.exe", Kind::kFake}},
     Where::kEmu,
     "Tarvix.exe",
     "/"},
    {"CurrentDirBeforePath",
     {{Where::kCwd, "Tarvix.exe", Kind::kFake}, {Where::kPath1, "Tarvix.exe", Kind::kFake}},
     Where::kCwd,
     "Tarvix.exe"},
    {"PathInOrder",
     {{Where::kPath1, "Tarvix.exe", Kind::kFake}, {Where::kPath2, "Tarvix.exe", Kind::kFake}},
     Where::kPath1,
     "Tarvix.exe"},
    {"LaterPathEntry", {{Where::kPath2, "Tarvix.exe", Kind::kFake}}, Where::kPath2, "Tarvix.exe"},
    {"NameInOtherCase", {{Where::kEmu, "tARVIX.EXE", Kind::kFake}}, Where::kEmu, "tARVIX.EXE"},
    {"WhatCannotRunDoesNotStopTheSearch",
     {{Where::kEmu, "Tarvix.exe", Kind::kDirectory},
      {Where::kCwd, "TARVIX.exe", Kind::kNotExecutable},
      {Where::kPath1, "Tarvix.exe", Kind::kFake}},
     Where::kPath1,
     "Tarvix.exe"},
};

INSTANTIATE_TEST_SUITE_P(, LookupTest, ::testing::ValuesIn(kLookupCases),
                         [](const auto& p) { return std::string(p.param.what); });

TEST_F(ProcessStartTest, LauncherDirComesAfterEmulatorDirAndBeforeCurrentDir) {
    // The test program itself stands in for the launcher; fake_tarvix lies beside it.
    const std::string own = platform::launcherDir();
    if (platform::dirName(FAKE_TARVIX_PATH) != own) GTEST_SKIP() << "fake_tarvix is elsewhere";
    place(m_cwd.path(), "fake_tarvix", Kind::kFake);
    const Launch l{"fake_tarvix", {}, ""};
    EXPECT_EQ(platform::findProgram(l).value(), platform::joinPath(own, "fake_tarvix"));

    place(m_emu.path(), "fake_tarvix", Kind::kFake);
    const Launch withEmu{"fake_tarvix", {}, m_emu.path()};
    EXPECT_EQ(platform::findProgram(withEmu).value(),
              platform::joinPath(m_emu.path(), "fake_tarvix"));
}

TEST_F(ProcessStartTest, NameWithDirectoryIsRunAsItIs) {
    place(m_path2.path(), "Tarvix.exe", Kind::kFake);
    place(m_emu.path(), "Tarvix.exe", Kind::kFake);  // would win if the name were searched
    const std::string program = m_path2.file("Tarvix.exe");
    const auto record = startAndRecord(Launch{program, {"x"}, m_emu.path()});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->exe, fs::canonical(program).string());
    EXPECT_EQ(record->argv, (std::vector<std::string>{program, "x"}));
}

// Every path found that cannot run is named, also one whose path ends another's
// (bin/Tarvix.exe after usr/local/bin/Tarvix.exe); a path reached twice, once.
TEST_F(ProcessStartTest, EachPathThatCannotRunIsNamedOnce) {
    // Relative PATH entries: the current directory stands for the root.
    for (const char* dir : {"usr/local/bin", "bin"}) {
        fs::create_directories(m_cwd.file(dir));
        place(m_cwd.file(dir), "Tarvix.exe", Kind::kDirectory);
    }
    const testsupport::ScopedEnv path("PATH", "usr/local/bin:bin:usr/local/bin:bin");
    const platform::Result<std::string> found = platform::findProgram(launch());
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.status().error(),
              "「Tarvix.exe」を起動できません。usr/local/bin/Tarvix.exe はディレクトリです。"
              "bin/Tarvix.exe はディレクトリです。");
}

struct FailureCase {
    const char* what;
    std::optional<Kind> placed;  // as Tarvix.exe in the emulator directory
    std::vector<std::string> messageHas;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class FailureTest : public ProcessStartTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, StartFailsSayingWhyAndRunsNothing) {
    const FailureCase& c = GetParam();
    if (c.placed) place(m_emu.path(), "Tarvix.exe", *c.placed);

    const platform::Status status = m_starter.start(launch({"/roms/game1.zip"}));

    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().find("「Tarvix.exe」"), std::string::npos) << status.error();
    for (const std::string& part : c.messageHas) {
        EXPECT_NE(status.error().find(part), std::string::npos)
            << "no \"" << part << "\" in: " << status.error();
    }
    EXPECT_FALSE(testsupport::exists(recordPath()));
    EXPECT_TRUE(cwdIsEmpty()) << "the file was run through a shell";
    EXPECT_TRUE(hasNoChild());
}

const FailureCase kFailureCases[] = {
    {"Missing", std::nullopt, {"見つかりません", "探した場所"}},
    {"Directory", Kind::kDirectory, {"ディレクトリです"}},
    {"NotExecutable", Kind::kNotExecutable, {"実行の許可がありません"}},
    // Found and executable, so this one reaches exec and must come back from it.
    {"NotAProgram",
     Kind::kGarbage,
     {"実行できる形式のファイルではありません", std::strerror(ENOEXEC)}},
};

INSTANTIATE_TEST_SUITE_P(, FailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& p) { return std::string(p.param.what); });

}  // namespace
