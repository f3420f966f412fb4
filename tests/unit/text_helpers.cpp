// The text and number helpers: padding, centring with inline colour codes,
// trimming, number formats and the text-to-number conversion.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "session/text.h"
#include "support_temp_dir.h"

using namespace tv;

namespace {

// Checks the text helpers with tables: each test walks its rows and compares one call with the
// expected text, and the value streamed after the check names the row that failed. The checks are
// EXPECT ones, so one bad row does not stop the rest. FileExistsTest is the only part that touches
// the disk; it works in a scratch directory without entering it, so its names are built on the
// full path.
struct IntCase {
    int32_t value;
    const char* expected;
};

TEST(IntToStr, DecimalWithoutPadding) {
    // The lowest value is written as a subtraction because 2147483648 does not fit an int, and the
    // minus sign would apply only after that literal was read.
    const IntCase cases[] = {{0, "0"},
                             {7, "7"},
                             {-5, "-5"},
                             {32767, "32767"},
                             {-2147483647 - 1, "-2147483648"},
                             {2147483647, "2147483647"}};
    for (const auto& c : cases) EXPECT_EQ(IntToStr(c.value), c.expected) << c.value;
}

struct FormatCase {
    int32_t value;
    uint8_t width;
    const char* expected;
};

TEST(FormatNumber, RightJustifiesAndReportsOverflow) {
    // Width 0 sets no limit. A number too wide for its field, sign included, gives way to the word
    // ERROR, which is cut or right justified like any text: -1000 needs five places, so width 4
    // shows "ERRO", and 123456789 in 7 shows two spaces and "ERROR".
    const FormatCase cases[] = {
        {-5, 4, "  -5"},
        {7, 0, "7"},
        {12345, 0, "12345"},
        {12345, 4, "ERRO"},
        {123, 2, "ER"},
        {10, 1, "E"},
        {123456, 5, "ERROR"},
        {1234567, 8, " 1234567"},
        {123456789, 7, "  ERROR"},
        {-1000, 4, "ERRO"},
        {9999, 4, "9999"},
        {0, 3, "  0"},
    };
    for (const auto& c : cases) {
        // The plus turns the uint8_t width into an int; without it the stream would print a
        // control character.
        EXPECT_EQ(FormatNumber(c.value, c.width), c.expected) << c.value << " in " << +c.width;
    }
}

TEST(HexWord, FourUpperCaseDigits) {
    EXPECT_EQ(HexWord(175), "00AF");
    EXPECT_EQ(HexWord(0), "0000");
    EXPECT_EQ(HexWord(0xFFFF), "FFFF");
    EXPECT_EQ(HexWord(0x1234), "1234");
    EXPECT_EQ(HexWord(0xB800), "B800");
}

// Shared by several helpers: n is a length, a field width or a count of words, depending on the
// test.
struct TextIntCase {
    const char* text;
    int n;
    const char* expected;
};

TEST(LeftStr, TakesTheFirstCharacters) {
    const TextIntCase cases[] = {
        {"Hello", 3, "Hel"}, {"Hi", 5, "Hi"}, {"Hi", 0, ""}, {"Hi", -3, ""}, {"", 2, ""}};
    for (const auto& c : cases) EXPECT_EQ(LeftStr(c.text, c.n), c.expected) << c.text << c.n;
}

TEST(PadLeft, RightJustifiesAndCuts) {
    // A text that is too long loses its right end here too: "abcdef" in 4 keeps "abcd", not
    // "cdef".
    const TextIntCase cases[] = {
        {"ab", 5, "   ab"}, {"abc", 3, "abc"}, {"abcdef", 4, "abcd"},
        {"", 2, "  "},      {"ab", 0, ""},     {"ab", -1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PadLeft(c.text, c.n), c.expected) << c.text << c.n;
}

TEST(PadRight, LeftJustifiesAndCuts) {
    const TextIntCase cases[] = {
        {"ab", 5, "ab   "}, {"abc", 3, "abc"}, {"abcdef", 4, "abcd"}, {"", 2, "  "}, {"ab", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PadRight(c.text, c.n), c.expected) << c.text << c.n;
}

TEST(PadHelpers, NeverPassTheTextLimit) {
    EXPECT_EQ(PadLeft("x", 300).size(), 255u);
    EXPECT_EQ(PadRight("x", 300).size(), 255u);
    EXPECT_EQ(RepeatChar(1000, '-').size(), 255u);
}

TEST(CenterText, CentresByVisibleLength) {
    // Half the free width, rounded down, goes in front and nothing is added behind: "abc" in 10
    // leaves 7, so 3 spaces. A four-byte code such as \x0B[1E must not shift that; counted, it
    // would leave 3 free and only 1 space.
    const TextIntCase cases[] = {
        {"abc", 10, "   abc"},
        {"abcd", 10, "   abcd"},
        // The inline codes do not count, and stay in the result.
        {"\x0B[1Eabc", 10, "   \x0B[1Eabc"},
        {"\x0B[1Eab\x0B[0Fc", 9, "   \x0B[1Eab\x0B[0Fc"},
        // Wider than the width: nothing before it, nothing cut.
        {"abcdefghijkl", 10, "abcdefghijkl"},
        {"abcdefghijk", 10, "abcdefghijk"},
        {"", 4, "  "},
    };
    for (const auto& c : cases) EXPECT_EQ(CenterText(c.text, c.n), c.expected) << c.text;
}

TEST(CenterText, BannerWidthOf79) {
    const Text title = "TOLLVANE";
    // 79 less 8 letters leaves 71, and half of that rounded down is 35.
    EXPECT_EQ(CenterText(title, 79), Text(35, ' ') + title);
}

struct TrimCase {
    const char* text;
    const char* left;
    const char* right;
};

TEST(Trim, RemovesOnlySpaces) {
    // A tab counts as text, so it stays and also shields what stands behind it.
    const TrimCase cases[] = {
        {"  ab  ", "ab  ", "  ab"}, {"ab", "ab", "ab"},        {"    ", "", ""}, {"", "", ""},
        {"\tab ", "\tab ", "\tab"}, {" a b ", "a b ", " a b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimLeft(c.text), c.left) << '[' << c.text << ']';
        EXPECT_EQ(TrimRight(c.text), c.right) << '[' << c.text << ']';
    }
}

TEST(RepeatChar, CopiesTheCharacter) {
    EXPECT_EQ(RepeatChar(3, '*'), "***");
    EXPECT_EQ(RepeatChar(0, '*'), "");
    EXPECT_EQ(RepeatChar(-2, '*'), "");
    EXPECT_EQ(RepeatChar(2, '\xC4'), "\xC4\xC4");
}

TEST(FirstWords, CountsEmptyWordsBetweenSpaces) {
    // Every single space ends a word. "A  Bee Cee" therefore has an empty second word, and its
    // first two words are "A" and nothing, joined by one space.
    const TextIntCase cases[] = {
        {"A  Bee Cee", 2, "A "},
        {"John Smith Jones", 2, "John Smith"},
        {"John Smith Jones", 1, "John"},
        {"John", 3, "John"},
        {"38400 BPS", 1, "38400"},
        {"one two", 0, ""},
        {"", 1, ""},
        {"a b c d", 9, "a b c d"},
    };
    for (const auto& c : cases) EXPECT_EQ(FirstWords(c.text, c.n), c.expected) << c.text << c.n;
}

struct ParseCase {
    const char* text;
    bool ok;
    int16_t value;
};

TEST(ParseInt16, DecimalAndHexadecimal) {
    // Leading spaces, a sign and a $ for hexadecimal are accepted; a trailing space, a sign or $
    // without digits, and values outside -32768..32767 are refused.
    const ParseCase cases[] = {
        {"123", true, 123},     {"  42", true, 42},        {"-7", true, -7},
        {"+7", true, 7},        {"$1F", true, 31},         {"$ff", true, 255},
        {"32767", true, 32767}, {"-32768", true, -32768},  {"32768", false, 0},
        {"-32769", false, 0},   {"12a", false, 0},         {"", false, 0},
        {"  ", false, 0},       {"-", false, 0},           {"$", false, 0},
        {"1 ", false, 0},       {"99999999999", false, 0},
    };
    for (const auto& c : cases) {
        const auto r = ParseInt16(c.text);
        EXPECT_EQ(r.has_value(), c.ok) << '[' << c.text << ']';
        // An empty result must not be dereferenced; a mismatch with c.ok was reported just above.
        if (r && c.ok) {
            EXPECT_EQ(*r, c.value) << c.text;
        }
        // StrToInt16 gives 0 for refused text, so its result alone does not tell "12a" from "0".
        EXPECT_EQ(StrToInt16(c.text), c.ok ? c.value : 0) << c.text;
    }
}

class FileExistsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::FILE* f = std::fopen((dir_ + "/TLVN.CFG").c_str(), "w");
        // A fatal failure in SetUp keeps the test body from running without its file.
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    tv::testing::TempDir scratch_{"tlvn_text", tv::testing::TempDir::Cwd::Stay};
    // Must stay below scratch_: members are initialised in the order of declaration, and this one
    // reads the path.
    std::string dir_ = scratch_.path.string();
};

TEST_F(FileExistsTest, FindsFilesAndWildcards) {
    EXPECT_TRUE(FileExists(dir_ + "/TLVN.CFG"));
    EXPECT_TRUE(FileExists(dir_ + "/tlvn.cfg"));
    EXPECT_TRUE(FileExists(dir_ + "/TLVN.*"));
    EXPECT_FALSE(FileExists(dir_ + "/NOSUCH.CFG"));
    EXPECT_FALSE(FileExists(""));
}

TEST_F(FileExistsTest, LongLinuxPathsAreSearchedWhole) {
    // A drop directory deeper than the 79 characters of a DOS name must still
    // find its files: the name is not cut there.
    const Text deep = dir_ + "/" + Text(90, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    std::FILE* f = std::fopen((deep + "/EXITINFO.BBS").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // The backslash and the lower-case name must still lead to the file made above with a slash
    // and capitals.
    EXPECT_TRUE(FileExists(deep + "\\exitinfo.bbs"));
    EXPECT_FALSE(FileExists(deep + "\\dorinfo1.def"));
    std::remove((deep + "/EXITINFO.BBS").c_str());
    rmdir(deep.c_str());
}

}  // namespace
