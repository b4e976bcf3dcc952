// The whole launcher's start-up, as a user meets it: from before the process
// is made to the main window shown with its list filled and its rows painted,
// against the same with an empty catalogue, in the same run, up to a million
// games; with no game remembered, and with the last game remembered (the
// state file under XDG_STATE_HOME, which every start here gets a directory
// of its own for). Also the peak resident memory (VmHWM) of each. Run in a
// Release build:
//   ./build-release/bench/bench_startup
// Offscreen always; under a real X server too when DISPLAY is set (Xvfb :N).
// The launcher says when the list has painted its rows through its benchmark
// hook (TARVIX_BENCH_PAINTED_FD, see ui/PaintedSignal.h).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchCatalogues.h"
#include "bench/RatioReporter.h"
#include "formats/LastGame.h"

extern char** environ;

namespace {

using bench::Catalogues;
using bench::Names;

const char* launcherPath() {
    const char* path = std::getenv("TARVIX_LAUNCHER");
    return path && *path ? path : TARVIX_LAUNCHER_PATH;
}

constexpr int kSizes[] = {10'000, 100'000, 1'000'000};

// XDG_STATE_HOME of every start: the launcher's state, the game it
// remembers, is the benchmark's own.
std::string stateHome() { return Catalogues::get().dir() + "/state"; }

// A catalogue directory: QVT.ini (so the main window shows at once) and
// QVT.CSV; with `remembered`, the last game as the launcher remembers it.
std::string catalogueDir(int records, Names names, bool remembered) {
    const std::string dir = Catalogues::get().dir() + "/start-" + bench::namesLabel(names) +
                            std::to_string(records) + (remembered ? "-last" : "");
    if (!std::filesystem::exists(dir)) {
        std::filesystem::create_directory(dir);
        std::ofstream(dir + "/QVT.ini")
            << "[Tarvix]\r\nBMPDirectry=" << Catalogues::get().bmpDir() << "\r\nRomDirectry=" << dir
            << "\r\nTarvixDirectry=" << dir << "\r\n";
        std::filesystem::copy_file(Catalogues::get().path(records, names), dir + "/QVT.CSV");
        if (remembered) {
            // Named as the launcher names its directory: the current one, as
            // the system spells it.
            const std::string spelled = std::filesystem::canonical(dir).string();
            const formats::LastGame last{bench::romName(records - 1),
                                         bench::lastName(records, names)};
            if (!formats::writeLastGame(stateHome() + "/tarvixlauncher", spelled, last).ok()) {
                std::abort();
            }
        }
    }
    return dir;
}

long vmHwmKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

struct Start {
    double seconds;
    long hwmKiB;
};

// One launch, timed to the painted byte; the launcher is then killed.
Start launchOnce(const std::string& dir, const std::string& platform) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    // The child's end without O_CLOEXEC, under a fixed number.
    constexpr int kChildFd = 3;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 &&
            std::strncmp(*e, "XDG_STATE_HOME=", 15) != 0) {
            env.emplace_back(*e);
        }
    }
    env.push_back("QT_QPA_PLATFORM=" + platform);
    env.push_back("XDG_STATE_HOME=" + stateHome());
    env.push_back("TARVIX_BENCH_PAINTED_FD=" + std::to_string(kChildFd));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = launcherPath();
    char* argv[] = {program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kChildFd);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const auto begin = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::abort();
    }
    ::close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char byte = 0;
    if (::poll(&p, 1, 30'000) != 1 || ::read(fds[0], &byte, 1) != 1) {
        std::fprintf(stderr, "the launcher never painted (platform %s, %s)\n", platform.c_str(),
                     dir.c_str());
        std::abort();
    }
    const auto end = std::chrono::steady_clock::now();
    const long hwm = vmHwmKiB(pid);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(fds[0]);
    posix_spawn_file_actions_destroy(&actions);
    return {std::chrono::duration<double>(end - begin).count(), hwm};
}

void Startup(benchmark::State& state, std::string platform, int records, Names names,
             bool remembered) {
    const std::string dir = catalogueDir(records, names, remembered);
    long hwm = 0;
    for (auto _ : state) {
        const Start s = launchOnce(dir, platform);
        state.SetIterationTime(s.seconds);
        hwm = std::max(hwm, s.hwmKiB);
    }
    state.counters["VmHWM_KiB"] = static_cast<double>(hwm);
    state.counters["file_KiB"] =
        static_cast<double>(std::filesystem::file_size(dir + "/QVT.CSV")) / 1024.0;
}

// Each start against the empty one on the same platform, in time and in peak
// resident memory; targets in brackets. The targets of the start-up are for
// an X server; offscreen draws nothing to a screen, and is shown for scale.
void summary(bench::RatioReporter& runs) {
    for (const char* platform : {"offscreen", "xcb"}) {
        const std::string empty = std::string("Startup/") + platform + "/empty";
        if (!runs.has(empty)) continue;
        const bool x11 = platform[0] == 'x';
        const double emptyKiB = runs.counter(empty, "VmHWM_KiB");
        for (const char* names : {"mixed", "long"}) {
            for (int n : kSizes) {
                for (const char* last : {"", "/last"}) {
                    const std::string key = std::string("Startup/") + platform + "/" + names + "/" +
                                            std::to_string(n) + last;
                    const double target = n == 10'000 ? 1.2 : !x11 ? 0 : n == 100'000 ? 1.1 : 1.5;
                    if (!runs.ratio(key, empty, target)) continue;
                    const double extraMiB = (runs.counter(key, "VmHWM_KiB") - emptyKiB) / 1024.0;
                    const double fileMiB = runs.counter(key, "file_KiB") / 1024.0;
                    std::printf(
                        "    peak resident memory over the empty start: %+6.1f MiB, for a "
                        "%.1f MiB file\n",
                        extraMiB, fileMiB);
                    if (n == 1'000'000 && fileMiB > 0) {
                        // Half the file for the mixed names; the long ones are reported.
                        runs.figure("    that memory / the file's size", extraMiB / fileMiB,
                                    names[0] == 'm' ? 0.5 : 0);
                    }
                }
            }
        }
        std::printf("  %s: %.1f ms, VmHWM %.1f MiB\n", empty.c_str(), runs.time(empty),
                    emptyKiB / 1024.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> platforms = {"offscreen"};
    if (const char* display = std::getenv("DISPLAY"); display && *display) {
        platforms.push_back("xcb");
    }
    for (const std::string& platform : platforms) {
        const auto add = [&](const std::string& name, int records, Names names, bool remembered) {
            benchmark::RegisterBenchmark(("Startup/" + platform + "/" + name).c_str(), Startup,
                                         platform, records, names, remembered)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(5)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        };
        add("empty", 0, Names::kMixed, false);
        for (Names names : {Names::kMixed, Names::kLong}) {
            for (int n : kSizes) {
                const std::string name =
                    std::string(bench::namesLabel(names)) + "/" + std::to_string(n);
                add(name, n, names, false);
                // The last game remembered: the list starts scrolled to its end.
                if (n >= 100'000) add(name + "/last", n, names, true);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter("Ratios of medians to the empty start, targets in brackets:",
                                  summary);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
