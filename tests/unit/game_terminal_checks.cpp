// The checks of the caller's terminal at start-up (the RIPscrip query and
// reset, the club question) and the selection menu's keys.
#include <string>

#include "console/status_line.h"
#include "door/exitinfo.h"
#include "game/screens.h"
#include "game/startup.h"
#include "game_test_support.h"
#include "platform/idle.h"
#include "session/text.h"
#include "support_print.h"

namespace {

using namespace gametest;
using tv::Game;

const std::string kBlackOnBlack = "\x1B[0;0;30;40m";
const std::string kQuery = kBlackOnBlack + " " + kBlackOnBlack + "\x1B[!";

using TerminalTest = GameTest;

TEST_F(TerminalTest, LocalSessionIsNeverRipAndSendsNoQuery) {
    tv::Session.RipMode = true;  // as the drop file said
    const auto before = tv::Screen.Cells;
    tv::DetectRip();
    EXPECT_FALSE(tv::Session.RipMode);
    EXPECT_EQ(tv::Screen.Cells, before);
    EXPECT_EQ(tv::ConWhereX(), 1);
}

struct RipAnswer {
    const char* answer;
    bool rip;
    const char* left;  // what stays unread afterwards
    int waits;         // how often the door slept for the next second
};

void PrintTo(const RipAnswer& a, std::ostream* os) {
    *os << tv::testing::Quoted(a.answer);
}

class RipAnswers : public TerminalTest, public ::testing::WithParamInterface<RipAnswer> {};

TEST_P(RipAnswers, QueryInBlackThenTheAnswerDecides) {
    FakeCaller& caller = Remote();
    ClockMovesWhileWaiting();
    caller.keys = GetParam().answer;
    caller.statusLimit = 500;
    EXPECT_EQ(ExitCodeOf([] { tv::DetectRip(); }), -1);
    EXPECT_EQ(tv::Session.RipMode, GetParam().rip);
    EXPECT_EQ(caller.received, kQuery);
    EXPECT_EQ(caller.keys, GetParam().left);
    // With no answer, from 10 seconds: 11, 12 and 13 are the second to
    // fourth changes counted from the remembered 0.
    EXPECT_EQ(tv::testing::StandingNow().Second, 10 + GetParam().waits);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RipAnswers,
    ::testing::Values(RipAnswer{"", false, "", 3},
                      // RIPSCRIP with its version: the rest of the answer is read and dropped.
                      RipAnswer{"RIPSCRIP015400", true, "", 0}, RipAnswer{"RIPSCRIP", true, "", 3},
                      // Nine characters end the wait; what follows is left alone.
                      RipAnswer{"ABCDEFGHIJK", false, "JK", 0},
                      // ESC [ R is an escape sequence, swallowed whole: nine
                      // characters remain and none of them makes RIPSCRIP.
                      RipAnswer{"\x1B[RIPSCRIP01", false, "", 0},
                      RipAnswer{"ripscrip01", false, "1", 0}, RipAnswer{"RIPSCRI", false, "", 3}));

TEST_F(TerminalTest, SendRawGoesToTheCallerOnlyWithALineEnd) {
    FakeCaller& caller = Remote();
    const auto before = tv::Screen.Cells;
    tv::SendRaw("!|1K|*|#");
    EXPECT_EQ(caller.received, "!|1K|*|#\r\n");
    EXPECT_EQ(tv::Screen.Cells, before);
    tv::Session.LocalMode = true;
    caller.received.clear();
    tv::SendRaw("!|1K|*|#");
    EXPECT_TRUE(caller.received.empty());
    EXPECT_EQ(tv::Screen.Cells, before);
}

TEST_F(TerminalTest, RipTerminalGetsTheResetOnceBeforeAnyOtherScreen) {
    UseScratchDir();
    // A drop file for a remote caller with the RIP answer ready; the caller's
    // keys come after it.
    WriteFile("TLVN.CFG", dir_ + "\r\n" + dir_ + "\r\nx\r\n2\r\n100\r\n500\r\n" +
                              "5\r\n15\r\n20\r\n25\r\n30\r\n35\r\n50\r\n70\r\n90\r\n");
    WriteFile("DORINFO1.DEF",
              "TEST BBS\r\nSAM\r\nSYSOP\r\nCOM1\r\n38400 BPS\r\n0\r\nTEST\r\nCALLER\r\n"
              "Testville\r\n1\r\n100\r\n45\r\n");
    tv::ExitInfoRecord rec;
    WriteFile("EXITINFO.BBS", std::string(rec.Raw()));
    FakeCaller& caller = Remote();
    ClockMovesWhileWaiting();
    caller.keys = "RIPSCRIP015400";
    caller.laterKeys = "\rxxq";
    EXPECT_EQ(ExitCodeOf([] { tv::GameMain(); }), 0);
    EXPECT_TRUE(tv::Session.RipMode);
    const std::string reset =
        "!|1K|*|w0000270O12|1\x1B"
        "0000$COFF$|#|#|#\r\n";
    const std::size_t query = caller.received.find("\x1B[!");
    const std::size_t at = caller.received.find(reset);
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(query, at);
    EXPECT_EQ(caller.received.find(reset, at + 1), std::string::npos);
    EXPECT_LT(at, caller.received.find("Some communications programs"));
    // Only the query, its colours and a line end come before it.
    EXPECT_EQ(caller.received.substr(0, at), kGrey + kQuery + "\r\n");
}

struct ClubAnswer {
    const char* keys;
    char glyph;
    const char* echoed;
};

void PrintTo(const ClubAnswer& a, std::ostream* os) {
    *os << tv::testing::Quoted(a.keys);
}

class ClubAnswers : public TerminalTest, public ::testing::WithParamInterface<ClubAnswer> {};

TEST_P(ClubAnswers, NoMakesClubsShowAsC) {
    FakeCaller& caller = Remote();
    caller.keys = GetParam().keys;
    tv::CheckClubCharacter();
    EXPECT_EQ(tv::ClubGlyph, GetParam().glyph);
    const std::string prompt = kWhite + "Do you see a CLUB character between the arrows? " +
                               kYellow + "> " + kLightRed + "\x05" + kYellow + " <" + kWhite +
                               " (Y,n): ";
    // The answer follows the prompt directly; no line end comes after it.
    EXPECT_TRUE(caller.received.ends_with(prompt + kWhite + GetParam().echoed)) << caller.received;
    EXPECT_TRUE(caller.keys.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ClubAnswers,
                         ::testing::Values(ClubAnswer{"n", 'C', "N"}, ClubAnswer{"N", 'C', "N"},
                                           ClubAnswer{"\r", '\x05', "Y"},
                                           ClubAnswer{"y", '\x05', "Y"},
                                           ClubAnswer{"x7 n", 'C', "N"}));

TEST_F(TerminalTest, ClubQuestionExplainsItselfFirst) {
    Keys("\r");
    tv::CheckClubCharacter();
    EXPECT_EQ(tv::TrimRight(RowText(2, 1, 80)),
              "Some communications programs do not display the CLUB character");
    EXPECT_EQ(tv::TrimRight(RowText(5, 1, 80)), "this is the case, then answer No to the prompt.");
    EXPECT_EQ(tv::TrimRight(RowText(7, 1, 80)),
              "Do you see a CLUB character between the arrows? > \x05 < (Y,n): Y");
    EXPECT_EQ(CharAt(51, 7), 0x05);
    EXPECT_EQ(AttrAt(51, 7), 0x0C);
}

// The selection menu.
using MenuTest = TerminalTest;

TEST_F(MenuTest, LowerCaseQuitSaysGoodbyeAndEndsWithCodeZero) {
    Keys("q");
    EXPECT_EQ(ExitCodeOf([] { tv::MainMenu(); }), 0);
    EXPECT_EQ(tv::TrimLeft(tv::TrimRight(RowText(9, 21, 57))), "Come back soon!");
}

TEST_F(MenuTest, OtherKeysAreIgnoredWithoutAnyOutput) {
    FakeCaller& caller = Remote();
    caller.keys = "Q";
    ExitCodeOf([] { tv::MainMenu(); });
    const std::string plain = caller.received;
    caller.received.clear();
    // A lone ESC and a cursor key do nothing either.
    caller.keys =
        "zx9 \x1B\x1B[C"
        "Q";
    EXPECT_EQ(ExitCodeOf([] { tv::MainMenu(); }), 0);
    EXPECT_EQ(caller.received, plain);
    EXPECT_TRUE(
        caller.received.starts_with(kWhite + Pos(19, 63) + kWhite + "  " + kWhite + Pos(19, 63)));
}

class MenuTurnKeys : public MenuTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MenuTurnKeys, EnterAndTBothTakeATurn) {
    Keys(GetParam());
    Game.Coins = 3;
    EXPECT_EQ(ExitCodeOf([] { tv::MainMenu(); }), kOutOfKeys);
    EXPECT_EQ(tv::TrimLeft(tv::TrimRight(RowText(9, 21, 57))),
              "You need at least 6 coins to gamble!");
}

INSTANTIATE_TEST_SUITE_P(Keys, MenuTurnKeys, ::testing::Values("\r", "t", "T"));

TEST_F(MenuTest, PShowsTheScheduleUntilEnterThenTheMenuAgain) {
    FakeCaller& caller = Remote();
    caller.keys = "pa\rq";
    EXPECT_EQ(ExitCodeOf([] { tv::MainMenu(); }), 0);
    EXPECT_NE(caller.received.find("Payout Schedule"), std::string::npos);
    EXPECT_EQ(RowText(19, 47, 62), "Your Selection: ");
}

TEST_F(MenuTest, LWithoutHistorySaysTheLogIsEmpty) {
    UseScratchDir();
    Keys("l");
    EXPECT_EQ(ExitCodeOf([] { tv::MainMenu(); }), kOutOfKeys);
    EXPECT_EQ(tv::TrimLeft(tv::TrimRight(RowText(9, 21, 57))), "The log file is empty.");
}

TEST_F(MenuTest, RRedrawsWithTheStatusLineOffAndThenOnAgain) {
    UseScratchDir();
    tv::ExitInfoRecord rec;
    WriteFile("EXITINFO.BBS", std::string(rec.Raw()));
    FakeCaller& caller = Remote();
    tv::Status.StatusLineOn = true;
    Game.Coins = 23;
    Game.StartCoins = 23;
    Game.MinutesAtStart = 46;
    tv::Session.MinutesLeft = 46;
    caller.keys = "r";
    EXPECT_EQ(ExitCodeOf([] { tv::MainMenu(); }), kOutOfKeys);
    EXPECT_TRUE(tv::Status.StatusLineOn);
    // The status line is off while the screen is cleared: the caller gets
    // ESC[2J, not a form feed.
    EXPECT_NE(caller.received.find("\x1B[2J"), std::string::npos);
    EXPECT_EQ(caller.received.find('\x0C'), std::string::npos);
    EXPECT_EQ(RowText(15, 10, 19), "    23    ");
    EXPECT_EQ(RowText(6, 61, 74), "   46 mins    ");
    EXPECT_EQ(RowText(19, 47, 62), "Your Selection: ");
    EXPECT_EQ(RowText(15, 24, 33), "  2 mins  ");
}

}  // namespace
