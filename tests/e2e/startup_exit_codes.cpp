// Start-up of the door as the BBS runs it: the exit codes for a missing
// configuration, drop file or drop directory, the refusals (too little time,
// no ANSI), the opening screen, and a caller whose few minutes buy too few
// coins to play.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <ostream>

#include "harness.h"

namespace tv::e2e {
namespace {

// Drop files as the BBS left them, to prove that a refused or failed start
// changes nothing.
struct DropSnapshot {
    std::string Dorinfo, Exitinfo;
};

DropSnapshot Snapshot(const DemoNode& node) {
    return {node.ReadFile(node.DropDir() + "/DORINFO1.DEF"),
            node.ReadFile(node.DropDir() + "/EXITINFO.BBS")};
}

struct ExitCase {
    const char* Name;
    std::vector<std::string> Args;  // command line
    const char* Remove;             // removed from the node before the start
    int Code;
    const char* Message;  // on the sysop's screen
};

// Names the case in test listings.
void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.Name;
}

class StartupExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(StartupExit, EndsWithItsCodeAndTellsTheSysop) {
    const ExitCase& c = GetParam();
    DemoNode node;
    ASSERT_TRUE(node.Exists("TLVN.CFG"));
    ASSERT_TRUE(node.Exists(node.DropDir() + "/DORINFO1.DEF"));
    if (*c.Remove) node.Remove(c.Remove);
    DoorSetup d = node.Local();
    d.Args = c.Args;
    Door door(d);
    EXPECT_EQ(door.WaitExit(std::chrono::seconds(30)), c.Code);
    EXPECT_TRUE(door.Sysop().Contains(c.Message)) << door.Describe();
    // Nothing was played, so no ledger or history came into being.
    EXPECT_FALSE(node.Exists("TLVN.TRN"));
    EXPECT_FALSE(node.Exists("TLVN.HST"));
}

INSTANTIATE_TEST_SUITE_P(
    Missing, StartupExit,
    ::testing::Values(
        ExitCase{"Configuration",
                 {},
                 "TLVN.CFG",
                 9,
                 "Serious error: Cannot open configuration file: TLVN.CFG"},
        ExitCase{"NamedConfiguration",
                 {"game2.cfg"},
                 "",
                 9,
                 "Serious error: Cannot open configuration file: GAME2.CFG"},
        ExitCase{"Dorinfo", {}, "node/DORINFO1.DEF", 4, "DORINFO1.DEF file not found!"},
        ExitCase{"Exitinfo", {}, "node/EXITINFO.BBS", 5, "EXITINFO.BBS file not found!"},
        ExitCase{"DropDirectory",
                 {},
                 "node",
                 6,
                 "A Directory Change error has occured trying to locate"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(StartupHeadless, AMissingConfigurationIsReportedOnStandardError) {
    DemoNode node;
    node.Remove("TLVN.CFG");
    DoorSetup d = node.Local();
    d.Mode = Console::Headless;
    Door door(d);
    EXPECT_EQ(door.WaitExit(), 9);
    EXPECT_NE(door.Stderr().find("Serious error: Cannot open configuration file: TLVN.CFG"),
              std::string::npos)
        << door.Describe();
}

TEST(StartupRefusal, FourMinutesAreNotEnoughToPlay) {
    NodeSetup setup;
    setup.Drop = {"--name", "Test Caller", "--port", "COM0", "--minutes", "4"};
    DemoNode node(setup);
    DropSnapshot before = Snapshot(node);
    Door door(node.Local());
    EXPECT_EQ(door.WaitExit(), 9);
    EXPECT_TRUE(door.Sysop().Contains("You do not have enough time left to play Tollvane!"))
        << door.Describe();
    // Refused before admission: no settlement, the drop files untouched.
    DropSnapshot after = Snapshot(node);
    EXPECT_EQ(after.Dorinfo, before.Dorinfo);
    EXPECT_EQ(after.Exitinfo, before.Exitinfo);
    EXPECT_FALSE(node.Exists("TLVN.TRN"));
    EXPECT_FALSE(node.Exists("TLVN.HST"));
}

TEST(StartupRefusal, NoToTheAnsiQuestionEndsWithNine) {
    NodeSetup setup;
    setup.Drop = {"--name", "Test Caller", "--port", "COM0", "--graphics", "0"};
    DemoNode node(setup);
    DropSnapshot before = Snapshot(node);
    Door door(node.Local());
    const char* q = "This game requires ANSI emulation.  Continue? (Y,n): ";
    ASSERT_TRUE(door.WaitSysop(q));
    int row = door.Sysop().Find(q);
    // Keys other than Y, N and Enter are not answers.
    door.Send("x");
    door.Pump(200);
    EXPECT_FALSE(door.Exited());
    door.Send("n");
    EXPECT_EQ(door.WaitExit(), 9);
    // The answer is echoed at the start of the next line.
    EXPECT_EQ(door.Sysop().Text(row + 1, 1, 2), "N ") << door.Describe();
    DropSnapshot after = Snapshot(node);
    EXPECT_EQ(after.Dorinfo, before.Dorinfo);
    EXPECT_EQ(after.Exitinfo, before.Exitinfo);
}

TEST(StartupAnsi, YesToTheAnsiQuestionRunsTheGameInAnsi) {
    NodeSetup setup;
    setup.Drop = {"--name", "Test Caller", "--port", "COM0", "--graphics", "0"};
    DemoNode node(setup);
    Door door(node.Local());
    ASSERT_TRUE(door.WaitSysop("Continue? (Y,n): "));
    ASSERT_TRUE(AnswerStartup(door));
    // The status line tells ANSI, and the fields land at their places.
    EXPECT_TRUE(door.WaitUntil([&] { return door.Sysop().Text(25, 39, 6) == "[ANSI]"; },
                               "[ANSI] on the status line"));
    EXPECT_EQ(ReadGameFields(door.Sysop()).CoinValue, "2 mins") << door.Describe();
    door.Send("Q");
    ASSERT_TRUE(door.WaitSysop("Here's what you looked like on the house monitors:"));
    door.Send(" ");
    EXPECT_EQ(door.WaitExit(), 0);
}

// The opening screen is TLVNOPEN.ANS for an ANSI caller, with its macros.
TEST(StartupOpening, TheOpeningScreenIsTheAnsFileWithItsMacros) {
    DemoNode node;
    node.WriteFile("TLVNOPEN.ANS",
                   "\x1b[1;33mOPENING PICTURE IN ANSI\r\n"
                   "Welcome, \x06"
                   "A of \x06"
                   "B!\r\n"
                   "\x1a"
                   "NEVER SHOWN\r\n");
    node.WriteFile("TLVNOPEN.ASC", "OPENING TEXT IN PLAIN ASCII\r\n");
    Door door(node.Local());
    ASSERT_TRUE(door.WaitSysop("Do you see a CLUB character between the arrows?"));
    door.Send("Y");
    ASSERT_TRUE(door.WaitSysop("OPENING PICTURE IN ANSI"));
    EXPECT_TRUE(door.WaitSysop("Welcome, Test Caller of Testville!"));
    EXPECT_FALSE(door.Sysop().Contains("PLAIN ASCII"));
    EXPECT_FALSE(door.Sysop().Contains("NEVER SHOWN"));
    // The opening screen's text is white (ShowFile's colour 15), then the
    // file's own yellow.
    int row = door.Sysop().Find("OPENING PICTURE");
    EXPECT_EQ(PcForeground(door.Sysop().At(row, 1)), 14);
    door.Send(" ");
    ASSERT_TRUE(door.WaitSysop("Tollvane - Version 1.03FW"));
    door.Signal(SIGTERM);
    door.WaitExit();
}

// The shipped opening screen: some word of its text reaches the screen.
TEST(StartupOpening, TheShippedOpeningScreenIsShown) {
    std::string art = ReadFileBytes(std::string(ShareDir()) + "/TLVNOPEN.ANS");
    ASSERT_FALSE(art.empty()) << "share/TLVNOPEN.ANS is missing";
    // Strip ANSI sequences, macros and control bytes; keep the first word
    // of six letters or more.
    std::string plain;
    for (size_t i = 0; i < art.size(); ++i) {
        unsigned char b = art[i];
        if (b == 0x1A) break;
        if (b == 0x1B && i + 1 < art.size() && art[i + 1] == '[') {
            size_t j = art.find_first_of("ABCDfHJKmus", i + 2);
            if (j == std::string::npos) break;
            i = j;
            plain += ' ';
            continue;
        }
        if (b == 0x06 || b == 0x0B) {
            i += (b == 0x0B && i + 1 < art.size() && art[i + 1] == '[')   ? 3
                 : (b == 0x0B && i + 1 < art.size() && art[i + 1] == ']') ? 4
                                                                          : 1;
            plain += ' ';
            continue;
        }
        plain += std::isalpha(b) ? char(b) : ' ';
    }
    std::string word;
    size_t pos = 0;
    while (pos < plain.size()) {
        size_t b = plain.find_first_not_of(' ', pos);
        if (b == std::string::npos) break;
        size_t e = plain.find(' ', b);
        if (e == std::string::npos) e = plain.size();
        if (e - b >= 6) {
            word = plain.substr(b, e - b);
            break;
        }
        pos = e;
    }
    ASSERT_FALSE(word.empty()) << "no word of text in TLVNOPEN.ANS";

    DemoNode node;
    Door door(node.Local());
    ASSERT_TRUE(door.WaitSysop("Do you see a CLUB character between the arrows?"));
    door.Send("Y");
    EXPECT_TRUE(door.WaitSysop(word)) << "the word \"" << word << "\" of TLVNOPEN.ANS";
    EXPECT_FALSE(door.Sysop().Contains("ShowFile Error"));
    door.Signal(SIGTERM);
    door.WaitExit();
}

// A drop file of 6 minutes: the start-up's first minute tick leaves 5, the
// time check lets 5 pass, and the odd 5 becomes 6 when play begins. At 2
// minutes a coin that is 3 coins, too few for a bet of 5. The clock is held
// still so that no further minute passes during the start.
TEST(StartupFewCoins, FiveMinutesBecomeSixAndBuyTooFewCoins) {
    NodeSetup setup;
    setup.Drop = {"--name", "Test Caller", "--port", "COM0", "--minutes", "6"};
    DemoNode node(setup);
    DoorSetup d = node.Local();
    d.Faketime = true;
    d.FaketimeSpec = "2026-03-14 10:20:30";  // a clock that stands still
    Door door(d);
    ASSERT_TRUE(AnswerStartup(door));
    Screen& s = door.Sysop();
    ASSERT_TRUE(door.WaitUntil([&] { return ReadGameFields(s).Coins == "3"; }, "3 coins"));
    GameFields f = ReadGameFields(s);
    EXPECT_EQ(f.TimeValue, "6 mins");
    EXPECT_EQ(f.MinutesAtStart, "6");
    EXPECT_EQ(f.TimeHeld, "6");
    EXPECT_EQ(f.NetWinnings, "0");
    EXPECT_EQ(f.TurnsTaken, "0");
    door.Send("T");
    ASSERT_TRUE(door.WaitUntil(
        [&] { return ReadGameFields(s).Message == "You need at least 6 coins to gamble!"; },
        "the refusal of the bet"));
    // Enter counts as T and is refused the same way; nothing was taken.
    door.Send("\r");
    door.Pump(300);
    f = ReadGameFields(s);
    EXPECT_EQ(f.Message, "You need at least 6 coins to gamble!");
    EXPECT_EQ(f.Coins, "3");
    EXPECT_EQ(f.TurnsTaken, "0");
    door.Send("q");
    ASSERT_TRUE(door.WaitSysop("Here's what you looked like on the house monitors:"));
    door.Send(" ");
    EXPECT_EQ(door.WaitExit(), 0) << door.Describe();
}

}  // namespace
}  // namespace tv::e2e
