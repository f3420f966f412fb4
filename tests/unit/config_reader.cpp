// The configuration file: file name, line order, strict numbers, the
// messages on the sysop's screen and the missing-file stop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/game_state.h"
#include "platform/halt.h"
#include "platform/screen.h"
#include "support_files.h"
#include "support_print.h"
#include "support_temp_dir.h"

namespace fs = std::filesystem;
using namespace tv;

namespace {

// The twelve numbers stand in file order: coin value, max turns, max winnings, then nine payouts
// from jacks or better up to the royal flush. They equal the defaults named in the error messages,
// so a test that must prove a line was really read has to use another value or check that no
// message appeared.
const std::vector<std::string> kDefaultNumbers = {"2",  "100", "500", "5",  "15", "20",
                                                  "25", "30",  "35",  "50", "70", "90"};

using tv::testing::JoinLines;
using tv::testing::TempDir;
using tv::testing::WriteFile;

// A complete file: three directory/unused lines, then the twelve numbers.
std::vector<std::string> FullFile() {
    // The three leading lines put the coin value at index 3, max turns at 4, max winnings at 5 and
    // payout n at 5 + n. Two pairs, payout 2, is therefore index 7, and the straight flush, payout
    // 8, is index 13.
    std::vector<std::string> lines = {"C:\\BBS\\NODE1", "C:\\BANK", "unused"};
    lines.insert(lines.end(), kDefaultNumbers.begin(), kDefaultNumbers.end());
    return lines;
}

// Row `row` of the local screen, trailing blanks removed.
std::string ScreenRow(int row) {
    std::string s;
    for (int c = 0; c < kScreenCols; ++c) {
        // A cell takes two bytes, the character first and its attribute second. Rows count from 1
        // but c from 0, so row 2 starts at byte 160.
        const uint8_t ch = Screen.Cells[(row - 1) * kScreenCols * 2 + c * 2];
        s += ch == 0 ? ' ' : static_cast<char>(ch);
    }
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // erased and the row comes back empty.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The messages on the local screen, one per row, up to the first blank row.
std::vector<std::string> ScreenMessages() {
    std::vector<std::string> rows;
    for (int r = 1; r <= 23; ++r) {
        std::string s = ScreenRow(r);
        // A gap ends the list, so a message printed below a blank row would go unnoticed here.
        if (s.empty()) break;
        rows.push_back(s);
    }
    return rows;
}

class ConfigTest : public ::testing::Test {
  protected:
    // Game, the termination state and the screen outlive a single test, so each one starts afresh.
    // The file name has to be set after Game is replaced, or the assignment would wipe it.
    void SetUp() override {
        Game = GameState{};
        ResetTermination();
        ResetLocalScreen();
        Game.ConfigFileName = "TLVN.CFG";
    }
    void TearDown() override { ResetTermination(); }

    // Reads the file with line `index` (0-based) replaced by `value`.
    int ReadWithLine(std::size_t index, const std::string& value) {
        // Returns what RunProgram gives back: 0 when the read runs to its end, and the halt code
        // when it stops the program.
        auto lines = FullFile();
        lines[index] = value;
        WriteFile("TLVN.CFG", JoinLines(lines));
        return RunProgram([] { ReadConfig(); });
    }

    // As a member it exists before SetUp and lasts past TearDown. The tests write and read by
    // relative names, which works because this directory is also the current one while the object
    // lives.
    TempDir dir{"tv_cfg"};
};

TEST_F(ConfigTest, FullFileWithDefaultsGivesNoMessages) {
    WriteFile("TLVN.CFG", JoinLines(FullFile()));
    EXPECT_EQ(RunProgram([] { ReadConfig(); }), 0);
    EXPECT_TRUE(ScreenMessages().empty());
    EXPECT_EQ(Game.DropDirectory, "C:\\BBS\\NODE1\\");
    EXPECT_EQ(Game.BankDirectory, "C:\\BANK\\");
    EXPECT_EQ(Game.CoinValue, 2);
    EXPECT_EQ(Game.MaxTurns, 100);
    EXPECT_EQ(Game.MaxWinnings, 500);
    // The nine payouts fill places 1 to 9; place 0 has no line in the file and stays 0.
    const std::array<int16_t, 10> expected{0, 5, 15, 20, 25, 30, 35, 50, 70, 90};
    EXPECT_EQ(Game.Payouts, expected);
}

// Every number here differs from the others and from the default of its place, so a swapped or
// skipped line shows up. The sixteenth line must neither disturb the values nor cause a message.
TEST_F(ConfigTest, EveryLineLandsInItsOwnValue) {
    WriteFile("TLVN.CFG", JoinLines({"D", "B", "x", "3", "7", "9", "11", "12", "13", "14", "15",
                                     "16", "17", "18", "19", "junk after line 15"}));
    EXPECT_EQ(RunProgram([] { ReadConfig(); }), 0);
    EXPECT_TRUE(ScreenMessages().empty());
    EXPECT_EQ(Game.CoinValue, 3);
    EXPECT_EQ(Game.MaxTurns, 7);
    EXPECT_EQ(Game.MaxWinnings, 9);
    const std::array<int16_t, 10> expected{0, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    EXPECT_EQ(Game.Payouts, expected);
}

struct NumberCase {
    const char* text;
    // The marker cannot clash with a real result, since accepted values start at 1.
    int expected;  // -1: not accepted
};

// GoogleTest finds this overload by argument type and uses it to describe a failing case. The
// quotes make the blanks in texts such as "2 " visible.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << tv::testing::Quoted(c.text);
}

class CoinValueLine : public ConfigTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(CoinValueLine, StrictNumberFrom1To10) {
    const NumberCase c = GetParam();
    EXPECT_EQ(ReadWithLine(3, c.text), 0);
    // A refused number is not fatal: the run still ends with 0, the default stays, and exactly one
    // message names the value and that default.
    if (c.expected < 0) {
        EXPECT_EQ(Game.CoinValue, 2);
        EXPECT_EQ(ScreenMessages(),
                  std::vector<std::string>{"\xFE Error: Coin value error, using default of 2"});
    } else {
        EXPECT_EQ(Game.CoinValue, c.expected);
        EXPECT_TRUE(ScreenMessages().empty());
    }
}

// Leading blanks, a plus sign and $ for hexadecimal are accepted, while a trailing blank or a
// fraction is not. $A is 10, the upper limit, and $B is 11, just past it.
INSTANTIATE_TEST_SUITE_P(Config, CoinValueLine,
                         ::testing::Values(NumberCase{"0", -1}, NumberCase{"11", -1},
                                           NumberCase{"2.5", -1}, NumberCase{"2 ", -1},
                                           NumberCase{"x", -1}, NumberCase{"", -1},
                                           NumberCase{"-1", -1}, NumberCase{" 3", 3},
                                           NumberCase{"   10", 10}, NumberCase{"1", 1},
                                           NumberCase{"+4", 4}, NumberCase{"$A", 10},
                                           NumberCase{"$B", -1}));

class MaxTurnsLine : public ConfigTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(MaxTurnsLine, StrictNumberFrom1To32000) {
    const NumberCase c = GetParam();
    EXPECT_EQ(ReadWithLine(4, c.text), 0);
    if (c.expected < 0) {
        EXPECT_EQ(Game.MaxTurns, 100);
        EXPECT_EQ(ScreenMessages(),
                  std::vector<std::string>{"\xFE Error: Max turns error, using default of 100"});
    } else {
        EXPECT_EQ(Game.MaxTurns, c.expected);
        EXPECT_TRUE(ScreenMessages().empty());
    }
}

// 65537 cut to 16 bits would be 1 and 70000 would be 4464, both within range, so the size must be
// checked before narrowing. 32001 and 32767 do fit in 16 signed bits and fail on the limit alone.
// $7D00 is 7 * 4096 + 13 * 256 = 32000.
INSTANTIATE_TEST_SUITE_P(Config, MaxTurnsLine,
                         ::testing::Values(NumberCase{"32001", -1}, NumberCase{"70000", -1},
                                           NumberCase{"32767", -1}, NumberCase{"32768", -1},
                                           NumberCase{"65537", -1}, NumberCase{"0", -1},
                                           NumberCase{"32000", 32000}, NumberCase{"$7D00", 32000},
                                           NumberCase{"1", 1}));

TEST_F(ConfigTest, MaxWinningsOutOfRangeKeepsDefault) {
    EXPECT_EQ(ReadWithLine(5, "40000"), 0);
    EXPECT_EQ(Game.MaxWinnings, 500);
    EXPECT_EQ(ScreenMessages(),
              std::vector<std::string>{"\xFE Error: Max winnings error, using default of 500"});
}

// The single message also shows that the lines around the bad one were still accepted.
TEST_F(ConfigTest, BadPayoutNamesItsHandAndDefault) {
    EXPECT_EQ(ReadWithLine(7, "-3"), 0);  // two pairs
    EXPECT_EQ(Game.Payouts[2], 15);
    EXPECT_EQ(ScreenMessages(),
              std::vector<std::string>{"\xFE Error: Payout for two pairs, using default of 15"});
}

TEST_F(ConfigTest, EqualPayoutsAreAccepted) {
    auto lines = FullFile();
    lines[13] = "90";  // straight flush as much as the royal flush
    WriteFile("TLVN.CFG", JoinLines(lines));
    EXPECT_EQ(RunProgram([] { ReadConfig(); }), 0);
    EXPECT_EQ(Game.Payouts[8], 90);
    EXPECT_EQ(Game.Payouts[9], 90);
    EXPECT_TRUE(ScreenMessages().empty());
}

TEST_F(ConfigTest, ThreeLineFileGivesTwelveMessagesInOrder) {
    WriteFile("TLVN.CFG", JoinLines({"C:\\BBS", "C:\\BANK\\", "x"}));
    // The 7 is a leftover that must not survive. With no fourth line to read, CoinValue can only
    // become 2 if ReadConfig sets the defaults itself.
    Game.CoinValue = 7;  // the defaults are set again before reading
    EXPECT_EQ(RunProgram([] { ReadConfig(); }), 0);
    const std::vector<std::string> expected = {
        "\xFE Error: Coin value error, using default of 2",
        "\xFE Error: Max turns error, using default of 100",
        "\xFE Error: Max winnings error, using default of 500",
        "\xFE Error: Payout for jacks or better, using default of 5",
        "\xFE Error: Payout for two pairs, using default of 15",
        "\xFE Error: Payout for three of a kind, using default of 20",
        "\xFE Error: Payout for a straight, using default of 25",
        "\xFE Error: Payout for a flush, using default of 30",
        "\xFE Error: Payout for a full house, using default of 35",
        "\xFE Error: Payout for four of a kind, using default of 50",
        "\xFE Error: Payout for a straight flush, using default of 70",
        "\xFE Error: Payout for a royal flush, using default of 90"};
    // Missing lines count as bad numbers, not as a reason to stop, so each of the twelve reports
    // once, in file order.
    EXPECT_EQ(ScreenMessages(), expected);
    EXPECT_EQ(Game.CoinValue, 2);
    EXPECT_EQ(Game.DropDirectory, "C:\\BBS\\");
    EXPECT_EQ(Game.BankDirectory, "C:\\BANK\\");
}

struct DirCase {
    const char* line;
    const char* expected;
};

void PrintTo(const DirCase& c, std::ostream* os) {
    *os << tv::testing::Quoted(c.line);
}

class DirectoryLine : public ConfigTest, public ::testing::WithParamInterface<DirCase> {};

TEST_P(DirectoryLine, EndsWithBackslash) {
    EXPECT_EQ(ReadWithLine(0, GetParam().line), 0);
    EXPECT_EQ(Game.DropDirectory, GetParam().expected);
}

// Only a backslash counts as a proper ending. A path ending in a forward slash still gets one
// added, blanks at either end are kept, and an empty line becomes a lone backslash.
INSTANTIATE_TEST_SUITE_P(Config, DirectoryLine,
                         ::testing::Values(DirCase{"C:\\BBS", "C:\\BBS\\"},
                                           DirCase{"C:\\BBS\\", "C:\\BBS\\"}, DirCase{"", "\\"},
                                           DirCase{"/home/bbs/node1", "/home/bbs/node1\\"},
                                           DirCase{"/home/bbs/node1/", "/home/bbs/node1/\\"},
                                           DirCase{" C:\\BBS ", " C:\\BBS \\"}));

TEST_F(ConfigTest, BareLfLinesReadTheSame) {
    std::string s;
    // Each line ends in a single LF here, where JoinLines puts a two-byte line end.
    for (const auto& l : FullFile()) s += l + "\n";
    WriteFile("TLVN.CFG", s);
    EXPECT_EQ(RunProgram([] { ReadConfig(); }), 0);
    EXPECT_TRUE(ScreenMessages().empty());
    EXPECT_EQ(Game.DropDirectory, "C:\\BBS\\NODE1\\");
    EXPECT_EQ(Game.Payouts[9], 90);
}

TEST_F(ConfigTest, CtrlZEndsTheFile) {
    // A DOS editor's end-of-file mark after the last line is not part of it.
    WriteFile("TLVN.CFG",
              JoinLines(FullFile()).substr(0, JoinLines(FullFile()).size() - 2) + "\x1A");
    EXPECT_EQ(RunProgram([] { ReadConfig(); }), 0);
    // This check carries the test: the last line reads 90 followed by the mark, and if the mark
    // were taken as part of the number the line would be refused. The payout alone proves nothing,
    // as 90 is also the default.
    EXPECT_TRUE(ScreenMessages().empty());
    EXPECT_EQ(Game.Payouts[9], 90);
}

TEST_F(ConfigTest, MissingFileRingsAndStopsWithCode9) {
    Game.ConfigFileName = "NOSUCH.CFG";
    // The bell count is compared with its value before the run, so exactly one ring is required
    // whatever the counter held.
    const unsigned bellsBefore = Screen.Bells;
    EXPECT_EQ(RunProgram([] { ReadConfig(); }), 9);
    EXPECT_EQ(Screen.Bells, bellsBefore + 1);
    EXPECT_EQ(
        ScreenMessages(),
        std::vector<std::string>{"\xFE Serious error: Cannot open configuration file: NOSUCH.CFG"});
}

// No fixture is needed, since only the name is chosen and no file is opened.
TEST(ConfigFileName, ParameterOneUpperCasedOrDefault) {
    ChooseConfigFileName({});
    EXPECT_EQ(Game.ConfigFileName, "TLVN.CFG");
    ChooseConfigFileName({"game2.cfg", "/N2", "/DEBUG"});
    EXPECT_EQ(Game.ConfigFileName, "GAME2.CFG");
    ChooseConfigFileName({"/n2"});  // parameter 1 is taken whatever it holds
    EXPECT_EQ(Game.ConfigFileName, "/N2");
    // The byte 0x82 must become 0x90, so upper-casing has to cover the code page's accented
    // letters and not just a to z.
    ChooseConfigFileName({"caf\x82.cfg"});  // code page 437 é
    EXPECT_EQ(Game.ConfigFileName, "CAF\x90.CFG");
}

TEST_F(ConfigTest, UpperCasedNameFindsLowerCaseFile) {
    auto lines = FullFile();
    lines[3] = "7";
    // The file is stored in lower case while the chosen name becomes GAME2.CFG, so on a
    // case-sensitive file system the lookup must ignore case. A coin value of 7 instead of the
    // default 2 proves that this file was read.
    WriteFile("game2.cfg", JoinLines(lines));
    ChooseConfigFileName({"game2.cfg"});
    EXPECT_EQ(RunProgram([] { ReadConfig(); }), 0);
    EXPECT_EQ(Game.CoinValue, 7);

    // A name with a directory, upper-cased as a whole, still finds the file.
    fs::create_directory("sub");
    WriteFile("sub/node2.cfg", JoinLines(lines));
    // The temporary directory's own path is upper-cased along with the rest, so every part of the
    // path has to be matched without regard to case.
    ChooseConfigFileName({(dir.path / "sub" / "node2.cfg").string()});
    // Clears the 7 left by the first read, which would otherwise satisfy the last check even if
    // the second read failed to set it.
    Game.CoinValue = 0;
    EXPECT_EQ(RunProgram([] { ReadConfig(); }), 0);
    EXPECT_EQ(Game.CoinValue, 7);
}

}  // namespace
