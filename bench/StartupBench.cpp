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
//
// With --history, the starts measured instead are empty, 10,000, 100,000, 1,000,000
// (also with the last game remembered) and 10,000,000 mixed names, each after
// a start of 100,000 games and one of a million whose memory the system has
// just taken back: whether a start costs the same whatever ran before it. Each
// case is started once to warm up, then 9 times, interleaved at random, and
// reported as median, min and max; only there (DISPLAY set) on the X server.
// TARVIX_LAUNCHERS="before=/a/tarvixlauncher after=/b/tarvixlauncher" times
// several launchers in the same run, each case under each label.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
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

// The targets of the start-up, as ratios of medians; those of 100,000 and
// more are for an X server. Long names (every character a kanji or kana) are
// stated against the start of 10,000 of them, which draws the same rows of
// glyphs: the first paint of twenty rows of distinct kanji is FreeType's
// rasterising, the same at any size of list.
constexpr double kStart10kOverEmpty = 1.2;
constexpr double kStart100k = 1.1;
constexpr double kStart1M = 1.5;
constexpr double kResidentOverFile1M = 0.5;  // mixed names; the long ones reported
// Each case is started once to warm up, then this many times, one start a
// repetition, interleaved at random with the other cases' starts when asked:
// the median is that of single starts, which a start slowed by the machine's
// other work moves by one place only, where a mean of several starts took
// all of its delay.
constexpr int kRepetitions = 15;

// The targets of --history, as ratios to the median empty start on the same
// launcher, and resident memory above it in bytes a game.
constexpr double kHistoryMedian100k = 1.1;
constexpr double kHistoryMedian1M = 1.3;
constexpr double kHistorySlowest1M = 1.5;
constexpr double kResidentPerGame1M = 40;
constexpr int kHistoryRepetitions = 9;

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
            // With its row, as the launcher writes it once the game was selected.
            const formats::LastGame last{bench::romName(records - 1),
                                         bench::lastName(records, names), records - 1};
            if (!formats::writeLastGame(stateHome() + "/tarvixlauncher", spelled, last).ok()) {
                std::abort();
            }
        }
    }
    return dir;
}

// A field of /proc/PID/status in KiB ("VmHWM:", "VmRSS:").
long statusKiB(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0) {
            return std::strtol(line.c_str() + length, nullptr, 10);
        }
    }
    return -1;
}

struct Start {
    double seconds;
    long hwmKiB;
    long rssKiB;
};

// One launch of `program`, timed to the painted byte; the launcher is then killed.
Start launchOnce(const std::string& dir, const std::string& platform,
                 std::string program = launcherPath()) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    // The child's end without O_CLOEXEC, under a fixed number.
    constexpr int kChildFd = 3;
    // The launcher's home and XDG directories are the benchmark's own: what
    // it and the session's helpers keep there (the remembered game, Qt's
    // settings, D-Bus's autolaunch files) never reaches the user's.
    const std::string home = Catalogues::get().dir() + "/home";
    const std::pair<const char*, std::string> own[] = {
        {"QT_QPA_PLATFORM=", platform},
        {"XDG_STATE_HOME=", stateHome()},
        {"HOME=", home},
        {"XDG_CONFIG_HOME=", home + "/.config"},
        {"XDG_CACHE_HOME=", home + "/.cache"},
        {"XDG_DATA_HOME=", home + "/.local/share"},
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const auto& [key, value] : own) {
            replaced = replaced || std::strncmp(*e, key, std::strlen(key)) == 0;
        }
        if (!replaced) env.emplace_back(*e);
    }
    std::filesystem::create_directories(home);
    for (const auto& [key, value] : own) env.push_back(key + value);
    env.push_back("TARVIX_BENCH_PAINTED_FD=" + std::to_string(kChildFd));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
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
    const long hwm = statusKiB(pid, "VmHWM:");
    const long rss = statusKiB(pid, "VmRSS:");
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(fds[0]);
    posix_spawn_file_actions_destroy(&actions);
    return {std::chrono::duration<double>(end - begin).count(), hwm, rss};
}

// The first start of a case, left out of its figures: the files it reads are
// then in the system's cache, as for the starts measured.
void warmUpOnce(const std::string& dir, const std::string& platform, const std::string& program) {
    static std::set<std::string> warmed;
    if (warmed.insert(program + "|" + platform + "|" + dir).second) {
        launchOnce(dir, platform, program);
    }
}

void Startup(benchmark::State& state, std::string platform, int records, Names names,
             bool remembered) {
    const std::string dir = catalogueDir(records, names, remembered);
    warmUpOnce(dir, platform, launcherPath());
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

struct Launcher {
    std::string label;  // empty for the one launcher of TARVIX_LAUNCHER
    std::string path;
};

// TARVIX_LAUNCHERS's label=path pairs, else the one launcher.
std::vector<Launcher> launchers() {
    std::vector<Launcher> out;
    if (const char* list = std::getenv("TARVIX_LAUNCHERS"); list && *list) {
        std::string all = list;
        for (std::size_t at = 0; at < all.size();) {
            std::size_t end = all.find(' ', at);
            if (end == std::string::npos) end = all.size();
            const std::string pair = all.substr(at, end - at);
            const std::size_t eq = pair.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::fprintf(stderr, "TARVIX_LAUNCHERS: not label=path: %s\n", pair.c_str());
                std::exit(1);
            }
            // Absolute: the launcher starts in the catalogue's directory.
            out.push_back(
                {pair.substr(0, eq), std::filesystem::absolute(pair.substr(eq + 1)).string()});
            at = all.find_first_not_of(' ', end);
            if (at == std::string::npos) break;
        }
    }
    if (out.empty()) out.push_back({"", launcherPath()});
    return out;
}

struct HistoryCase {
    const char* name;
    int records;
    bool remembered;
};
constexpr HistoryCase kHistoryCases[] = {{"empty", 0, false},
                                         {"mixed/10000", 10'000, false},
                                         {"mixed/100000", 100'000, false},
                                         {"mixed/1000000", 1'000'000, false},
                                         {"mixed/1000000/last", 1'000'000, true},
                                         {"mixed/10000000", 10'000'000, false}};

// One measured start after a start of 100,000 games and one of a million, by
// the same launcher; the first repetition of a case starts it once before.
void History(benchmark::State& state, std::string platform, std::string program, HistoryCase c) {
    const std::string dir = catalogueDir(c.records, Names::kMixed, c.remembered);
    const std::string before100k = catalogueDir(100'000, Names::kMixed, false);
    const std::string before1M = catalogueDir(1'000'000, Names::kMixed, false);
    warmUpOnce(dir, platform, program);
    Start s{};
    for (auto _ : state) {
        launchOnce(before100k, platform, program);
        launchOnce(before1M, platform, program);
        s = launchOnce(dir, platform, program);
        state.SetIterationTime(s.seconds);
    }
    state.counters["VmHWM_KiB"] = static_cast<double>(s.hwmKiB);
    state.counters["VmRSS_KiB"] = static_cast<double>(s.rssKiB);
}

double minOf(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double maxOf(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// The --history table: each case's median, min and max, its median and its
// slowest against the median empty start, and its resident memory at the
// paint above the empty start's, in bytes a game.
void historySummary(bench::RatioReporter& runs) {
    for (const Launcher& l : launchers()) {
        for (const char* platform : {"offscreen", "xcb"}) {
            const std::string prefix =
                std::string("History/") + platform + "/" + (l.label.empty() ? "" : l.label + "/");
            const std::string empty = prefix + "empty";
            if (!runs.has(empty)) continue;
            const double emptyMs = runs.time(empty);
            const double emptyRss = runs.counter(empty, "VmRSS_KiB");
            std::printf("%s (%s)\n", prefix.c_str(), l.path.c_str());
            std::printf("  %-22s %8s %8s %8s  %s\n", "case", "median", "min", "max",
                        "resident above empty");
            for (const HistoryCase& c : kHistoryCases) {
                const std::string key = prefix + c.name;
                if (!runs.has(key)) continue;
                const double extra = (runs.counter(key, "VmRSS_KiB") - emptyRss) * 1024.0;
                std::printf("  %-22s %6.1fms %6.1fms %6.1fms", c.name, runs.time(key),
                            runs.time(key, "min"), runs.time(key, "max"));
                if (c.records > 0) {
                    std::printf("  %+.1f MiB, %.1f B a game", extra / 1048576.0, extra / c.records);
                }
                std::printf("\n");
            }
            for (const HistoryCase& c : kHistoryCases) {
                const std::string key = prefix + c.name;
                if (c.records == 0 || !runs.has(key)) continue;
                const bool million = c.records == 1'000'000;
                const double medianTarget = c.records == 100'000 ? kHistoryMedian100k
                                            : million            ? kHistoryMedian1M
                                                                 : 0;
                runs.figure("  " + key + " median / empty", runs.time(key) / emptyMs, medianTarget);
                // For scale: a start of 10,000 paints the same rows of names.
                const std::string tenThousand = prefix + "mixed/10000";
                if (c.records == 100'000 && runs.has(tenThousand)) {
                    runs.figure("  " + key + " median / mixed/10000 median",
                                runs.time(key) / runs.time(tenThousand), 0);
                }
                runs.figure("  " + key + " slowest / empty median", runs.time(key, "max") / emptyMs,
                            million ? kHistorySlowest1M : 0);
                if (million) {
                    const double extra = (runs.counter(key, "VmRSS_KiB") - emptyRss) * 1024.0;
                    runs.figure("  " + key + " resident above empty, a game", extra / c.records,
                                kResidentPerGame1M, " B");
                }
            }
        }
    }
}

// Each start against the empty one on the same platform, in time and in peak
// resident memory; targets in brackets. Offscreen draws nothing to a screen,
// and is shown for scale beyond 10,000.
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
                    const double target = !x11 ? 0 : n == 100'000 ? kStart100k : kStart1M;
                    const std::string longBase = std::string("Startup/") + platform + "/long/10000";
                    const bool againstLong = names[0] == 'l' && n > 10'000 && runs.has(longBase);
                    if (!runs.ratio(key, empty,
                                    n == 10'000   ? kStart10kOverEmpty
                                    : againstLong ? 0
                                                  : target)) {
                        continue;
                    }
                    if (againstLong) runs.ratio(key, longBase, target);
                    const double extraMiB = (runs.counter(key, "VmHWM_KiB") - emptyKiB) / 1024.0;
                    const double fileMiB = runs.counter(key, "file_KiB") / 1024.0;
                    std::printf(
                        "    peak resident memory over the empty start: %+6.1f MiB, for a "
                        "%.1f MiB file\n",
                        extraMiB, fileMiB);
                    if (n == 1'000'000 && fileMiB > 0) {
                        runs.figure("    that memory / the file's size", extraMiB / fileMiB,
                                    names[0] == 'm' ? kResidentOverFile1M : 0);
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
    const bool history = argc > 1 && std::strcmp(argv[1], "--history") == 0;
    if (history) {
        for (int i = 1; i < argc; ++i) argv[i] = argv[i + 1];
        --argc;
    }
    std::vector<std::string> platforms = {"offscreen"};
    if (const char* display = std::getenv("DISPLAY"); display && *display) {
        platforms.push_back("xcb");
    }
    if (history) {
        const std::string platform = platforms.back();
        for (const Launcher& l : launchers()) {
            for (const HistoryCase& c : kHistoryCases) {
                const std::string name =
                    "History/" + platform + "/" + (l.label.empty() ? "" : l.label + "/") + c.name;
                benchmark::RegisterBenchmark(name.c_str(), History, platform, l.path, c)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1)
                    ->Repetitions(kHistoryRepetitions)
                    ->ComputeStatistics("min", minOf)
                    ->ComputeStatistics("max", maxOf)
                    ->ReportAggregatesOnly(true);
            }
        }
    }
    for (const std::string& platform : history ? std::vector<std::string>{} : platforms) {
        const auto add = [&](const std::string& name, int records, Names names, bool remembered) {
            benchmark::RegisterBenchmark(("Startup/" + platform + "/" + name).c_str(), Startup,
                                         platform, records, names, remembered)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(kRepetitions)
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
    bench::RatioReporter reporter(
        history ? "Each start after a start of 100,000 and of 1,000,000 games, targets in brackets:"
                : "Ratios of medians to the empty start, targets in brackets:",
        history ? historySummary : summary);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
