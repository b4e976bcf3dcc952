#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "text/NameList.h"

namespace {

std::vector<std::string> all(const text::NameList& names) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < names.size(); ++i) out.emplace_back(names[i]);
    return out;
}

using Names = std::vector<std::string>;

// Names written whole and in place, across the buffer's growth; copies, moves
// and appends keep each name's bytes and bounds.
TEST(NameList, KeepsEveryNameWholeAcrossGrowthCopiesAndMoves) {
    text::NameList names;
    Names want;
    for (int i = 0; i < 20'000; ++i) {
        std::string name = i % 5 == 0 ? std::string() : "ゲーム" + std::to_string(i);
        if (i % 2) {
            names.push_back(name);
        } else {
            // In place, with more room asked for than is used.
            char* at = names.beginName(name.size() * 3 + 1);
            std::memcpy(at, name.data(), name.size());
            names.endName(at + name.size());
        }
        want.push_back(name);
    }
    ASSERT_EQ(all(names), want);
    EXPECT_EQ(names.back(), want.back());

    text::NameList copy = names;
    names.shrinkToFit();
    EXPECT_EQ(all(names), want);
    copy.append(names);
    Names twice = want;
    twice.insert(twice.end(), want.begin(), want.end());
    EXPECT_EQ(all(copy), twice);

    text::NameList moved = std::move(copy);
    EXPECT_EQ(all(moved), twice);
    moved = names;
    EXPECT_EQ(all(moved), want);

    // Cleared, it is empty and fills again from the start.
    names.clear();
    EXPECT_TRUE(names.empty());
    names.push_back("one");
    EXPECT_EQ(all(names), Names{"one"});
    EXPECT_EQ(names.bytes(), 3u);
}

}  // namespace
