/*
 * Checks how a Windows build of the emulator is started through Wine: when Wine is used at all,
 * how the program and ROM paths are put in Windows form, and which locale Wine runs in. The
 * fixture starts real processes, with a fake `wine` that records its arguments and, where a test
 * wants one, a shell script as `winepath`. The record appears after the start returns, so tests
 * wait for it, and they remove it before starting again. Other tests call the platform::wine
 * functions directly. Tests that need ja_JP.UTF-8 on the machine skip themselves without it.
 */
#include <gtest/gtest.h>
#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/cQVT.h"
#include "platform/ProcessStart.h"
#include "platform/Wine.h"
#include "tests/support/FakeTarvixRecord.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using platform::Launch;
using testsupport::writeFile;

using testsupport::has;

// "/a/b" as Wine's Z: drive names it.
std::string zDrive(const std::string& path) {
    // Spelled out here instead of calling platform::wine::zDrivePath, so that the expected paths
    // do not come from the code under test.
    std::string out = "Z:";
    for (char c : path) out += c == '/' ? '\\' : c;
    return out;
}

// The start of a Windows program: the 64-byte header and a little more.
std::string windowsProgram() { return "MZ" + std::string(126, '\0'); }

// The launcher's locale, as a desktop session sets it: LC_ALL, LC_CTYPE, LANG.
struct LauncherLocale {
    // An empty optional leaves that variable unset, which is not the same as setting it to an
    // empty string; the locale cases use both.
    LauncherLocale(const std::optional<std::string>& lcAll,
                   const std::optional<std::string>& lcCtype,
                   const std::optional<std::string>& langValue)
        : all("LC_ALL", lcAll), ctype("LC_CTYPE", lcCtype), lang("LANG", langValue) {}
    testsupport::ScopedEnv all, ctype, lang;
};

bool machineHas(const char* locale) {
    // Builds a locale object without changing the process's own locale; a null result means the
    // machine has no locale of that name.
    const locale_t loc = newlocale(LC_CTYPE_MASK, locale, static_cast<locale_t>(0));
    if (loc) freelocale(loc);
    return loc != static_cast<locale_t>(0);
}

// Own current directory, a PATH of two fresh directories, and the fake emulator
// installed as `wine` (it records what it got) when a test asks for it.
class WineStartTest : public ::testing::Test {
protected:
    // The current directory is a fresh one too, so relative ROM paths and the settings file of a
    // test resolve inside it.
    void SetUp() override {
        m_cwd.emplace(cwd.path());
        m_path.emplace("PATH", bin1.path() + ":" + bin2.path());
        m_record.emplace(testsupport::kFakeRecordVariable, record());
    }

    std::string record() const { return out.file("record"); }
    std::string installWine() { return testsupport::installFakeTarvix(bin1.path(), "wine"); }
    // A stand-in winepath running `wide` for -w and `shortForm` for -s, with the
    // option shifted away.
    void installWinepath(const std::string& wide, const std::string& shortForm = "exit 9") {
        // With the option gone, a body reaches its paths through `for p`. Unless a test gives a
        // short form, -s exits with 9, so shortening fails by default.
        const std::string path = bin2.file("winepath");
        writeFile(path, "#!/bin/sh\nopt=$1\nshift\ncase $opt in\n-w)\n" + wide + "\n;;\n-s)\n" +
                            shortForm + "\n;;\n*) exit 9 ;;\nesac\n");
        fs::permissions(path, fs::perms(0755));
    }
    std::string placeEmulator(const std::string& bytes, fs::perms mode) {
        const std::string path = emu.file("Tarvix.exe");
        writeFile(path, bytes);
        fs::permissions(path, mode);
        return path;
    }
    // Each launch made here marks its first argument as a path: that one is put in Windows form,
    // and the switches after it pass unchanged.
    Launch launch(Args args) const { return Launch{"Tarvix.exe", std::move(args), emu.path(), 1}; }
    // An ok status says that the process was started, not that it has run, so the record is waited
    // for. A refused start fails the test here and returns nothing, which stops the caller at its
    // own check.
    std::optional<testsupport::FakeRecord> startAndRecord(const Launch& l) {
        const platform::Status status = starter.start(l);
        EXPECT_TRUE(status.ok()) << status.error();
        if (!status.ok()) return std::nullopt;
        return testsupport::waitForFakeRecord(record());
    }

    testsupport::TempDir cwd, bin1, bin2, emu, out;
    platform::PosixProcessStart starter;

private:
    // Declared after the directories, so they go back before those are removed.
    std::optional<testsupport::ScopedCwd> m_cwd;
    std::optional<testsupport::ScopedEnv> m_path, m_record;
};

TEST_F(WineStartTest, WindowsProgramStartsThroughWineWithWindowsPaths) {
    const std::string wine = installWine();
    // Copied from Windows it has no execute bit; with one, exec refuses it.
    for (fs::perms mode : {fs::perms(0644), fs::perms(0755)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const std::string program = placeEmulator(windowsProgram(), mode);
        const auto got = startAndRecord(launch({"/roms/a b.zip", "-v", "-noanalyse"}));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->exe, fs::canonical(wine).string());
        // The first argument is the bare name, the program's Windows path comes second, and the
        // blank in the ROM path does not split it.
        EXPECT_EQ(got->argv,
                  (Args{"wine", zDrive(program), "Z:\\roms\\a b.zip", "-v", "-noanalyse"}));
        // The second mode must not be judged by the record of the first.
        fs::remove(record());
    }
}

TEST_F(WineStartTest, RelativePathsAreMadeAbsoluteFirst) {
    installWine();
    const std::string program = placeEmulator(windowsProgram(), fs::perms(0644));
    // Relative to the launcher's current directory, not to the emulator's. No such ROM exists
    // there, so the path is made absolute without needing the file.
    const auto got = startAndRecord(launch({"roms/./game1.zip", "-v"}));
    ASSERT_TRUE(got);
    // Asked of the system and not taken from cwd.path(), since the two can differ when the
    // temporary directory is reached through a symbolic link.
    const std::string here = fs::current_path().string();
    EXPECT_EQ(got->argv, (Args{"wine", zDrive(program), zDrive(here + "/roms/game1.zip"), "-v"}));
}

TEST_F(WineStartTest, WinepathIsAskedWhenThereAndItsAnswerCheckedElseTheZDrive) {
    installWine();
    const std::string program = placeEmulator(windowsProgram(), fs::perms(0644));
    struct Case {
        const char* what;
        const char* body;  // empty: no winepath
        bool answered;
    };
    // Two paths are asked about, so an answer needs two lines. With one line the whole answer is
    // dropped, and both paths fall back to the Z: drive, not just the second.
    const Case cases[] = {
        {"answers", "for p; do printf 'W:%s\\n' \"$p\"; done", true},
        {"none", "", false},
        {"fails", "exit 3", false},
        {"one line short", "printf 'W:x\\n'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The script of the case before would otherwise still answer in the case that wants none.
        fs::remove(bin2.file("winepath"));
        if (*c.body) installWinepath(c.body);
        const auto got = startAndRecord(launch({"/roms/a b.zip", "-j"}));
        ASSERT_TRUE(got);
        // The W: prefix on an otherwise unchanged path is something the Z: rule cannot produce, so
        // it proves where the answer came from. The switch has no prefix because winepath is not
        // asked about it.
        const Args want = c.answered ? Args{"wine", "W:" + program, "W:/roms/a b.zip", "-j"}
                                     : Args{"wine", zDrive(program), "Z:\\roms\\a b.zip", "-j"};
        EXPECT_EQ(got->argv, want);
        fs::remove(record());
    }
}

// A Wine server that winepath starts keeps its output open; the answer counts
// once winepath itself has exited.
TEST_F(WineStartTest, WinepathAnswerIsTakenWhenItExitsWhoeverHoldsItsOutput) {
    // The background sleep inherits the script's output and keeps it open for 60 seconds. A reader
    // waiting for the end of the output would wait that long, although the answer is complete.
    const std::string holder = out.file("holder");
    installWinepath("/bin/sleep 60 & echo $! > '" + holder +
                    "'\nfor p; do printf 'W:%s\\n' \"$p\"; done");
    const auto paths = platform::wine::windowsPaths({"/roms/a.zip"}, {}, 5000);
    // Ends the sleep so that it does not outlive the test. The file is missing if the script never
    // ran, and then there is nothing to end.
    if (testsupport::exists(holder)) {
        const std::string pid = testsupport::readFile(holder);
        ::kill(std::stoi(pid), SIGKILL);
    }
    EXPECT_EQ(paths, std::vector<std::string>{"W:/roms/a.zip"});
}

TEST_F(WineStartTest, PathTheCodePageLacksTakesTheShortFormWinepathGives) {
    const std::string asked = out.file("asked");
    // LC_ALL and the paths each call got, one line each.
    const std::string note = "printf '%s %s\\n' \"$LC_ALL\" \"$*\" >> '" + asked + "'\n";
    struct Case {
        const char* what;
        const char* shortForms;
        std::vector<std::string> want;
    };
    // The first name fits code page 932 and the other three do not. The words "no" and "bad" are
    // there for the script below, which picks its answer by them.
    const std::vector<std::string> paths = {"/roms/ゲーム.zip", "/roms/한국.zip", "/roms/no 한.zip",
                                            "/roms/bad 한.zip"};
    // An empty line means there is no short form, and a short form with € in it fits the code page
    // no better than the long one. In both cases the path from the first call stays, as it does
    // for all three when the second call fails.
    const Case cases[] = {
        {"answers",
         "for p; do case $p in *no*) echo ;; *bad*) echo 'Z:\\€~1.ZIP' ;; *) echo 'Z:\\HAN~1.ZIP' "
         ";; esac; done",
         {"W:/roms/ゲーム.zip", "Z:\\HAN~1.ZIP", "W:/roms/no 한.zip", "W:/roms/bad 한.zip"}},
        {"fails",
         "exit 3",
         {"W:/roms/ゲーム.zip", "W:/roms/한국.zip", "W:/roms/no 한.zip", "W:/roms/bad 한.zip"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The script appends to this file, so each case has to start without it.
        fs::remove(asked);
        installWinepath(note + "for p; do printf 'W:%s\\n' \"$p\"; done", note + c.shortForms);
        // The locale is handed in, not chosen from the environment, so this test does not need it
        // on the machine. The second call gets the W: answers of the first, without the name that
        // already fits, and it is made in the failing case too, so both cases leave the same two
        // lines.
        const platform::wine::Locale japanese{"ja_JP.UTF-8", platform::wine::PathFit::Cp932};
        EXPECT_EQ(platform::wine::windowsPaths(paths, japanese, 5000), c.want);
        // Both calls in the locale Wine runs in; only what code page 932 lacks is shortened.
        EXPECT_EQ(testsupport::readFile(asked),
                  "ja_JP.UTF-8 " + paths[0] + " " + paths[1] + " " + paths[2] + " " + paths[3] +
                      "\nja_JP.UTF-8 W:" + paths[1] + " W:" + paths[2] + " W:" + paths[3] + "\n");
    }
}

TEST_F(WineStartTest, WineRunsInTheJapaneseLocaleUnlessTheLaunchersIsOne) {
    // Without this locale on the machine Wine would be given another one, and the expected values
    // below could not hold.
    if (!machineHas("ja_JP.UTF-8")) {
        GTEST_SKIP() << "ja_JP.UTF-8 is missing; scripts/test.sh and scripts/package.sh make it";
    }
    const std::string got = out.file("wine-env");
    const std::string wine = bin1.file("wine");
    // Writes to a second name and then renames it, so the waiting loop below cannot read a
    // half-written file. mv has its full path because PATH holds just the two test directories.
    // ${LC_ALL-unset} tells an unset variable from an empty one.
    writeFile(wine,
              "#!/bin/sh\nprintf '%s|%s|%s' \"${LC_ALL-unset}\" \"$LANG\" "
              "\"$TARVIX_TEST_VARIABLE\" > '" +
                  got + ".new'\n/bin/mv '" + got + ".new' '" + got + "'\n");
    fs::permissions(wine, fs::perms(0755));
    placeEmulator(windowsProgram(), fs::perms(0644));
    const testsupport::ScopedEnv other("TARVIX_TEST_VARIABLE", "kept");
    struct Case {
        const char* lang;
        const char* want;
    };
    // From C.UTF-8, Wine gets LC_ALL for Japanese while LANG stays as it was. From a Japanese
    // locale nothing is added, so LC_ALL remains unset.
    for (const Case& c : {Case{"C.UTF-8", "ja_JP.UTF-8|C.UTF-8|kept"},
                          Case{"ja_JP.UTF-8", "unset|ja_JP.UTF-8|kept"}}) {
        SCOPED_TRACE(c.lang);
        const LauncherLocale launcher(std::nullopt, std::nullopt, c.lang);
        fs::remove(got);
        const platform::Status status = starter.start(launch({"/roms/game1.zip"}));
        ASSERT_TRUE(status.ok()) << status.error();
        // Up to 500 waits of 10 ms, about five seconds, because the script may still be writing
        // when start returns.
        for (int i = 0; i < 500 && !testsupport::exists(got); ++i) ::usleep(10000);
        ASSERT_TRUE(testsupport::exists(got));
        EXPECT_EQ(testsupport::readFile(got), c.want);
    }
}

TEST_F(WineStartTest, WithoutWineTheMessageSaysHowToInstallIt) {
    placeEmulator(windowsProgram(), fs::perms(0644));
    const platform::Status status = starter.start(launch({"/roms/game1.zip"}));
    ASSERT_FALSE(status.ok());
    // Looks for the parts a user needs, the program's name and the command that installs Wine, and
    // leaves the wording around them open.
    for (const char* part :
         {"Windows のプログラム", "Wine", "apt-get install wine", "Tarvix.exe"}) {
        EXPECT_TRUE(has(status.error(), part)) << status.error();
    }
}

TEST_F(WineStartTest, FileTooShortToBeAProgramIsRefusedAndWineNotStarted) {
    installWine();
    for (fs::perms mode : {fs::perms(0644), fs::perms(0755)}) {
        // Three bytes that begin like a Windows program but stop far short of its 64-byte header.
        // The execute bit makes no difference to the refusal.
        placeEmulator("MZ\x90", mode);
        const platform::Status status = starter.start(launch({"/roms/game1.zip"}));
        ASSERT_FALSE(status.ok());
        EXPECT_TRUE(has(status.error(), "短すぎます")) << status.error();
    }
    // A working wine is on PATH, so a start would have left a record.
    EXPECT_FALSE(testsupport::exists(record()));
}

TEST_F(WineStartTest, NativeProgramRunsItselfEvenWithWineThere) {
    installWine();
    // A native program under the name Tarvix.exe: neither the ending nor the presence of Wine
    // sends it through Wine, and its ROM path keeps the Unix form.
    const std::string program = testsupport::installFakeTarvix(emu.path());
    const auto got = startAndRecord(launch({"/roms/game1.zip"}));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->exe, fs::canonical(program).string());
    EXPECT_EQ(got->argv, (Args{"Tarvix.exe", "/roms/game1.zip"}));
}

// The core's launch marks the ROM path as a path, and only it.
TEST_F(WineStartTest, LaunchFromTheCatalogueGivesWineTheRomInWindowsForm) {
    installWine();
    const std::string program = placeEmulator(windowsProgram(), fs::perms(0644));
    fs::create_directory(cwd.file("roms"));
    writeFile(cwd.file("roms/game1.zip"), "PK");
    // The ROM and emulator directories lie apart, so each path in the expected arguments shows
    // which setting it came from. The expected -v goes with VSync=On, the one switch set here.
    writeFile(cwd.file("QVT.ini"), "[Tarvix]\r\nRomDirectry=" + cwd.file("roms") +
                                       "/\r\nTarvixDirectry=" + emu.path() + "\r\nVSync=On\r\n");
    fakes::FakeServices services;
    fakes::MainControls window;
    cQVT qvt(services.view(), window.shared);
    qvt.FunkNums(cwd.path());
    qvt.GameFile = "game1";
    const platform::Status status = qvt.Tarvix();
    ASSERT_TRUE(status.ok()) << status.error();
    const auto got = testsupport::waitForFakeRecord(record());
    ASSERT_TRUE(got);
    // The bare name game1 has become the file in the ROM directory with its .zip ending, and then
    // its Z: form.
    EXPECT_EQ(got->argv, (Args{"wine", zDrive(program), zDrive(cwd.file("roms/game1.zip")), "-v"}));
}

TEST(WineLocale, JapaneseUtf8UnlessTheLaunchersIsOneElseUtf8) {
    if (!machineHas("ja_JP.UTF-8")) {
        GTEST_SKIP() << "ja_JP.UTF-8 is missing; scripts/test.sh and scripts/package.sh make it";
    }
    ASSERT_TRUE(machineHas("C.UTF-8"));
    using platform::wine::PathFit;
    const std::nullopt_t unset = std::nullopt;
    const char* missing = "xx_XX.UTF-8";  // a Japanese locale this machine lacks
    // The first three values are the launcher's environment, and `japanese` is the locale offered
    // for Wine. An empty lcAllForWine means that LC_ALL needs no change.
    struct Case {
        const char* what;
        std::optional<std::string> lcAll, lcCtype, lang;
        const char* japanese;
        const char* lcAllForWine;
        PathFit fit;
    };
    // Two things are decided. LC_ALL is set only where the launcher's own locale will not do:
    // LC_ALL=C hides a Japanese LANG, so it has to be replaced. The fit is Cp932 when Wine ends up
    // in a Japanese locale and Ascii otherwise. ja_XX.UTF-8 has a Japanese name but does not
    // exist, so it does not count, and C.UTF-8 takes its place.
    const Case cases[] = {
        {"Japanese desktop", unset, unset, "ja_JP.UTF-8", "ja_JP.UTF-8", "", PathFit::Cp932},
        {"Japanese characters only", unset, "ja_JP.UTF-8", "en_US.UTF-8", "ja_JP.UTF-8", "",
         PathFit::Cp932},
        {"LC_ALL over LANG", "C", unset, "ja_JP.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8",
         PathFit::Cp932},
        {"empty LC_ALL counts as unset", "", unset, "ja_JP.UTF-8", "ja_JP.UTF-8", "",
         PathFit::Cp932},
        {"C.UTF-8", unset, unset, "C.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8", PathFit::Cp932},
        {"C", unset, unset, "C", "ja_JP.UTF-8", "ja_JP.UTF-8", PathFit::Cp932},
        {"nothing set", unset, unset, unset, "ja_JP.UTF-8", "ja_JP.UTF-8", PathFit::Cp932},
        // File names are UTF-8; a Japanese locale of another character set reads them wrong.
        {"Japanese, not UTF-8", unset, unset, "ja_JP.eucJP", "ja_JP.UTF-8", "ja_JP.UTF-8",
         PathFit::Cp932},
        {"no Japanese locale, UTF-8", unset, unset, "C.UTF-8", missing, "", PathFit::Ascii},
        {"no Japanese locale, C", unset, unset, "C", missing, "C.UTF-8", PathFit::Ascii},
        {"a Japanese locale not made", unset, unset, "ja_XX.UTF-8", missing, "C.UTF-8",
         PathFit::Ascii},
        {"no Japanese locale, own Japanese", unset, unset, "ja_JP.UTF-8", missing, "",
         PathFit::Cp932},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew in each round, since chooseLocale reads the variables when it is called; the
        // old values return at the end of the round.
        const LauncherLocale launcher(c.lcAll, c.lcCtype, c.lang);
        const platform::wine::Locale got = platform::wine::chooseLocale(c.japanese);
        EXPECT_EQ(got.lcAll, c.lcAllForWine);
        EXPECT_EQ(got.fit, c.fit);
    }
}

TEST(WineLocale, EnvironmentHasOneLcAllAndKeepsTheRest) {
    const testsupport::ScopedEnv all("LC_ALL", "C"), lang("LANG", "C.UTF-8"),
        other("TARVIX_TEST_VARIABLE", "kept");
    // Counts whole entries, because an environment list can hold a name twice, and which of the
    // two a program then sees is not certain.
    const auto count = [](const std::vector<std::string>& env, const std::string& entry) {
        return std::count(env.begin(), env.end(), entry);
    };
    const auto set = platform::wine::environment("ja_JP.UTF-8");
    EXPECT_EQ(count(set, "LC_ALL=ja_JP.UTF-8"), 1);
    EXPECT_EQ(count(set, "LC_ALL=C"), 0);
    EXPECT_EQ(count(set, "LANG=C.UTF-8"), 1);
    EXPECT_EQ(count(set, "TARVIX_TEST_VARIABLE=kept"), 1);
    // An empty locale asks for no change, so the launcher's own LC_ALL is passed on and not
    // removed.
    const auto kept = platform::wine::environment("");
    EXPECT_EQ(count(kept, "LC_ALL=C"), 1);
}

// A path the program reads back differently names another file, or none.
TEST(WineLocale, CodePageHoldsOnlyWhatReadsBackTheSame) {
    using platform::wine::holds;
    using platform::wine::PathFit;
    struct Case {
        const char* path;
        bool cp932, ascii;
    };
    // Full-width letters and ① are in code page 932 but outside ASCII, which separates the two
    // fits. Hangul, € and Ü are in neither. The last two rows are bytes that are not valid UTF-8
    // and the replacement character, which no longer says what the name was.
    const Case cases[] = {
        {"Z:\\roms\\a b.zip", true, true},
        {"Z:\\ロム dir\\ゲーム 1.zip", true, false},
        {"Z:\\ＡＢＣ\\①～.zip", true, false},
        {"Z:\\한국.zip", false, false},
        {"Z:\\€.zip", false, false},
        {"Z:\\Über.zip", false, false},
        // U+301C goes into code page 932 but comes back as U+FF5E.
        {"Z:\\〜.zip", false, false},
        // Code page 932 bytes, as Wine passes on a name that is no UTF-8.
        {"Z:\\\x83\x8d\x83\x80.zip", false, false},
        {"Z:\\\xEF\xBF\xBD.zip", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(holds(PathFit::Cp932, c.path), c.cp932);
        EXPECT_EQ(holds(PathFit::Ascii, c.path), c.ascii);
    }
}

TEST(WinePaths, ZDriveRule) {
    EXPECT_EQ(platform::wine::zDrivePath("/roms/a b.zip"), "Z:\\roms\\a b.zip");
    // The root keeps its backslash; on Windows a bare Z: would mean the current directory of that
    // drive.
    EXPECT_EQ(platform::wine::zDrivePath("/"), "Z:\\");
    // A doubled slash and a "." component are dropped.
    EXPECT_EQ(platform::wine::absolutePath("/a//b/./c.zip"), "/a/b/c.zip");
}

}  // namespace
