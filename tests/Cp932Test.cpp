#include <gtest/gtest.h>

#include <string>

#include "text/Cp932.h"

namespace cp932 = text::cp932;

namespace {

struct Pair {
    const char* bytes;  // code page 932
    const char* text;   // UTF-8
};

// Each pair must decode and encode both ways, as the Windows table maps them.
const Pair kBothWays[] = {
    {"abc \\ ~", "abc \\ ~"},                // 0x5C is the backslash, 0x7E the tilde
    {"\xCC\xA7\xB2\xD9", "ﾌｧｲﾙ"},            // half-width katakana are single bytes
    {"\x83\x5C\x83\x5D\x95\x5C", "ソゾ表"},  // trail bytes 0x5C and 0x5D
    {"\x81\x60", "\xEF\xBD\x9E"},            // U+FF5E fullwidth tilde
    {"\x81\x7C", "\xEF\xBC\x8D"},            // U+FF0D fullwidth hyphen-minus
    {"\x87\x40", "\xE2\x91\xA0"},            // U+2460 NEC row 13
    {"\xFA\x40", "\xE2\x85\xB0"},            // U+2170: the IBM code wins
    {"\x81\xE0", "\xE2\x89\x92"},            // U+2252: the JIS code wins over 0x8790
    {"\x81\xCA", "\xEF\xBF\xA2"},            // U+FFE2 not sign
    {"\x88\x9F\x83\x51\x81\x5B\x83\x80", "亜ゲーム"},
};

TEST(Cp932, MapsLikeTheWindowsTableBothWays) {
    for (const Pair& p : kBothWays) {
        EXPECT_EQ(cp932::decode(p.bytes), p.text) << p.text;
        std::string out;
        ASSERT_TRUE(cp932::encode(p.text, out).empty()) << p.text;
        EXPECT_EQ(out, p.bytes) << p.text;
    }
}

TEST(Cp932, DecodesExtensionsAndDuplicates) {
    EXPECT_EQ(cp932::decode("\xED\x40"), "\xE7\xBA\x8A");  // NEC-selected IBM extension U+7E8A
    EXPECT_EQ(cp932::decode("\xEE\xEF"), "\xE2\x85\xB0");  // duplicate of 0xFA40
    EXPECT_EQ(cp932::decode("\x87\x90"), "\xE2\x89\x92");  // duplicate of 0x81E0
    EXPECT_EQ(cp932::decode("\xF0\x40"), "\xEE\x80\x80");  // user-defined area -> U+E000
}

TEST(Cp932, DecodingNeverFails) {
    const Pair cases[] = {
        {"\x85\x40", "・"},      // unassigned pair: one character
        {"a\x81", "a・"},        // lead byte at the end
        {"\x81\r\n", "・\r\n"},  // lead without trail: the line end survives
        {"\x80\xA0\xFD\xFE\xFF", "・・・・・"},
    };
    for (const Pair& p : cases) EXPECT_EQ(cp932::decode(p.bytes), p.text) << p.text;
    EXPECT_EQ(cp932::decode(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Cp932, TakesJisFormsAsTheirWindowsForms) {
    const Pair cases[] = {
        {"\x81\x60", "〜"}, {"\x81\x7C", "−"}, {"\x81\x61", "‖"}, {"\x81\x5C", "—"},
        {"\x81\x91", "¢"},  {"\x81\x92", "£"}, {"\x81\xCA", "¬"},
    };
    for (const Pair& p : cases) {
        std::string out;
        ASSERT_TRUE(cp932::encode(p.text, out).empty()) << p.text;
        EXPECT_EQ(out, p.bytes) << p.text;
    }
}

TEST(Cp932, RefusesWhatWouldNotReadBackAndNamesIt) {
    // U+00A5 and U+203E would be stored as 0x5C and 0x7E and come back as "\" and "~".
    const char* cases[] = {"ä", "😀", "¥", "‾", "한"};
    for (const char* c : cases) {
        std::string out = "stale";
        const std::string refusal = cp932::encode(std::string("ok") + c, out);
        ASSERT_FALSE(refusal.empty()) << c;
        EXPECT_NE(refusal.find(c), std::string::npos) << refusal;
        EXPECT_TRUE(out.empty());
    }
    std::string out;
    EXPECT_FALSE(cp932::encode("\xC3", out).empty());          // cut UTF-8
    EXPECT_FALSE(cp932::encode("\xED\xA0\x80", out).empty());  // surrogate
}

TEST(Cp932, ConverterIsThereAtStartUp) {
    const std::string missing = cp932::available();
    EXPECT_TRUE(missing.empty()) << missing;
}

}  // namespace
