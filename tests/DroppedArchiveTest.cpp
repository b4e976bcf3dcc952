/*
 * Drops lists of paths on a catalogue that already holds one game and checks what becomes of them.
 * Each row of a table names the entries to make in a temporary directory, the answer the user
 * gives and the outcome wanted. The one parameterised test makes the entries, hands their paths to
 * addDroppedArchive and compares the outcome, the message boxes, the catalogue file and the list
 * shown. The fixture loads the catalogue before the drop, since an added record is expected after
 * the one already there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/DroppedArchive.h"
#include "core/cQVT.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestSupport.h"
#include "text/Cp932.h"

namespace {

namespace fs = std::filesystem;
using core::addDroppedArchive;
using core::DropOutcome;
using testsupport::readFile;
using testsupport::writeFile;

// The record each case starts from: four quoted fields and CRLF. It is plain ASCII, so the same
// bytes hold in CP932 when written and after decoding when compared.
constexpr const char* kFirst = "\"Game One\",\"maker\",\"one\",\"genre\"\r\n";

// What stands at a dropped path when the drop arrives; with kNothing the path is still in the list
// but leads to no entry.
enum class Make { kFile, kDirectory, kNothing };

struct DropCase {
    const char* what;
    std::vector<std::pair<std::string, Make>> dropped;  // below the temporary directory
    // Queued even in rows where no question is expected; there the count of messages shows that
    // nobody was asked.
    int answer;
    DropOutcome want;
    const char* base;  // of the record added, when one is
};

class DroppedArchiveTest : public ::testing::TestWithParam<DropCase> {
protected:
    // The file must be there before RefreshNums, which fills the list with "Game One" from the
    // directory given to FunkNums.
    void SetUp() override {
        writeFile(dir.file("QVT.CSV"), kFirst);
        qvt.FunkNums(dir.path());
        qvt.RefreshNums();
    }
    testsupport::TempDir dir;
    fakes::FakeServices services;
    fakes::MainControls controls;
    // Declared last because it is built from services and controls, which must also outlive it.
    cQVT qvt{services.view(), controls.bind()};
};

TEST_P(DroppedArchiveTest, AddsTheFirstArchiveAfterAYes) {
    const DropCase& c = GetParam();
    std::vector<std::string> files;
    for (const auto& [name, make] : c.dropped) {
        const std::string path = dir.file(name);
        // Two bytes are no whole archive, yet such files are expected to be added: the outcome
        // hangs on the name and the kind of entry.
        if (make == Make::kFile) writeFile(path, "PK");
        if (make == Make::kDirectory) fs::create_directory(path);
        // Keeps the row's order, so b.zip, a.zip, c.zip must add "b" and not the alphabetically
        // first "a".
        files.push_back(path);
    }
    services.messages.answers = {c.answer};

    EXPECT_EQ(addDroppedArchive(qvt, services.messages, files), c.want);

    const bool asked = c.want != DropOutcome::kIgnored;
    // An ignored drop shows nothing, an added or declined one only the question, a failed one the
    // question and then a second message. This is an assert because shown[0] is read next.
    ASSERT_EQ(services.messages.shown.size(), c.want == DropOutcome::kFailed ? 2u
                                              : asked                        ? 1u
                                                                             : 0u);
    if (asked) {
        EXPECT_EQ(services.messages.shown[0].prompt, "リストに追加しますか？");
        EXPECT_EQ(services.messages.shown[0].title, "ZIPファイルがドロップされました");
        EXPECT_EQ(services.messages.shown[0].buttons, platform::kMsgYesNoStop);
    }
    if (c.want == DropOutcome::kAdded) {
        const std::string base = c.base;
        // The base name fills the first and third fields and 不明 the other two, so game1.zip
        // appends "game1","不明","game1","不明". Decoding makes the CP932 file comparable with the
        // literals here.
        EXPECT_EQ(text::cp932::decode(readFile(dir.file("QVT.CSV"))),
                  std::string(kFirst) + "\"" + base + "\",\"不明\",\"" + base + "\",\"不明\"\r\n");
        EXPECT_EQ(controls.list.items(), (std::vector<std::string>{"Game One", base}));
    } else {
        // Whether ignored, declined or failed, the drop must leave both the file and the list as
        // they were loaded.
        EXPECT_EQ(text::cp932::decode(readFile(dir.file("QVT.CSV"))), kFirst);
        EXPECT_EQ(controls.list.items(), std::vector<std::string>{"Game One"});
    }
}

// The ending is matched with its case, so GAME1.ZIP and game1.Zip are ignored although a Yes is
// waiting. Only one ending is taken off: a.zip.zip gives "a.zip".
const DropCase kDrops[] = {
    {"Yes", {{"game1.zip", Make::kFile}}, platform::kAnswerYes, DropOutcome::kAdded, "game1"},
    {"No", {{"game1.zip", Make::kFile}}, platform::kAnswerNo, DropOutcome::kDeclined, ""},
    {"UpperCaseEnding",
     {{"GAME1.ZIP", Make::kFile}},
     platform::kAnswerYes,
     DropOutcome::kIgnored,
     ""},
    {"OnlyTheFirstOfSeveral",
     {{"b.zip", Make::kFile}, {"a.zip", Make::kFile}, {"c.zip", Make::kFile}},
     platform::kAnswerYes,
     DropOutcome::kAdded,
     "b"},
    {"NoFileList", {}, platform::kAnswerYes, DropOutcome::kIgnored, ""},
    {"NotAnArchive",
     {{"readme.txt", Make::kFile}},
     platform::kAnswerYes,
     DropOutcome::kIgnored,
     ""},
    {"DirectoryNamedZip",
     {{"x.zip", Make::kDirectory}},
     platform::kAnswerYes,
     DropOutcome::kIgnored,
     ""},
    {"GoneSinceTheDrag",
     {{"gone.zip", Make::kNothing}},
     platform::kAnswerYes,
     DropOutcome::kIgnored,
     ""},
    // An archive is known by ".zip" with its dot; the base name is the name
    // without exactly that ending.
    {"NameZipAlone", {{"zip", Make::kFile}}, platform::kAnswerYes, DropOutcome::kIgnored, ""},
    {"NameXzip", {{"xzip", Make::kFile}}, platform::kAnswerYes, DropOutcome::kIgnored, ""},
    {"EndsInZipWithoutADot",
     {{"backupzip", Make::kFile}},
     platform::kAnswerYes,
     DropOutcome::kIgnored,
     ""},
    {"JapaneseBeforeZipWithoutADot",
     {{"ゲームzip", Make::kFile}},
     platform::kAnswerYes,
     DropOutcome::kIgnored,
     ""},
    {"DotZipAlone", {{".zip", Make::kFile}}, platform::kAnswerYes, DropOutcome::kIgnored, ""},
    {"MixedCaseEnding",
     {{"game1.Zip", Make::kFile}},
     platform::kAnswerYes,
     DropOutcome::kIgnored,
     ""},
    {"OnlyTheLastEndingGoes",
     {{"a.zip.zip", Make::kFile}},
     platform::kAnswerYes,
     DropOutcome::kAdded,
     "a.zip"},
    {"OneCharacterBase", {{"x.zip", Make::kFile}}, platform::kAnswerYes, DropOutcome::kAdded, "x"},
    {"BlanksHashPercentJapanese",
     {{"my game #1 100% ゲーム.zip", Make::kFile}},
     platform::kAnswerYes,
     DropOutcome::kAdded,
     "my game #1 100% ゲーム"},
    {"JapaneseName",
     {{"ゲーム.zip", Make::kFile}},
     platform::kAnswerYes,
     DropOutcome::kAdded,
     "ゲーム"},
    // The catalogue has no escape for a double quote: refused with the reason.
    {"QuoteInName", {{"a\"b.zip", Make::kFile}}, platform::kAnswerYes, DropOutcome::kFailed, ""},
};

// The names come from `what`, which must therefore be unique and hold only letters, digits and
// underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(, DroppedArchiveTest, ::testing::ValuesIn(kDrops),
                         [](const auto& p) { return std::string(p.param.what); });

}  // namespace
