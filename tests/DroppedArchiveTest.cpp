#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/DroppedArchive.h"
#include "core/cQVT.h"
#include "tests/Fakes.h"
#include "tests/TestSupport.h"
#include "text/Cp932.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

constexpr const char* kFirst = "\"Game One\",\"maker\",\"one\",\"genre\"\r\n";

enum class Make { File, Directory, Nothing };

struct DropCase {
    const char* what;
    std::vector<std::pair<std::string, Make>> dropped;  // below the temporary directory
    int answer;
    DropOutcome want;
    const char* base;  // of the record added, when one is
};

class DroppedArchiveTest : public ::testing::TestWithParam<DropCase> {
protected:
    void SetUp() override {
        writeFile(dir.file("QVT.CSV"), kFirst);
        controls.bind(qvt);
        qvt.FunkNums(dir.path());
        qvt.RefreshNums();
    }
    testsupport::TempDir dir;
    fakes::Services services;
    fakes::MainControls controls;
    cQVT qvt{services.view()};
};

TEST_P(DroppedArchiveTest, AddsTheFirstArchiveAfterAYes) {
    const DropCase& c = GetParam();
    std::vector<std::string> files;
    for (const auto& [name, make] : c.dropped) {
        const std::string path = dir.file(name);
        if (make == Make::File) writeFile(path, "PK");
        if (make == Make::Directory) fs::create_directory(path);
        files.push_back(path);
    }
    services.messages.answers = {c.answer};

    EXPECT_EQ(addDroppedArchive(qvt, services.messages, files), c.want);

    const bool asked = c.want != DropOutcome::Ignored;
    ASSERT_EQ(services.messages.shown.size(), c.want == DropOutcome::Failed ? 2u : asked ? 1u : 0u);
    if (asked) {
        EXPECT_EQ(services.messages.shown[0].prompt, "リストに追加しますか？");
        EXPECT_EQ(services.messages.shown[0].title, "ZIPファイルがドロップされました");
        EXPECT_EQ(services.messages.shown[0].buttons, platform::kMsgYesNoStop);
    }
    if (c.want == DropOutcome::Added) {
        const std::string base = c.base;
        EXPECT_EQ(text::cp932::decode(readFile(dir.file("QVT.CSV"))),
                  std::string(kFirst) + "\"" + base + "\",\"不明\",\"" + base + "\",\"不明\"\r\n");
        EXPECT_EQ(controls.list.items(), (std::vector<std::string>{"Game One", base}));
    } else {
        EXPECT_EQ(text::cp932::decode(readFile(dir.file("QVT.CSV"))), kFirst);
        EXPECT_EQ(controls.list.items(), std::vector<std::string>{"Game One"});
    }
}

const DropCase kDrops[] = {
    {"Yes", {{"game1.zip", Make::File}}, platform::kAnswerYes, DropOutcome::Added, "game1"},
    {"No", {{"game1.zip", Make::File}}, platform::kAnswerNo, DropOutcome::Declined, ""},
    {"UpperCaseEnding",
     {{"GAME1.ZIP", Make::File}},
     platform::kAnswerYes,
     DropOutcome::Ignored,
     ""},
    {"OnlyTheFirstOfSeveral",
     {{"b.zip", Make::File}, {"a.zip", Make::File}, {"c.zip", Make::File}},
     platform::kAnswerYes,
     DropOutcome::Added,
     "b"},
    {"NoFileList", {}, platform::kAnswerYes, DropOutcome::Ignored, ""},
    {"NotAnArchive", {{"readme.txt", Make::File}}, platform::kAnswerYes, DropOutcome::Ignored, ""},
    {"DirectoryNamedZip",
     {{"x.zip", Make::Directory}},
     platform::kAnswerYes,
     DropOutcome::Ignored,
     ""},
    {"GoneSinceTheDrag",
     {{"gone.zip", Make::Nothing}},
     platform::kAnswerYes,
     DropOutcome::Ignored,
     ""},
    // An archive is known by ".zip" with its dot; the base name is the name
    // without exactly that ending.
    {"NameZipAlone", {{"zip", Make::File}}, platform::kAnswerYes, DropOutcome::Ignored, ""},
    {"NameXzip", {{"xzip", Make::File}}, platform::kAnswerYes, DropOutcome::Ignored, ""},
    {"EndsInZipWithoutADot",
     {{"backupzip", Make::File}},
     platform::kAnswerYes,
     DropOutcome::Ignored,
     ""},
    {"JapaneseBeforeZipWithoutADot",
     {{"ゲームzip", Make::File}},
     platform::kAnswerYes,
     DropOutcome::Ignored,
     ""},
    {"DotZipAlone", {{".zip", Make::File}}, platform::kAnswerYes, DropOutcome::Ignored, ""},
    {"MixedCaseEnding",
     {{"game1.Zip", Make::File}},
     platform::kAnswerYes,
     DropOutcome::Ignored,
     ""},
    {"OnlyTheLastEndingGoes",
     {{"a.zip.zip", Make::File}},
     platform::kAnswerYes,
     DropOutcome::Added,
     "a.zip"},
    {"OneCharacterBase", {{"x.zip", Make::File}}, platform::kAnswerYes, DropOutcome::Added, "x"},
    {"BlanksHashPercentJapanese",
     {{"my game #1 100% ゲーム.zip", Make::File}},
     platform::kAnswerYes,
     DropOutcome::Added,
     "my game #1 100% ゲーム"},
    {"JapaneseName",
     {{"ゲーム.zip", Make::File}},
     platform::kAnswerYes,
     DropOutcome::Added,
     "ゲーム"},
    // The catalogue has no escape for a double quote: refused with the reason.
    {"QuoteInName", {{"a\"b.zip", Make::File}}, platform::kAnswerYes, DropOutcome::Failed, ""},
};

INSTANTIATE_TEST_SUITE_P(, DroppedArchiveTest, ::testing::ValuesIn(kDrops),
                         [](const auto& p) { return std::string(p.param.what); });

}  // namespace
