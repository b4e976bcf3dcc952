/*
 * Checks parseUriList, which turns the text of a URI list into local file paths. The result is all
 * or nothing: the decoded paths in the order given, or nullopt when an entry is not a usable local
 * file or when there are no entries. A table covers accepted and refused forms, and a second test
 * builds its input from the host name of the running machine.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "formats/UriList.h"

namespace {

using Paths = std::optional<std::vector<std::string>>;

// Escapes are decoded once, byte by byte: %25d gives the text %d, and %E3%82%B2 gives the three
// UTF-8 bytes of one character. A raw # or ? is refused because it would begin a fragment or a
// query, while %23 is a plain # in the name.
TEST(UriList, GivesTheLocalPathsDecodedInTheOrderGiven) {
    const struct {
        const char* what;
        std::string text;
        Paths want;
    } cases[] = {
        {"one file", "file:///roms/game1.zip\r\n", std::vector<std::string>{"/roms/game1.zip"}},
        {"several, in order, last line without its end",
         "file:///b.zip\r\nfile:///a.zip\r\nfile:///c.txt",
         std::vector<std::string>{"/b.zip", "/a.zip", "/c.txt"}},
        {"blanks, #, % and Japanese, escaped",
         "file:///roms/a%20b%23c%25d%E3%82%B2%E3%83%BC%E3%83%A0.zip\r\n",
         std::vector<std::string>{"/roms/a b#c%dゲーム.zip"}},
        {"Japanese and blanks unescaped, as some programs send them", "file:///roms/ゲーム 1.zip\n",
         std::vector<std::string>{"/roms/ゲーム 1.zip"}},
        {"lower-case escapes, LF only, a comment and blank lines",
         "# from a file manager\n\nfile:///x%2cy.zip\n\n", std::vector<std::string>{"/x,y.zip"}},
        {"localhost and the short form", "FILE://LocalHost/a.zip\r\nfile:/b.zip\r\n",
         std::vector<std::string>{"/a.zip", "/b.zip"}},
        {"a bare directory", "file:///roms/\r\n", std::vector<std::string>{"/roms/"}},
        // No file list at all.
        {"plain text", "game1.zip", std::nullopt},
        {"a path without scheme", "/roms/game1.zip\r\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"comments only", "# nothing\r\n", std::nullopt},
        {"a web address", "https://example.invalid/game1.zip\r\n", std::nullopt},
        {"a file on another host", "file://server/share/game1.zip\r\n", std::nullopt},
        {"a web address after a file", "file:///a.zip\r\nhttp://x.invalid/b.zip\r\n", std::nullopt},
        {"a relative path", "file:roms/a.zip\r\n", std::nullopt},
        {"a host without a path", "file://localhost\r\n", std::nullopt},
        {"a bad escape", "file:///a%zz.zip\r\n", std::nullopt},
        {"a cut escape", "file:///a.zip%2\r\n", std::nullopt},
        {"an escaped NUL", "file:///a%00.zip\r\n", std::nullopt},
        {"a raw fragment", "file:///roms/a#b.zip\r\n", std::nullopt},
        {"a query", "file:///roms/a.zip?x=1\r\n", std::nullopt},
        {"a control character", std::string("file:///a\x01.zip"), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formats::parseUriList(c.text), c.want) << c.what;
    }
}

TEST(UriList, ThisMachinesHostNameIsLocal) {
    std::array<char, 256> name{};
    // One byte less than the array is offered, so the last zero stays as terminator even if the
    // name is cut.
    ASSERT_EQ(::gethostname(name.data(), name.size() - 1), 0);
    const std::string host(name.data());
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(formats::parseUriList("file://" + host + "/roms/a.zip"),
              (Paths{std::vector<std::string>{"/roms/a.zip"}}));
}

}  // namespace
