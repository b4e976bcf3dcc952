// --add-roms on real launcher directories: what it prints, the status it ends
// with, and the catalogue it leaves; and that a second run adds nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/CatalogueFiles.h"
#include "tests/support/TestSupport.h"
#include "text/Cp932.h"
#include "ui/CommandLine.h"

namespace {

using testsupport::cp932;
using testsupport::TempDir;

std::string replaced(std::string text, const std::string& dir) {
    const std::string token = "<dir>";
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
        text.replace(at, token.size(), dir);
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
    return "\"" + base + "\",\"不明\",\"" + base + "\",\"不明\"\r\n";
}

const std::string kListed = "\"リスト済み\",\"m\",\"LISTED\",\"g\"\r\n";

struct Case {
    const char* what;
    const char* ini;                // QVT.ini; nullptr: none. "<dir>": the launcher directory
    std::vector<std::string> roms;  // made in <dir>/roms: "x/" a directory, "x@y" a link to y
    const char* csv;  // QVT.CSV before, UTF-8 (stored as code page 932); nullptr: none
    bool readOnlyCsv;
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
        const Outcome run = addRoms({"--add-roms", dir.path()});
        return run.status == 1 && testsupport::has(run.err, "Permission denied") &&
               !testsupport::exists(dir.file("QVT.CSV"));
    };
    ASSERT_FALSE(testsupport::runUnprivileged(refused));  // readable: the check can tell
    ::unlink(dir.file("QVT.CSV").c_str());
    ASSERT_EQ(::chmod(dir.file("roms").c_str(), 0), 0);
    EXPECT_TRUE(testsupport::runUnprivileged(refused));
}

}  // namespace
