/*
 * Pins the text cQVT::EarlyEndMessage builds when a started program ends early, and the log path
 * cQVT::LaunchLogFile derives from a state directory and a launcher directory. A local helper
 * fixes the program name, so a test varies only how the program ended, its last output and the log
 * path. The table compares whole texts, so a change in wording or blank lines fails here.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "core/cQVT.h"

namespace {

using Kind = platform::LaunchEnd::Kind;

std::string message(Kind kind, int value, const std::string& tail,
                    const std::string& log = "/state/launch-log/x.log") {
    return cQVT::EarlyEndMessage("Tarvix.exe", platform::LaunchEnd{kind, value}, tail, log);
}

TEST(EarlyEndMessage, TellsOnlyAFailureAndShowsTheLastLinesReadably) {
    // Leaves the bracket open; each failing row closes it after its own exit status or signal.
    const std::string head = "「Tarvix.exe」は起動の直後に終了しました（";
    const struct {
        const char* what;
        Kind kind;
        // The exit status for kExited, the signal number for kSignaled.
        int value;
        std::string tail;
        std::string log;
        // Empty means there is nothing to tell.
        std::string want;
    } cases[] = {
        {"runs on", Kind::kRunning, 0, "x\n", "/l", ""},
        {"status 0", Kind::kExited, 0, "x\n", "/l", ""},
        {"status and lines", Kind::kExited, 3, "one\r\ntwo\n\n", "/l",
         head + "終了コード 3）。\n\n出力の最後の行:\none\ntwo\n\n出力の記録: /l"},
        {"signal", Kind::kSignaled, SIGSEGV, "", "/l",
         head + "シグナル SIGSEGV: Segmentation fault）。\n\n何も出力していません。\n\n出力の記録: "
                "/l"},
        // "ゲーム" in code page 932, as a Windows program under Wine writes it.
        {"code page 932", Kind::kExited, 1, "\x83\x51\x81\x5B\x83\x80\n", "/l",
         head + "終了コード 1）。\n\n出力の最後の行:\nゲーム\n\n出力の記録: /l"},
        {"no log", Kind::kExited, 2, "", "",
         head + "終了コード 2）。\n\n出力の記録ファイルを作れなかったため、出力は表示できません。"},
        {"last six lines, tabs and escapes dropped", Kind::kExited, 4,
         "1\n2\n3\n4\n5\n6\n7\t\x1b[0m\n", "/l",
         head + "終了コード 4）。\n\n出力の最後の行:\n2\n3\n4\n5\n6\n7 [0m\n\n出力の記録: /l"},
        {"long line cut", Kind::kExited, 5, std::string(150, 'a') + "\n", "/l",
         head + "終了コード 5）。\n\n出力の最後の行:\n" + std::string(100, 'a') +
             "…\n\n出力の記録: /l"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message(c.kind, c.value, c.tail, c.log), c.want) << c.what;
    }
}

TEST(EarlyEndMessage, ACutTailLeavesItsFirstPartialLineOut) {
    // Neither the program name nor the default log path contains a 'b', so one found in the
    // message can only come from this tail.
    const std::string tail = std::string(20000, 'b') + "\nlast\n";
    const std::string got = message(Kind::kExited, 3, tail);
    EXPECT_NE(got.find("出力の最後の行:\nlast\n"), std::string::npos) << got;
    EXPECT_EQ(got.find('b'), std::string::npos) << got;
}

TEST(EarlyEndMessage, LogFileIsOneAPerLauncherDirectory) {
    const std::string a = cQVT::LaunchLogFile("/state", "/games/a");
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(a.rfind("/state/launch-log/", 0), 0u) << a;
    EXPECT_TRUE(a.ends_with(".log")) << a;
    EXPECT_EQ(cQVT::LaunchLogFile("/state", "/games/a"), a);
    EXPECT_NE(cQVT::LaunchLogFile("/state", "/games/b"), a);
}

}  // namespace
