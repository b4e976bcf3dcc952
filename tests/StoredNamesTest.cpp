#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/cQVT.h"
#include "tests/support/CatalogueReference.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestSupport.h"
#include "text/Cp932.h"
#include "text/ListNames.h"
#include "text/SearchKey.h"
#include "text/Text.h"

namespace {

using testsupport::TempDir;
using testsupport::writeFile;

// Names of half-width and full-width katakana (voiced pairs both ways),
// hiragana, kanji with a 0x5C trail byte and letters of both widths and cases.
std::string randomName(std::mt19937& random) {
    static const char* const kWords[] = {
        "ﾀﾞｲﾅﾏｲﾄ",  "ダンジョン", "だいなまいと", "ｽｰﾊﾟｰ", "スーパー", "表計算",
        "ソフト",   "Star",       "ＳＴＡＲ",     "star",  "ﾎﾟｯﾌﾟ",    "ぽっぷ",
        "ヴァリス", "ｳﾞｧﾘｽ",      "２",           " ",     "の"};
    std::string name;
    const int words = 1 + static_cast<int>(random() % 3);
    for (int w = 0; w < words; ++w) name += kWords[random() % std::size(kWords)];
    return name;
}

// 3,000 records, so that a selection starts from the reading's marks (one
// every 1,024 records); most in the written form, some read by the general
// rules (unquoted, with blanks, a name with a comma).
std::string catalogueText(std::vector<std::string>& names) {
    std::mt19937 random(932);
    std::string text;
    for (int i = 0; i < 3'000; ++i) {
        std::string name = randomName(random);
        const std::string rom = "rom" + std::to_string(i);
        if (i % 7 == 3) {
            text += "  " + name + "  ,maker " + std::to_string(i) + "," + rom + ",g\r\n";
            while (!name.empty() && name.back() == ' ') name.pop_back();
            while (!name.empty() && name.front() == ' ') name.erase(0, 1);
        } else {
            if (i % 11 == 5) name += ", 2";
            text +=
                "\"" + name + "\",\"maker " + std::to_string(i) + "\",\"" + rom + "\",\"g\"\r\n";
        }
        names.push_back(name);
    }
    return text;
}

// The names shown, what type-ahead finds and the record a selection shows are
// the same whether the catalogue is code page 932, UTF-8 (with a byte-order
// mark or without) or UTF-16, and are what decoding each name at once gives.
TEST(StoredNames, ShownMatchedAndSelectedAlikeInEveryEncoding) {
    std::vector<std::string> want;
    const std::string text = catalogueText(want);
    std::string cp932;
    ASSERT_EQ(text::cp932::encode(text, cp932), "");
    const struct {
        const char* what;
        std::string bytes;
    } files[] = {
        {"code page 932", cp932},
        {"UTF-8", text},
        {"UTF-8 with a byte-order mark", std::string(text::kUtf8Bom) + text},
        {"UTF-16", std::string(text::kUtf16LeBom) + text::utf8ToUtf16Le(text)},
    };
    const char* const kTyped[] = {"ﾀﾞ",   "だい",       "ダンジョンｽ", "すーぱー", "ｽｰﾊﾟｰｿ",
                                  "STAR", "ｓｔａｒ２", "ぽ",          "ﾎﾟｯﾌﾟ",    "ゔ",
                                  "表",   "の",         "zz",          ""};
    const std::size_t kStarts[] = {0, 1'023, 1'024, 2'999};

    for (const auto& file : files) {
        SCOPED_TRACE(file.what);
        TempDir dir;
        fakes::FakeServices services;
        fakes::MainControls controls;
        cQVT qvt(services.view(), controls.bind());
        qvt.qvtCsv = dir.file("QVT.CSV");
        qvt.qvtBMPDir = dir.file("bmp");
        writeFile(qvt.qvtCsv, file.bytes);
        const reference::Records records = reference::readCatalogue(file.bytes);
        ASSERT_EQ(records.size(), want.size());

        qvt.RefreshNums();
        const std::vector<std::string> shown = controls.list.items();
        ASSERT_EQ(shown, want);
        for (std::size_t i = 0; i < records.size(); ++i) {
            ASSERT_EQ(shown[i], records[i][formats::catalogue::kName]) << i;
        }

        const text::ListNames* names = controls.list.names.list();
        ASSERT_NE(names, nullptr);
        for (const char* typed : kTyped) {
            const text::SearchKey key(typed);
            for (const std::size_t begin : kStarts) {
                std::size_t match = shown.size();
                for (std::size_t i = begin; i < shown.size(); ++i) {
                    if (key.isPrefixOf(shown[i])) {
                        match = i;
                        break;
                    }
                }
                EXPECT_EQ(names->findPrefix(typed, begin, shown.size()), match)
                    << "typed " << typed << " from row " << begin;
            }
        }

        for (const int row : {0, 1, 1'023, 1'024, 1'025, 2'047, 2'048, 2'999}) {
            controls.list.index = row;
            ASSERT_TRUE(qvt.BmpLoadNums().ok()) << row;
            EXPECT_EQ(controls.name.caption, records[row][formats::catalogue::kName]) << row;
            EXPECT_EQ(controls.maker.caption, records[row][formats::catalogue::kMaker]) << row;
            EXPECT_EQ(controls.genre.caption, records[row][formats::catalogue::kGenre]) << row;
            EXPECT_EQ(qvt.GameFile, records[row][formats::catalogue::kRom]) << row;
        }
        // Past the end nothing is shown, marks or not.
        controls.list.index = 3'000;
        qvt.GameFile = "(before)";
        ASSERT_TRUE(qvt.BmpLoadNums().ok());
        EXPECT_EQ(qvt.GameFile, "(before)");
    }
}

}  // namespace
