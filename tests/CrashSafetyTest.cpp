// Writers killed (SIGKILL) at random moments, two at once, each writing the
// settings file and appending to the catalogue. After every round of kills the
// settings file is one of the versions written, whole; no update that reported
// success is lost; the catalogue holds every record whose append reported
// success, once, and nothing torn. TARVIX_KILLS sets the number of kills
// (default 60); TARVIX_KILLS=1000 is the longer run the README reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "formats/CatalogueAppender.h"
#include "formats/ProfileFile.h"
#include "tests/support/TestSupport.h"

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// What a writer says after each write that reported success; one write(2) to a
// pipe, which is atomic at this size.
struct Report {
    char kind;  // 'S' settings, 'C' catalogue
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
        Report r{};
        while (::read(pipeFds[0], &r, sizeof r) == sizeof r) {
            if (r.kind == 'S') {
                lastSettings[r.who] = r.n;
                ++settingsWrites;
            } else {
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
