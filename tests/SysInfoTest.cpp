/*
 * Checks how the launcher finds and starts a system information tool: the lookup that
 * LinuxRegistry answers from PATH, the conversion of registry values to text in GetKeyValue, and
 * StartSysInfo, which joins the two. The fixture points PATH at two fresh directories, so a lookup
 * finds just the tools a test installs there. A tool that starts is a real process and leaves a
 * record file, which the tests wait for to learn its arguments. When nothing can be started, the
 * outcome is read from the messages the fake services collect.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/SysInfo.h"
#include "platform/Registry.h"
#include "tests/support/FakeTarvixRecord.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::kHKeyLocalMachine;

// StartSysInfo reads this key first, and its PATH value names the program itself. The MSINFO value
// of the key below is read second and names a directory to look in.
constexpr const char* kMsinfoKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr const char* kLocationKey = "SOFTWARE\\Microsoft\\Shared Tools Location";
// The whole prompt when no tool is found, and the first line of it when a tool is found but cannot
// start.
constexpr const char* kUnavailable = "現時点ではｼｽﾃﾑ情報を使用できません";

// PATH is two fresh directories; the fake emulator stands in for the tools and
// records how it was started.
class SysInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path.emplace("PATH", bin1.path() + ":" + bin2.path());
        m_record.emplace(testsupport::kFakeRecordVariable, record());
    }
    std::string record() const { return out.file("record"); }
    // Asks a newly made registry at each call, so a test can install another tool between calls
    // and ask again. No answer gives nullopt; an answer must also be of the text type.
    std::optional<std::string> pathValue() const {
        const auto value = platform::LinuxRegistry().query(kHKeyLocalMachine, kMsinfoKey, "PATH");
        if (!value) return std::nullopt;
        EXPECT_EQ(value->type, platform::kRegText);
        return value->data;
    }
    // Keeps the fixture's fakes and swaps the registry alone, so messages still arrive in
    // services.messages whichever registry a test supplies.
    platform::Services withRegistry(const platform::Registry& registry) {
        return {services.pictures, services.processes, services.messages,
                services.folders,  services.fileOps,   registry};
    }

    testsupport::TempDir bin1, bin2, out;
    fakes::FakeServices services;

    // Declared after the directories and so destroyed before them: PATH goes back while the
    // directories it names still exist.
    std::optional<testsupport::ScopedEnv> m_path, m_record;
};

TEST_F(SysInfoTest, LinuxRegistryAnswersTheToolLookupWithTheFirstToolOnPath) {
    EXPECT_EQ(pathValue(), std::nullopt);

    // A tool that cannot run is not there.
    testsupport::writeFile(bin1.file("hardinfo"), "");
    const std::string monitor = testsupport::installFakeTarvix(bin1.path(), "xfce4-taskmanager");
    EXPECT_EQ(pathValue(), monitor);

    // Preference order, not PATH order, picks among several.
    testsupport::installFakeTarvix(bin1.path(), "kinfocenter");
    // The first directory already holds two tools that run and a hardinfo that does not. The
    // hardinfo in the second directory still wins, so an unusable file neither ends the search for
    // its name nor hides a later one.
    const std::string hardinfo = testsupport::installFakeTarvix(bin2.path(), "hardinfo");
    EXPECT_EQ(pathValue(), hardinfo);

    const platform::LinuxRegistry registry;
    // Key and value names match in any case, as in the Windows registry.
    EXPECT_TRUE(
        registry.query(kHKeyLocalMachine, "software\\microsoft\\shared tools\\msinfo", "path"));
    // A different key, value name or root gets no answer, even with tools on PATH.
    EXPECT_FALSE(registry.query(kHKeyLocalMachine, kLocationKey, "MSINFO"));
    EXPECT_FALSE(registry.query(kHKeyLocalMachine, kMsinfoKey, "Other"));
    EXPECT_FALSE(registry.query(0x80000001, kMsinfoKey, "PATH"));
}

TEST(GetKeyValue, TextIsCutAtNulAndNumbersBecomeHex) {
    fakes::FakeRegistry registry;
    const auto put = [&](const char* name, std::uint32_t type, std::string data) {
        registry.values.push_back({{kHKeyLocalMachine, "K", name}, {type, std::move(data)}});
    };
    // The explicit length of 13 carries the NUL and the four bytes after it into the string;
    // without it the literal would already end at the NUL.
    put("text", platform::kRegText, std::string("C:\\tools\0junk", 13));
    // Four bytes in little-endian order: 1F 00 A0 00 is 0x00A0001F, written with eight digits
    // after &h.
    put("number", platform::kRegNumber, std::string("\x1f\x00\xa0\x00", 4));
    // A type that is neither text nor number is found but yields empty text.
    put("binary", 3, "\x01\x02");
    struct Case {
        const char* name;
        bool found;
        const char* value;
    };
    for (const Case& c : {Case{"text", true, "C:\\tools"}, Case{"number", true, "&h00A0001F"},
                          Case{"binary", true, ""}, Case{"missing", false, ""}}) {
        // Starts filled, so the missing value shows that the output is cleared and not left as it
        // was.
        std::string value = "stale";
        EXPECT_EQ(core::sysinfo::GetKeyValue(registry, kHKeyLocalMachine, "K", c.name, value),
                  c.found)
            << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

TEST_F(SysInfoTest, WithoutAToolTheMessageAndNothingStarted) {
    core::sysinfo::StartSysInfo(services.view());
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].prompt, kUnavailable);
    EXPECT_EQ(services.messages.shown[0].buttons, platform::kMsgOk);
    EXPECT_FALSE(testsupport::exists(record()));
}

TEST_F(SysInfoTest, TheToolFoundIsStartedWithoutAShell) {
    // A blank in the path stays part of it.
    const fs::path dir = fs::path(bin2.path()) / "my tools";
    fs::create_directory(dir);
    // Emplacing again first destroys the old override, which puts the original PATH back, so the
    // new one saves the original and not the fixture's value.
    m_path.emplace("PATH", dir.string());
    const std::string tool = testsupport::installFakeTarvix(dir.string(), "gnome-system-monitor");

    core::sysinfo::StartSysInfo(services.view());

    const auto got = testsupport::waitForFakeRecord(record());
    ASSERT_TRUE(got);
    // One argument holding the whole path; a shell would have split it at the blank.
    EXPECT_EQ(got->argv, std::vector<std::string>{tool});
    EXPECT_TRUE(services.messages.shown.empty());
}

TEST_F(SysInfoTest, SecondLookupOnlyWithoutTheFirstAndOnlyForAnExistingProgram) {
    const std::string first = testsupport::installFakeTarvix(bin1.path(), "tool");
    testsupport::installFakeTarvix(bin2.path(), "msinfo32.exe");

    fakes::FakeRegistry both;
    both.values.push_back({{kHKeyLocalMachine, kMsinfoKey, "PATH"}, {platform::kRegText, first}});
    both.values.push_back(
        {{kHKeyLocalMachine, kLocationKey, "MSINFO"}, {platform::kRegText, bin2.path()}});
    core::sysinfo::StartSysInfo(withRegistry(both));
    ASSERT_EQ(both.lookups.size(), 1u) << "the second key was read";
    auto got = testsupport::waitForFakeRecord(record());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->argv.at(0), first);
    // Without this the next wait would be met by the record of the first start.
    fs::remove(record());

    // The second value names a directory; the program in it matches in any case.
    fakes::FakeRegistry location;
    location.values.push_back(
        {{kHKeyLocalMachine, kLocationKey, "MSINFO"}, {platform::kRegText, bin2.path()}});
    core::sysinfo::StartSysInfo(withRegistry(location));
    got = testsupport::waitForFakeRecord(record());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->argv.at(0), bin2.file("msinfo32.exe"));
    EXPECT_TRUE(services.messages.shown.empty());

    fakes::FakeRegistry empty;
    // This directory exists and holds a program, but none called msinfo32.exe, so the message
    // comes instead of a start.
    empty.values.push_back(
        {{kHKeyLocalMachine, kLocationKey, "MSINFO"}, {platform::kRegText, bin1.path()}});
    core::sysinfo::StartSysInfo(withRegistry(empty));
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].prompt, kUnavailable);
}

TEST_F(SysInfoTest, ToolThatCannotStartGivesTheMessageWithTheReason) {
    fakes::FakeRegistry registry;
    registry.values.push_back(
        {{kHKeyLocalMachine, kMsinfoKey, "PATH"}, {platform::kRegText, bin1.file("gone")}});
    core::sysinfo::StartSysInfo(withRegistry(registry));
    ASSERT_EQ(services.messages.shown.size(), 1u);
    const std::string& said = services.messages.shown[0].prompt;
    // The reason follows the usual sentence on a line of its own and must name the program that
    // failed.
    EXPECT_EQ(said.substr(0, said.find('\n')), kUnavailable);
    EXPECT_NE(said.find(bin1.file("gone")), std::string::npos) << said;
}

}  // namespace
