// The launcher's options: what each prints and the status it ends with, and
// that the program answers them without a display (Qt is not started first).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "ui/CommandLine.h"

namespace {

// Shared by the in-process table and the spawned launcher below, both of which compare it whole,
// so the trailing newline counts too.
const std::string kVersionLine = std::string("TarvixLauncher ") + TARVIX_VERSION + "\n";

TEST(CommandLine, EachOptionPrintsAndEndsWithItsStatus) {
    struct Case {
        std::vector<std::string> args;
        std::optional<int> status;
        const char* out;  // exactly, or its first line for the usage
        const char* err;  // a part of it; nullptr: nothing
    };
    const std::string usage = "Usage: tarvixlauncher [OPTION]\n";
    const Case cases[] = {
        {{}, std::nullopt, "", nullptr},  // the window opens
        {{"--help"}, 0, usage.c_str(), nullptr},
        {{"--version"}, 0, kVersionLine.c_str(), nullptr},
        {{"--version", "--bogus"}, 0, kVersionLine.c_str(), nullptr},  // the first decides
        {{"--bogus"}, 2, "", "tarvixlauncher: unknown option '--bogus'\nUsage: "},
        {{"--Help"}, 2, "", "unknown option '--Help'"},
        {{"-h"}, 2, "", "unknown option '-h'"},
        {{"--bogus", "--help"}, 2, "", "unknown option '--bogus'"},
        {{"games"}, 2, "", "tarvixlauncher: unexpected argument 'games'\nUsage: "},
        {{"-"}, 2, "", "unexpected argument '-'"},
        {{"--add-roms", "a", "b"}, 2, "", "unexpected argument 'b'"},
        {{"--add-roms", "--help"}, 2, "", "unknown option '--help'"},  // a DIR of "-x" is "./-x"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.front());
        std::ostringstream out, err;
        EXPECT_EQ(ui::runCommandLine(c.args, out, err), c.status);
        if (c.out == usage) {
            EXPECT_EQ(out.str().substr(0, usage.size()), usage);
            EXPECT_TRUE(testsupport::has(out.str(), "--version"));
            EXPECT_TRUE(testsupport::has(out.str(), "--add-roms [DIR]"));
        } else {
            EXPECT_EQ(out.str(), c.out);
        }
        if (c.err) {
            EXPECT_TRUE(testsupport::has(err.str(), c.err)) << err.str();
            EXPECT_TRUE(testsupport::has(err.str(), "--help")) << "the usage follows";
        } else {
            EXPECT_EQ(err.str(), "");
        }
    }
}

struct Finished {
    // Stays -1 when the launcher could not be started or was ended by a signal; an exit code is 0
    // to 255, so the two cannot be confused.
    int status = -1;
    std::string out, err;
};

// The launcher itself, with no display at all: no X, no Wayland, no platform
// chosen. Stopped after a while, so a launcher that opened a window anyway
// fails the test instead of hanging it.
// Standard output goes to `outTo` when given (and is then not read back).
Finished runLauncher(const std::vector<std::string>& args, const std::string& outTo = {}) {
    testsupport::TempDir dir;
    const std::string outPath = outTo.empty() ? dir.file("out") : outTo, errPath = dir.file("err");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0600);
    std::vector<std::string> argv{TARVIX_LAUNCHER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM")
            env.push_back(entry);
    }
    std::vector<char*> argp, envp;
    for (std::string& a : argv) argp.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argp.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = -1;
    Finished run;
    if (posix_spawn(&pid, argp[0], &files, nullptr, argp.data(), envp.data()) == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&files);
    if (outTo.empty()) run.out = testsupport::readFile(outPath);
    run.err = testsupport::readFile(errPath);
    return run;
}

TEST(CommandLine, TheProgramAnswersWithoutADisplay) {
    const Finished version = runLauncher({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, kVersionLine);
    EXPECT_EQ(version.err, "");

    const Finished help = runLauncher({"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_TRUE(testsupport::has(help.out, "--version"));
    EXPECT_EQ(help.err, "");

    const Finished wrong = runLauncher({"--bogus"});
    EXPECT_EQ(wrong.status, 2) << wrong.err;
    EXPECT_EQ(wrong.out, "");
    EXPECT_TRUE(testsupport::has(wrong.err, "Usage: tarvixlauncher")) << wrong.err;

    // --add-roms does its work with no display, and says what it did.
    testsupport::TempDir dir;
    // Settings, archive and the catalogue written by the run all share this one directory.
    testsupport::writeFile(dir.file("QVT.ini"), "[Tarvix]\r\nRomDirectry=" + dir.path() + "\r\n");
    testsupport::writeFile(dir.file("seikan.zip"), "");
    const Finished added = runLauncher({"--add-roms", dir.path()});
    EXPECT_EQ(added.status, 0) << added.err;
    // The leading newline means "added:" must start a line of its own, with at least one line
    // before it.
    EXPECT_TRUE(
        testsupport::has(added.out, "\nadded: seikan\n1 added, 0 already listed, 0 skipped\n"))
        << added.out;
    EXPECT_EQ(added.err, "");
    EXPECT_TRUE(testsupport::has(testsupport::readFile(dir.file("QVT.CSV")), "\"seikan\""));

    // This directory was never created. The failure gives 1, distinct from the 2 of a wrong
    // command line.
    const Finished missing = runLauncher({"--add-roms", dir.file("elsewhere")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(testsupport::has(missing.err, "tarvixlauncher: --add-roms: ")) << missing.err;
}

// A stream that takes nothing, as a full disk takes nothing.
class RefusingBuffer : public std::streambuf {
protected:
    int overflow(int) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// Output that cannot be written (a full disk, a closed pipe, /dev/full) is
// told on standard error, and the status is no longer 0: 1 for --help and
// --version, 3 for an --add-roms that did its work but lost its report.
TEST(CommandLine, OutputThatCannotBeWrittenIsToldAndFails) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("QVT.ini"), "[Tarvix]\r\nRomDirectry=" + dir.path() + "\r\n");
    testsupport::writeFile(dir.file("seikan.zip"), "");
    const std::string csv = dir.file("QVT.CSV");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* err;  // a part of it
    } cases[] = {
        {{"--help"}, 1, "tarvixlauncher: write error"},
        {{"--version"}, 1, "tarvixlauncher: write error"},
        {{"--add-roms", dir.path()}, 3, "tarvixlauncher: --add-roms: write error"},
    };
    const bool full = testsupport::exists("/dev/full");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        RefusingBuffer refusing;
        std::ostream out(&refusing);
        std::ostringstream err;
        EXPECT_EQ(ui::runCommandLine(c.args, out, err), c.status);
        EXPECT_TRUE(testsupport::has(err.str(), c.err)) << err.str();
        if (c.status == 3) {
            EXPECT_TRUE(testsupport::has(err.str(), "1 added")) << err.str();
            EXPECT_TRUE(testsupport::has(testsupport::readFile(csv), "\"seikan\""));
            // With nothing left to add the work is still done, the report still lost.
            std::ostringstream again;
            EXPECT_EQ(ui::runCommandLine(c.args, out, again), 3);
            EXPECT_TRUE(testsupport::has(again.str(), "0 added")) << again.str();
            ASSERT_EQ(::unlink(csv.c_str()), 0);
        }

        // The program itself, its output on a device that is always full.
        if (!full) continue;
        const Finished run = runLauncher(c.args, "/dev/full");
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_TRUE(testsupport::has(run.err, std::string(c.err) + ": No space left on device"))
            << run.err;
        if (c.status == 3) {
            EXPECT_TRUE(testsupport::has(testsupport::readFile(csv), "\"seikan\""));
        }
    }
    if (!full) GTEST_SKIP() << "no /dev/full here: the program itself was not tried";
}

}  // namespace
