// --add-roms on real launcher directories: what it prints, the status it ends
// with, and the catalogue it leaves; and that a second run adds nothing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "formats/CatalogueRecord.h"
#include "tests/support/CatalogueFiles.h"
#include "tests/support/TestSupport.h"
#include "text/Cp932.h"
#include "ui/CommandLine.h"

namespace {

using testsupport::cp932;
using testsupport::readAll;
using testsupport::TempDir;

// Puts `dir` in place of each "<dir>", so "<dir>/roms" with /tmp/x gives "/tmp/x/roms".
std::string replaced(std::string text, const std::string& dir) {
    const std::string token = "<dir>";
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
        text.replace(at, token.size(), dir);
        // Searching on after the inserted path keeps a directory name that itself contains the
        // token from being replaced without end.
        at += dir.size();
    }
    return text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// An empty status equals no int, so comparing it with an expected one also checks that the command
// line ended with a status.
struct Outcome {
    std::optional<int> status;
    std::string out, err;
};

Outcome addRoms(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    Outcome run;
    run.status = ui::runCommandLine(args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// The added game's record, as a drop writes it.
std::string record(const std::string& base) {
    // The archive's name without its ending serves as both game name and ROM name; maker and genre
    // are 不明, unknown.
    return "\"" + base + "\",\"不明\",\"" + base + "\",\"不明\"\r\n";
}

// The game name differs from the ROM name, which is in capitals, so listed.zip can match this
// record only by its third field and ignoring letter case.
const std::string kListed = "\"リスト済み\",\"m\",\"LISTED\",\"g\"\r\n";

// A launcher directory whose ROM folder holds `count` archives, named
// "game-00000-<filler>.zip" and up, `filler` long; their records in name order.
std::vector<formats::catalogue::Record> makeArchives(const TempDir& dir, int count,
                                                     std::size_t filler) {
    testsupport::writeFile(dir.file("QVT.ini"), "[Tarvix]\r\nRomDirectry=roms\r\n");
    ::mkdir(dir.file("roms").c_str(), 0755);
    std::vector<formats::catalogue::Record> records;
    for (int i = 0; i < count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%05d", i);
        const std::string base = "game-" + std::string(number) + "-" + std::string(filler, 'x');
        testsupport::writeFile(dir.file("roms/" + base + ".zip"), "");
        records.push_back({base, "不明", base, "不明"});
    }
    return records;
}

// --add-roms DIR in a child process, which exits with its status; what it
// printed goes to `report`. With `go`, a pipe, it starts once the pipe's read
// end can be read (its write end closed), so that two children start together.
pid_t addRomsInChild(const std::string& dir, const std::string& report, const int* go = nullptr) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // As a user's signals find a program in a terminal.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGINT, SIG_DFL);
    if (go) {
        ::close(go[1]);
        char c;
        while (::read(go[0], &c, 1) < 0 && errno == EINTR) {
        }
    }
    std::ostringstream out, err;
    const int status = ui::runCommandLine({"--add-roms", dir}, out, err).value_or(-1);
    std::ofstream(report) << out.str() << err.str();
    _exit(status);
}

int exitStatus(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The counts of the summary line, the last of a report: added, already listed.
std::pair<std::size_t, std::size_t> counts(const std::string& report) {
    const std::vector<std::string> all = lines(report);
    if (all.empty()) return {0, 0};
    std::size_t added = 0, listed = 0;
    if (std::sscanf(all.back().c_str(), "%zu added, %zu already listed", &added, &listed) != 2) {
        return {0, 0};
    }
    return {added, listed};
}

struct Case {
    const char* what;
    const char* ini;                // QVT.ini; nullptr: none. "<dir>": the launcher directory
    std::vector<std::string> roms;  // made in <dir>/roms: "x/" a directory, "x@y" a link to y
    const char* csv;  // QVT.CSV before, UTF-8 (stored as code page 932); nullptr: none
    bool readOnlyCsv;
    // Zero also makes the loop create an empty roms folder when `roms` has no entries, and run the
    // command a second time.
    int status;
    // Standard output after the launcher directory's line; a line ending in
    // "*" is matched by its beginning (a reason worded elsewhere).
    std::vector<std::string> out;
    const char* err;    // a part of standard error; nullptr: nothing there
    const char* after;  // QVT.CSV after, UTF-8; nullptr: none
};

TEST(AddRoms, FillsTheCatalogueFromTheRomFolderOrSaysWhyNot) {
    const std::string filled = kListed + record("Kaze") + record("link") + record("mori") +
                               record("seikan") + record("ﾃｽﾄ");
    const char* relative = "[Tarvix]\r\nRomDirectry=roms\r\n";
    const Case cases[] = {
        {"archives in letter cases, one listed, non-archives, names the catalogue cannot take",
         relative,
         {"seikan.zip", "Kaze.ZIP", "kaze.zip", "mori.Zip", "listed.zip", "ﾃｽﾄ.zip", "readme.txt",
          "old.zip.bak", "folder.zip/", "link.zip@seikan.zip", "gone.zip@nothing", ".zip", "ä.zip",
          "\xFF.zip", "say\"hi\".zip"},
         kListed.c_str(),
         false,
         0,
         {"ROM folder: <dir>/roms", "added: Kaze", "added: link", "added: mori", "added: seikan",
          "added: ﾃｽﾄ", "skipped: .zip: no name before \".zip\"",
          "skipped: say\"hi\".zip: ゲーム名に二重引用符*",
          "skipped: ä.zip: ゲーム名: 「ä」(U+00E4) はシフトJIS*",
          "skipped: \xFF.zip: ゲーム名の文字列が正しい UTF-8 ではありません*",
          "5 added, 2 already listed, 4 skipped"},
         nullptr,
         filled.c_str()},
        {"names the launch would refuse: \".\" and \"..\" before \".zip\"",
         relative,
         {"..zip", "...zip", "ok.zip"},
         nullptr,
         false,
         0,
         {"ROM folder: <dir>/roms", "added: ok",
          "skipped: ...zip: ファイル名「..」にフォルダの区切り「/」や「..」は使えません。",
          "skipped: ..zip: ファイル名「.」にフォルダの区切り「/」や「..」は使えません。",
          "1 added, 0 already listed, 2 skipped"},
         nullptr,
         "\"ok\",\"不明\",\"ok\",\"不明\"\r\n"},
        {"an absolute ROM folder and no catalogue yet",
         "[Tarvix]\r\nRomDirectry=<dir>/roms/\r\n",
         {"a.zip"},
         nullptr,
         false,
         0,
         {"ROM folder: <dir>/roms/", "added: a", "1 added, 0 already listed, 0 skipped"},
         nullptr,
         "\"a\",\"不明\",\"a\",\"不明\"\r\n"},
        {"an empty ROM folder: no catalogue is made",
         relative,
         {},
         nullptr,
         false,
         0,
         {"ROM folder: <dir>/roms", "0 added, 0 already listed, 0 skipped"},
         nullptr,
         nullptr},
        {"every archive listed: a read-only catalogue is not even opened",
         relative,
         {"Listed.ZIP"},
         kListed.c_str(),
         true,
         0,
         {"ROM folder: <dir>/roms", "0 added, 1 already listed, 0 skipped"},
         nullptr,
         kListed.c_str()},
        {"a read-only catalogue: nothing is added",
         relative,
         {"a.zip", "b.zip"},
         kListed.c_str(),
         true,
         1,
         {},
         "tarvixlauncher: --add-roms: カタログ「<dir>/QVT.CSV」に登録できません（",
         kListed.c_str()},
        {"a missing ROM folder",
         relative,
         {},
         kListed.c_str(),
         false,
         1,
         {},
         "tarvixlauncher: --add-roms: cannot read the ROM folder '<dir>/roms': No such file or "
         "directory\n",
         kListed.c_str()},
        {"a ROM folder that is a file",
         "[Tarvix]\r\nRomDirectry=QVT.ini\r\n",
         {},
         nullptr,
         false,
         1,
         {},
         "cannot read the ROM folder '<dir>/QVT.ini': Not a directory",
         nullptr},
        {"no ROM folder set",
         "[Tarvix]\r\nRomDirectry=\r\nBMPDirectry=pics/\r\n",
         {"a.zip"},
         nullptr,
         false,
         1,
         {},
         "no ROM folder is set in '<dir>/QVT.ini'",
         nullptr},
        {"no QVT.ini",
         nullptr,
         {"a.zip"},
         nullptr,
         false,
         1,
         {},
         "there is no QVT.ini in '<dir>'",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string csv = dir.file("QVT.CSV");
        if (c.ini) testsupport::writeFile(dir.file("QVT.ini"), replaced(c.ini, dir.path()));
        const bool romFolder = !c.roms.empty() || c.status == 0;
        if (romFolder) {
            ASSERT_EQ(::mkdir(dir.file("roms").c_str(), 0755), 0);
        }
        for (const std::string& name : c.roms) {
            const std::string path = dir.file("roms/" + name.substr(0, name.find('@')));
            if (name.ends_with('/')) {
                ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
            } else if (name.find('@') != std::string::npos) {
                ASSERT_EQ(::symlink(name.substr(name.find('@') + 1).c_str(), path.c_str()), 0);
            } else {
                testsupport::writeFile(path, "");  // the name decides, not the content
            }
        }
        if (c.csv) testsupport::writeFile(csv, cp932(c.csv));
        if (c.readOnlyCsv) {
            ASSERT_EQ(::chmod(csv.c_str(), 0444), 0);
        }

        const Outcome run = addRoms({"--add-roms", dir.path()});
        EXPECT_EQ(run.status, c.status);
        const std::vector<std::string> out = lines(run.out);
        ASSERT_EQ(out.size(), c.out.size() + 1) << run.out << run.err;
        EXPECT_EQ(out[0], "Launcher directory: " + dir.path());
        for (std::size_t i = 0; i < c.out.size(); ++i) {
            const std::string want = replaced(c.out[i], dir.path());
            if (want.ends_with('*')) {
                EXPECT_EQ(out[i + 1].substr(0, want.size() - 1), want.substr(0, want.size() - 1));
            } else {
                EXPECT_EQ(out[i + 1], want);
            }
        }
        if (c.err) {
            EXPECT_TRUE(testsupport::has(run.err, replaced(c.err, dir.path()))) << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
        if (c.after) {
            EXPECT_EQ(text::cp932::decode(testsupport::readFile(csv)), c.after);
        } else {
            EXPECT_FALSE(testsupport::exists(csv));
        }
        EXPECT_EQ(testsupport::entries(dir.path()).size(),
                  (c.ini ? 1u : 0u) + (romFolder ? 1u : 0u) + (c.after ? 1u : 0u))
            << "no file left beside them";

        // A second run adds nothing: what the first added now counts as listed.
        if (c.status != 0) continue;
        const std::string first = c.after ? testsupport::readFile(csv) : std::string();
        const Outcome again = addRoms({"--add-roms", dir.path()});
        EXPECT_EQ(again.status, 0);
        const std::vector<std::string> second = lines(again.out);
        ASSERT_FALSE(second.empty());
        const std::size_t added = static_cast<std::size_t>(
            std::count_if(c.out.begin(), c.out.end(),
                          [](const std::string& l) { return l.starts_with("added: "); }));
        const std::string summary = c.out.back();
        const std::size_t listedBefore = std::stoul(summary.substr(summary.find(", ") + 2));
        const std::string skipped = summary.substr(summary.rfind(", ") + 2);
        EXPECT_EQ(second.back(), "0 added, " + std::to_string(added + listedBefore) +
                                     " already listed, " + skipped);
        EXPECT_EQ(c.after ? testsupport::readFile(csv) : std::string(), first);
        EXPECT_EQ(testsupport::exists(csv), c.after != nullptr);
    }
}

// With no directory argument the launcher directory is the working directory. The ROM folder is
// "." here, so QVT.ini lies beside the archive and must be passed over as a non-archive.
TEST(AddRoms, TheCurrentDirectoryWhenLeftOut) {
    TempDir dir;
    testsupport::writeFile(dir.file("QVT.ini"), "[Tarvix]\r\nRomDirectry=.\r\n");
    testsupport::writeFile(dir.file("seikan.zip"), "");
    testsupport::ScopedCwd cwd(dir.path());
    const Outcome run = addRoms({"--add-roms"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Launcher directory: " + dir.path() + "\nROM folder: " + dir.path() +
                           "/.\nadded: seikan\n1 added, 0 already listed, 0 skipped\n");
    EXPECT_EQ(text::cp932::decode(testsupport::readFile(dir.file("QVT.CSV"))), record("seikan"));
}

TEST(AddRoms, AnUnreadableRomFolderIsToldAndNothingIsWritten) {
    TempDir dir;
    testsupport::writeFile(dir.file("QVT.ini"), "[Tarvix]\r\nRomDirectry=roms/\r\n");
    ASSERT_EQ(::mkdir(dir.file("roms").c_str(), 0755), 0);
    testsupport::writeFile(dir.file("roms/a.zip"), "");
    // As the unprivileged user, so that the check also holds for root.
    const auto refused = [&] {
        // True only when all three hold: status 1, the permission error named and no catalogue
        // made.
        const Outcome run = addRoms({"--add-roms", dir.path()});
        return run.status == 1 && testsupport::has(run.err, "Permission denied") &&
               !testsupport::exists(dir.file("QVT.CSV"));
    };
    // While the folder is readable the check must come out false, which shows that it can fail.
    // This run may leave a catalogue behind; it is removed so that the last check does not find
    // it.
    ASSERT_FALSE(testsupport::runUnprivileged(refused));  // readable: the check can tell
    ::unlink(dir.file("QVT.CSV").c_str());
    ASSERT_EQ(::chmod(dir.file("roms").c_str(), 0), 0);
    EXPECT_TRUE(testsupport::runUnprivileged(refused));
}

// A script's "$DIR" left empty is no directory: the current one is not filled.
TEST(AddRoms, AnEmptyDirectoryNameIsRefused) {
    TempDir dir;
    testsupport::writeFile(dir.file("QVT.ini"), "[Tarvix]\r\nRomDirectry=.\r\n");
    testsupport::writeFile(dir.file("seikan.zip"), "");
    testsupport::ScopedCwd cwd(dir.path());
    const Outcome run = addRoms({"--add-roms", ""});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(testsupport::has(run.err, "tarvixlauncher: --add-roms: ")) << run.err;
    EXPECT_TRUE(testsupport::has(run.err, "empty")) << run.err;
    EXPECT_FALSE(testsupport::exists(dir.file("QVT.CSV")));
}

// Every control character of a name or path is printed as "?": C0, DEL and
// the C1 controls (U+0080 to U+009F: U+009B starts a terminal's command, as
// ESC [ does) of text that is UTF-8, the catalogue's refusals included. A name
// that is not UTF-8 is code page 932, whose bytes 0x80 to 0x9F are parts of
// its characters: such a name is printed as it is.
TEST(AddRoms, ControlCharactersInNamesArePrintedAsQuestionMarks) {
    const char* const archives[] = {
        "a\xC2\x9B[31mb.zip",            // U+009B and "[31m": red, in a terminal that takes it
        "tab\tname.zip",                 // a C0 control
        "\xC2\x85next.zip",              // U+0085, the next line
        "\x83\x51\x81\x5B\x83\x80.zip",  // ゲーム in code page 932
        "\x9B\x40.zip",                  // a code page 932 character whose lead byte is 0x9B
    };
    const std::string cp932Game = "\x83\x51\x81\x5B\x83\x80";
    const char* const notUtf8 = "ゲーム名の文字列が正しい UTF-8 ではありません。";
    const struct {
        const char* what;
        std::string csv;  // the catalogue before: its encoding decides what it takes
        std::vector<std::string> out;
    } cases[] = {
        {"a code page 932 catalogue",
         "",
         {"added: tab?name", "skipped: a?[31mb.zip: ゲーム名: 「?」(U+009B) はシフトJIS*",
          "skipped: " + cp932Game + ".zip: " + notUtf8,
          std::string("skipped: \x9B\x40.zip: ") + notUtf8,
          "skipped: ?next.zip: ゲーム名: 「?」(U+0085) はシフトJIS*",
          "1 added, 0 already listed, 4 skipped"}},
        {"a UTF-8 catalogue",
         "\xEF\xBB\xBF",
         {"added: a?[31mb", "added: tab?name", "added: ?next",
          "skipped: " + cp932Game + ".zip: " + notUtf8,
          std::string("skipped: \x9B\x40.zip: ") + notUtf8,
          "3 added, 0 already listed, 2 skipped"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir top;
        // A launcher directory whose name holds U+009B too.
        const std::string dir = top.file("l\xC2\x9B[2Jx");
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        testsupport::writeFile(dir + "/QVT.ini", "[Tarvix]\r\nRomDirectry=roms\r\n");
        ASSERT_EQ(::mkdir((dir + "/roms").c_str(), 0755), 0);
        for (const char* name : archives) testsupport::writeFile(dir + "/roms/" + name, "");
        if (!c.csv.empty()) testsupport::writeFile(dir + "/QVT.CSV", c.csv);

        const Outcome run = addRoms({"--add-roms", dir});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::vector<std::string> out = lines(run.out);
        ASSERT_EQ(out.size(), c.out.size() + 2) << run.out;
        EXPECT_EQ(out[0], "Launcher directory: " + top.path() + "/l?[2Jx");
        EXPECT_EQ(out[1], "ROM folder: " + top.path() + "/l?[2Jx/roms");
        for (std::size_t i = 0; i < c.out.size(); ++i) {
            const std::string& want = c.out[i];
            if (want.ends_with('*')) {
                EXPECT_EQ(out[i + 2].substr(0, want.size() - 1), want.substr(0, want.size() - 1));
            } else {
                EXPECT_EQ(out[i + 2], want);
            }
        }
    }
}

// A run that a signal ends while it writes adds all of its games or none:
// the catalogue never keeps a part of the batch, so the next run adds each
// game once. Archives with long names make the batch a long write (4 MB).
TEST(AddRoms, AnInterruptedRunAddsAllOrNoneAndTheNextAddsEachGameOnce) {
    TempDir dir;
    const std::vector<formats::catalogue::Record> games = makeArchives(dir, 10000, 200);
    const std::string csv = dir.file("QVT.CSV");
    const std::string report = dir.file("report");

    // One run left to finish: how long a run takes.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(exitStatus(addRomsInChild(dir.path(), report)), 0);
    const long span = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    ASSERT_EQ(readAll(csv), games);

    int none = 0, all = 0, part = 0;
    long lastNone = 0, firstAll = span;  // microseconds after the start
    // A run signalled `delay` microseconds after it started, then one to finish.
    const auto interrupted = [&](long delay, int sig) {
        SCOPED_TRACE(testing::Message() << "signal " << sig << " after " << delay << " µs");
        ::unlink(csv.c_str());
        const pid_t pid = addRomsInChild(dir.path(), report);
        ASSERT_GT(pid, 0);
        ::usleep(static_cast<useconds_t>(delay));
        ::kill(pid, sig);
        const int status = exitStatus(pid);
        EXPECT_TRUE(status == -1 || status == 0) << status;
        const std::vector<formats::catalogue::Record> left =
            testsupport::exists(csv) ? readAll(csv) : std::vector<formats::catalogue::Record>{};
        if (left.empty()) {
            ++none;
            lastNone = std::max(lastNone, delay);
        } else if (left == games) {
            ++all;
            firstAll = std::min(firstAll, delay);
        } else {
            ++part;
            ADD_FAILURE() << "a part of the batch: " << left.size() << " records, the last "
                          << testing::PrintToString(left.back());
        }

        const Outcome next = addRoms({"--add-roms", dir.path()});
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(counts(next.out), std::make_pair(games.size() - left.size(), left.size()))
            << next.out.substr(next.out.size() > 200 ? next.out.size() - 200 : 0);
        ASSERT_EQ(readAll(csv), games) << "each game once";
    };
    // Moments over the whole run, then as many between the last that left
    // the catalogue as it was and the first that found the batch written:
    // the write lies there.
    constexpr int kMoments = 16;
    for (int k = 0; k < kMoments; ++k) {
        interrupted(span * 115 / 100 * k / (kMoments - 1), k % 2 == 0 ? SIGKILL : SIGINT);
        if (HasFatalFailure()) return;
    }
    const long from = std::min(lastNone, firstAll), to = std::max(lastNone, firstAll);
    for (int k = 0; k < kMoments; ++k) {
        interrupted(from + (to - from) * k / (kMoments - 1), k % 2 == 0 ? SIGKILL : SIGINT);
        if (HasFatalFailure()) return;
    }
    std::cout << "[ figures  ] " << 2 * kMoments << " runs signalled: " << none << " added none, "
              << all << " added all, " << part << " a part; a run took " << span / 1000 << " ms\n";
}

// Two runs started together on one directory: each game is added once, by
// one run or the other, and each run's report says what it added.
TEST(AddRoms, TwoRunsAtOnceAddEachGameOnce) {
    TempDir dir;
    const std::vector<formats::catalogue::Record> games = makeArchives(dir, 10000, 0);
    const std::string csv = dir.file("QVT.CSV");
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ::unlink(csv.c_str());
        int go[2];
        ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
        const std::string reports[2] = {dir.file("report-a"), dir.file("report-b")};
        const pid_t a = addRomsInChild(dir.path(), reports[0], go);
        const pid_t b = addRomsInChild(dir.path(), reports[1], go);
        ::close(go[0]);
        ::close(go[1]);  // both start
        ASSERT_EQ(exitStatus(a), 0);
        ASSERT_EQ(exitStatus(b), 0);
        EXPECT_EQ(readAll(csv), games) << "each game once";
        std::size_t addedInAll = 0;
        for (const std::string& path : reports) {
            const std::string text = testsupport::readFile(path);
            const auto [added, listed] = counts(text);
            EXPECT_EQ(added + listed, games.size())
                << text.substr(text.rfind('\n', text.size() - 2));
            const std::vector<std::string> printed = lines(text);
            const std::size_t addedLines = static_cast<std::size_t>(
                std::count_if(printed.begin(), printed.end(),
                              [](const std::string& l) { return l.starts_with("added: "); }));
            EXPECT_EQ(addedLines, added);
            addedInAll += added;
        }
        EXPECT_EQ(addedInAll, games.size());
    }
}

}  // namespace
