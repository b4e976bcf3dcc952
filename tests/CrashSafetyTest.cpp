// Writers killed (SIGKILL) at random moments, two at once, each writing the
// settings file and appending to the catalogue. After every round of kills the
// settings file is one of the versions written, whole; no update that reported
// success is lost; the catalogue holds every record whose append reported
// success, once, and nothing torn. And a batch append signalled at moments
// spread over all of it: the catalogue reads as before or with the whole
// batch. A change of one record signalled the same way: the catalogue is the
// old file or the new one. TARVIX_KILLS sets the number of kills of each test (default 60);
// TARVIX_KILLS=1000 is the longer run the README reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "formats/CatalogueAppender.h"
#include "formats/CatalogueChange.h"
#include "formats/ProfileFile.h"
#include "tests/support/CatalogueFiles.h"
#include "tests/support/TestSupport.h"

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// What a writer says after each write that reported success; one write(2) to a
// pipe, which is atomic at this size.
struct Report {
    char kind;  // 'R' ready to write, 'S' settings, 'C' catalogue
    char who;   // 'A' or 'B'
    int n;
};

std::string recordName(char who, int round, int n) {
    return std::string(1, who) + std::to_string(round) + "-" + std::to_string(n);
}

// Writes and appends until killed; numbers count up from 0 in every round.
[[noreturn]] void writer(char who, int round, const std::string& ini, const std::string& csv,
                         int report) {
    const std::string key(1, who);
    Report ready{'R', who, 0};
    if (::write(report, &ready, sizeof ready) != sizeof ready) _exit(3);
    for (int n = 0;; ++n) {
        const std::string value = std::to_string(round) + "-" + std::to_string(n);
        if (!formats::writeProfileString("Tarvix", key, value, ini).ok()) _exit(2);
        Report r{'S', who, n};
        if (::write(report, &r, sizeof r) != sizeof r) _exit(3);
        const std::string name = recordName(who, round, n);
        if (!formats::catalogue::appendRecord(csv, {name, "m", "r" + name, "g"}).ok()) _exit(4);
        r.kind = 'C';
        if (::write(report, &r, sizeof r) != sizeof r) _exit(3);
    }
}

int killCount() {
    const char* env = std::getenv("TARVIX_KILLS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 60;
}

// Starts a child that runs `write` and exits 0 when it reported success, with
// the signals a user sends as a program in a terminal gets them. Returns once
// the child is about to write: its pid, or -1.
template <typename Write>
pid_t writeInChild(const Write& write) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        // As a user's signals find a program in a terminal, whatever the test
        // was started with.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const int sig : {SIGINT, SIGHUP, SIGTERM}) std::signal(sig, SIG_DFL);
        const char go = 'g';
        if (::write(ready[1], &go, 1) != 1) _exit(3);
        _exit(write() ? 0 : 1);
    }
    ::close(ready[1]);
    char go = 0;
    const bool started = pid > 0 && ::read(ready[0], &go, 1) == 1;
    ::close(ready[0]);
    return started ? pid : -1;
}

// Starts a child that appends `batch` to `csv` (see writeInChild).
pid_t appendBatchInChild(const std::string& csv,
                         const std::vector<formats::catalogue::Record>& batch) {
    return writeInChild([&] { return formats::catalogue::appendRecords(csv, batch).status.ok(); });
}

int waitStatus(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// A writer of the catalogue `csv` (in `dir`, which may hold a second hard
// link "other.CSV") signalled at moments spread from its start to past its
// end, each of `signals` in turn. `start` starts one in a child (its pid, or
// -1); each starts from `before`. One first runs to its end, for how long a
// write takes and what it leaves (`firstDone` looks at that file). Each
// signal must leave the file as it was or as that write left it.
struct Interrupted {
    int none = 0, all = 0, part = 0;  // left as before, as after, neither
    long took = 0;                    // the write run to its end, in microseconds
};
Interrupted interruptWrites(const std::string& dir, const std::string& csv,
                            const std::string& before, bool hardLink,
                            const std::vector<int>& signals, const std::function<pid_t()>& start,
                            const std::function<void()>& firstDone) {
    Interrupted result;
    writeFile(csv, before);
    const auto began = std::chrono::steady_clock::now();
    const pid_t first = start();
    if (first <= 0) {
        ADD_FAILURE() << "no writer started";
        return result;
    }
    const int firstStatus = waitStatus(first);
    result.took = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - began)
                      .count();
    if (!WIFEXITED(firstStatus) || WEXITSTATUS(firstStatus) != 0) {
        ADD_FAILURE() << "the write that runs to its end failed";
        return result;
    }
    const std::string after = readFile(csv);
    EXPECT_NE(after, before);
    firstDone();

    const int perSignal = std::max(2, killCount() / static_cast<int>(signals.size()));
    for (const int sig : signals) {
        for (int k = 0; k < perSignal; ++k) {
            writeFile(csv, before);  // in place: a hard link stays one
            const pid_t pid = start();
            if (pid <= 0) {
                ADD_FAILURE() << "no writer started";
                return result;
            }
            ::usleep(static_cast<useconds_t>(result.took * 115 / 100 * k / (perSignal - 1)));
            ::kill(pid, sig);
            const int status = waitStatus(pid);
            EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
                << "the write failed on its own";
            const std::string bytes = readFile(csv);
            if (bytes == before) {
                ++result.none;
            } else if (bytes == after) {
                ++result.all;
            } else {
                ++result.part;
                ADD_FAILURE() << "signal " << sig << " at " << k << " of " << perSignal << " left "
                              << bytes.size() << " bytes: neither " << before.size() << " nor "
                              << after.size();
            }
            if (hardLink) {
                EXPECT_EQ(readFile(dir + "/other.CSV"), bytes);
            }
            // A signal between naming the temporary and the rename may
            // leave it, for the next write to remove.
            for (const std::string& name : testsupport::entries(dir)) {
                EXPECT_TRUE(name == "QVT.CSV" || name == ".QVT.CSV.tarvix-new" ||
                            (hardLink && name == "other.CSV"))
                    << name;
            }
        }
    }
    return result;
}

}  // namespace

TEST(CrashSafety, KilledWritersLoseAndTearNothing) {
    TempDir dir;
    const std::string ini = dir.file("QVT.ini");
    const std::string csv = dir.file("QVT.CSV");
    // Large enough that a write takes a while to be killed in.
    std::string filler = "[Tarvix]\r\n";
    for (int i = 0; i < 2000; ++i) filler += "Filler" + std::to_string(i) + "=some value\r\n";
    writeFile(ini, filler + "A=start\r\nB=start\r\n");
    writeFile(csv, "");

    std::mt19937 random(20261222);
    const int kills = killCount();
    std::map<char, std::string> value = {{'A', "start"}, {'B', "start"}};
    std::set<std::string> expected;  // every record whose append reported success
    std::size_t unreported = 0;      // records in the file whose report a kill cut off
    int temporariesSeen = 0;         // right after a kill, before the next write
    int settingsWrites = 0;
    for (int round = 0; 2 * round < kills; ++round) {
        int pipeFds[2];
        ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        pid_t pids[2];
        for (int w = 0; w < 2; ++w) {
            pids[w] = ::fork();
            ASSERT_GE(pids[w], 0);
            if (pids[w] == 0) writer(w == 0 ? 'A' : 'B', round, ini, csv, pipeFds[1]);
        }
        ::close(pipeFds[1]);
        // The kills' moments count from when both writers are at work: a
        // loaded machine can take longer to start a process than the window
        // of the kills is long.
        // The reports of the writer that started first are kept for below.
        std::vector<Report> reports;
        for (int started = 0; started < 2;) {
            Report r{};
            ASSERT_EQ(::read(pipeFds[0], &r, sizeof r), static_cast<ssize_t>(sizeof r));
            if (r.kind == 'R') {
                ++started;
            } else {
                reports.push_back(r);
            }
        }
        // One writer killed at a random moment, the other soon after.
        const int first = static_cast<int>(random() % 2);
        ::usleep(static_cast<useconds_t>(300 + random() % 6000));
        ::kill(pids[first], SIGKILL);
        ::usleep(static_cast<useconds_t>(random() % 2000));
        ::kill(pids[1 - first], SIGKILL);
        for (pid_t pid : pids) {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            ASSERT_TRUE(WIFSIGNALED(status)) << "a writer failed on its own: exit "
                                             << WEXITSTATUS(status) << ", round " << round;
        }
        std::map<char, int> lastSettings = {{'A', -1}, {'B', -1}};
        std::map<char, int> lastRecord = {{'A', -1}, {'B', -1}};
        for (Report r{}; ::read(pipeFds[0], &r, sizeof r) == sizeof r;) reports.push_back(r);
        for (const Report& r : reports) {
            if (r.kind == 'S') {
                lastSettings[r.who] = r.n;
                ++settingsWrites;
            } else if (r.kind == 'C') {
                expected.insert(recordName(r.who, round, r.n));
                lastRecord[r.who] = r.n;
            }
        }
        ::close(pipeFds[0]);

        // Settings: one of the versions written, whole, with no update lost
        // that reported success; at most the write in flight went further.
        const std::string now = readFile(ini);
        for (char who : {'A', 'B'}) {
            const std::string got = formats::readProfileString("Tarvix", std::string(1, who), ini);
            const int last = lastSettings[who];
            const std::string prefix = std::to_string(round) + "-";
            if (last < 0) {
                EXPECT_TRUE(got == value[who] || got == prefix + "0") << who << ": " << got;
            } else {
                EXPECT_TRUE(got == prefix + std::to_string(last) ||
                            got == prefix + std::to_string(last + 1))
                    << who << ": " << got << ", last reported " << last;
            }
            value[who] = got;
        }
        ASSERT_EQ(now, filler + "A=" + value['A'] + "\r\nB=" + value['B'] + "\r\n")
            << "round " << round;
        // Nothing but the two files; a kill between naming the temporary and
        // the rename may leave it until the next write, never more than one.
        int temporaries = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name == ".QVT.ini.tarvix-new") {
                ++temporaries;
            } else {
                EXPECT_TRUE(name == "QVT.ini" || name == "QVT.CSV") << name;
            }
        }
        EXPECT_LE(temporaries, 1) << "round " << round;
        temporariesSeen += temporaries;

        // Catalogue: ends with a whole record; every reported record once; a
        // record not reported only the one each writer had in flight.
        const std::string bytes = readFile(csv);
        ASSERT_TRUE(bytes.empty() || bytes.ends_with("\r\n")) << "torn tail, round " << round;
        formats::catalogue::Reader reader(csv);
        formats::catalogue::Record record;
        std::set<std::string> seen;
        while (reader.next(record)) {
            const std::string& name = record[formats::catalogue::kName];
            ASSERT_EQ(record, (formats::catalogue::Record{name, "m", "r" + name, "g"}))
                << "round " << round;
            ASSERT_TRUE(seen.insert(name).second) << name << " twice";
            if (expected.count(name)) continue;
            // In flight when its writer died: this round, next after its last report.
            const bool inFlight = name == recordName('A', round, lastRecord['A'] + 1) ||
                                  name == recordName('B', round, lastRecord['B'] + 1);
            ASSERT_TRUE(inFlight) << name << " was never reported, round " << round;
            expected.insert(name);  // from now on it must stay
            ++unreported;
        }
        ASSERT_EQ(seen.size(), expected.size()) << "records lost, round " << round;
    }
    // A temporary a kill left goes with the next write.
    ASSERT_TRUE(formats::writeProfileString("Tarvix", "A", "done", ini).ok());
    EXPECT_FALSE(testsupport::exists(dir.file(".QVT.ini.tarvix-new")));
    EXPECT_GT(settingsWrites, 0);
    EXPECT_GT(expected.size(), 0u);
    std::cout << "[ figures  ] kills " << kills << ", settings writes reported " << settingsWrites
              << ", records " << expected.size() << " (" << unreported
              << " written but unreported), temporaries seen after a kill " << temporariesSeen
              << ", torn files 0, lost records 0\n";
}

// A batch of many records (about 4 MB) appended by a child that a signal
// ends at moments spread from the start of the append to past its end. The
// catalogue then reads as it did or with the whole batch, the record it ended
// in completed: never a part of the batch. Renamed over the catalogue, that
// holds for any signal, SIGKILL included; written in place (the catalogue has
// a second hard link), for the signals a user sends, which wait for the write.
TEST(CrashSafety, AnInterruptedBatchAddsAllOrNone) {
    using formats::catalogue::Record;
    // UTF-8, so that the batch's bytes are written as they are and the write
    // is most of the append; the last record has no line end yet.
    const std::string before = "\xEF\xBB\xBF\"ゲーム\",\"m\",\"r\",\"g\"\r\n\"途中\",\"m";
    std::vector<Record> batch;
    for (int i = 0; i < 30000; ++i) {
        const std::string n =
            "archive-with-a-rather-long-name-for-a-long-write-" + std::to_string(i);
        batch.push_back({n, "不明", n, "不明"});
    }
    const struct {
        const char* what;
        bool hardLink;
        std::vector<int> signals;
    } situations[] = {
        {"renamed over the catalogue", false, {SIGKILL, SIGINT, SIGTERM}},
        {"written in place beside a hard link", true, {SIGINT, SIGHUP, SIGTERM}},
    };
    for (const auto& situation : situations) {
        SCOPED_TRACE(situation.what);
        TempDir dir;
        const std::string csv = dir.file("QVT.CSV");
        writeFile(csv, before);
        std::vector<Record> whole = testsupport::readAll(csv);
        ASSERT_EQ(whole.size(), 2u);
        whole.insert(whole.end(), batch.begin(), batch.end());
        if (situation.hardLink) {
            ASSERT_EQ(::link(csv.c_str(), dir.file("other.CSV").c_str()), 0);
        }
        const Interrupted seen = interruptWrites(
            dir.path(), csv, before, situation.hardLink, situation.signals,
            [&] { return appendBatchInChild(csv, batch); },
            [&] { EXPECT_EQ(testsupport::readAll(csv), whole); });
        std::cout << "[ figures  ] " << situation.what << ": " << seen.none + seen.all + seen.part
                  << " signals, " << seen.none << " left the catalogue as it was, " << seen.all
                  << " came after the whole batch, " << seen.part << " left a part; an append took "
                  << seen.took / 1000 << " ms\n";
    }
}

// A change of one record of a large catalogue (about 4 MB) in a child that a
// signal ends at moments spread from the start of the change to past its end:
// the catalogue is then the old file or the new one, whole. Renamed over the
// catalogue, that holds for any signal, SIGKILL included; written in place
// (a second hard link), for the signals a user sends, which wait for the write.
TEST(CrashSafety, AnInterruptedChangeLeavesTheOldFileOrTheNew) {
    using formats::catalogue::Record;
    std::string before = "\xEF\xBB\xBF";
    for (int i = 0; i < 60000; ++i) {
        before += "\"archive-with-a-rather-long-name-" + std::to_string(i) + "\",\"不明\",\"r" +
                  std::to_string(i) + "\",\"不明\"\r\n";
    }
    const Record edit = {"書き換えたゲーム", "メーカー", "edited", "パズル"};
    const struct {
        const char* what;
        bool hardLink;
        const Record* replacement;  // null: a delete
        std::vector<int> signals;
    } situations[] = {
        {"an edit renamed over the catalogue", false, &edit, {SIGKILL, SIGINT, SIGTERM}},
        {"a delete renamed over the catalogue", false, nullptr, {SIGKILL, SIGTERM}},
        {"an edit written in place beside a hard link", true, &edit, {SIGINT, SIGHUP, SIGTERM}},
    };
    for (const auto& situation : situations) {
        SCOPED_TRACE(situation.what);
        TempDir dir;
        const std::string csv = dir.file("QVT.CSV");
        writeFile(csv, before);
        if (situation.hardLink) {
            ASSERT_EQ(::link(csv.c_str(), dir.file("other.CSV").c_str()), 0);
        }
        // Each writer starts from `before` written anew, in the state the
        // list would show of it.
        const auto change = [&] {
            const platform::files::FileState shown = formats::catalogue::Reader(csv).state();
            return writeInChild([&] {
                return formats::catalogue::changeRecord(csv, shown, 30000, situation.replacement)
                           .outcome == formats::catalogue::ChangeOutcome::kChanged;
            });
        };
        const Interrupted seen = interruptWrites(dir.path(), csv, before, situation.hardLink,
                                                 situation.signals, change, [] {});
        std::cout << "[ figures  ] " << situation.what << ": " << seen.none + seen.all + seen.part
                  << " signals, " << seen.none << " left the catalogue as it was, " << seen.all
                  << " came after the whole change, " << seen.part << " left a part; a change took "
                  << seen.took / 1000 << " ms\n";
    }
}
