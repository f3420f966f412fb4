// What the caller receives from the game's drawing operations, byte for
// byte: card pictures, the menu, the payout schedule, the payout count-up
// and the session figures. The local screen must show the same.
#include <string>
#include <vector>

#include "game/card_picture.h"
#include "game/play.h"
#include "game/screens.h"
#include "game_test_support.h"
#include "session/text.h"

namespace {

using namespace gametest;
using tv::Game;

class StreamTest : public GameTest {
  protected:
    // The base set-up runs first, and the remote caller is attached afterwards. The pointer refers
    // to an object handed out by the support code, so the fixture does not delete it.
    void SetUp() override {
        GameTest::SetUp();
        caller = &Remote();
    }
    FakeCaller* caller = nullptr;
};

// Suits are numbered 0 clubs, 1 diamonds, 2 hearts and 3 spades, the order the drawing tests below
// rely on.
tv::Card MakeCard(const char* name, uint8_t suit) {
    tv::Card c;
    c.Name = name;
    c.Suit = suit;
    return c;
}

// The expected bytes fix the order of codes as well as the picture: the colour in force goes out
// before each cursor move and the text colour again after it, even when nothing changed. Dropping
// repeated codes would leave the screen the same but fail this comparison. The literal is split
// before the A because A is a hex digit and would otherwise be read as part of the escape.
TEST_F(StreamTest, AceOfHeartsIsRedOnLightGreyWithTheSymbolInTheMiddle) {
    tv::DrawCard(MakeCard("A", 2), 6, 23);
    EXPECT_EQ(caller->received, kWhite + Pos(6, 23) + kRedOnGrey + "A\x03   " + kRedOnGrey +
                                    Pos(7, 23) + kRedOnGrey + "  \x03  " + kRedOnGrey + Pos(8, 23) +
                                    kRedOnGrey +
                                    "   \x03"
                                    "A");
    EXPECT_EQ(RowText(6, 23, 27), "A\x03   ");
    EXPECT_EQ(RowText(7, 23, 27), "  \x03  ");
    EXPECT_EQ(RowText(8, 23, 27),
              "   \x03"
              "A");
    // All fifteen cells must be red on light grey, blanks included, so the card shows as a solid
    // block.
    for (int row = 6; row <= 8; ++row)
        for (int col = 23; col <= 27; ++col) EXPECT_EQ(AttrAt(col, row), 0x74) << row << "," << col;
    // The columns directly left and right of the card stay blank, which shows that no row is wider
    // than five.
    EXPECT_EQ(CharAt(22, 6), ' ');
    EXPECT_EQ(CharAt(28, 6), ' ');
}

TEST_F(StreamTest, TenOfSpadesTakesTwoColumnsForItsName) {
    // A two-character name takes one blank from the padding: the top row ends in two blanks
    // instead of three and the bottom row starts with two, keeping the width at five.
    tv::DrawCard(MakeCard("10", 3), 6, 30);
    EXPECT_EQ(caller->received, kWhite + Pos(6, 30) + kBlackOnGrey + "10\x06  " + kBlackOnGrey +
                                    Pos(7, 30) + kBlackOnGrey + "  \x06  " + kBlackOnGrey +
                                    Pos(8, 30) + kBlackOnGrey +
                                    "  \x06"
                                    "10");
    EXPECT_EQ(AttrAt(30, 6), 0x70);
}

TEST_F(StreamTest, ClubsShowTheLetterCAfterANoToTheClubQuestion) {
    // The first drawing shows the club symbol in use before the question, so the later C can be
    // traced to the answer.
    tv::DrawCard(MakeCard("6", 0), 6, 37);
    EXPECT_EQ(RowText(6, 37, 41), "6\x05   ");
    caller->keys = "n";
    tv::CheckClubCharacter();
    EXPECT_EQ(tv::ClubGlyph, 'C');
    // The question itself was sent to the caller too; without clearing, the exact comparison below
    // would include it.
    caller->received.clear();
    tv::DrawCard(MakeCard("6", 0), 6, 37);
    EXPECT_EQ(caller->received, kWhite + Pos(6, 37) + kBlackOnGrey + "6C   " + kBlackOnGrey +
                                    Pos(7, 37) + kBlackOnGrey + "  C  " + kBlackOnGrey +
                                    Pos(8, 37) + kBlackOnGrey + "   C6");
    EXPECT_EQ(RowText(6, 37, 41), "6C   ");
}

// The texts as they stand, but for the caller's resets: the default
// foreground is light grey, a reset also selects light grey on black.
TEST_F(StreamTest, MenuSendsItsSixTextsExactlyAfterClearingThePanel) {
    tv::ShowMenu();
    // The panel is 36 columns wide, 40 to 75. Its first row is positioned under white, the colour
    // in force at the start, and the following rows under the grey left by the previous blank row.
    const std::string blank(36, ' ');
    std::string expected = kWhite + Pos(11, 40) + kGrey + blank;
    for (int row = 12; row <= 20; ++row) expected += kGrey + Pos(row, 40) + kGrey + blank;
    expected += kGrey + Pos(12, 40) + kWhite +
                "\x1B[37m\x1B[4C\x1B[0;1;37;44m S E L E C T I O N  M E N U \x1B[40m";
    expected += kWhite + Pos(14, 40) + kWhite +
                "\x1B[44m\x1B[9C\x1B[34;40m[\x1B[33mT\x1B[34m] \x1B[37mTake a Turn";
    expected += kWhite + Pos(15, 40) + kWhite +
                "\x1B[9C\x1B[34m[\x1B[33mP\x1B[34m] \x1B[37mPayout Schedule";
    expected += kWhite + Pos(16, 40) + kWhite +
                "\x1B[9C\x1B[34m[\x1B[33mL\x1B[34m] \x1B[37mLast Five Players";
    expected +=
        kWhite + Pos(17, 40) + kWhite + "\x1B[9C\x1B[34m[\x1B[33mQ\x1B[34m] \x1B[37mQuit to BBS";
    expected += kWhite + Pos(19, 40) + kWhite + "\x1B[7C\x1B[33mYour Selection: \x1B[0;37;40m";
    EXPECT_EQ(caller->received, expected);

    // On screen: the title in bold white on blue from column 44, the choices
    // from column 49, "Your Selection: " in yellow at columns 47 to 62.
    EXPECT_EQ(RowText(12, 44, 71), " S E L E C T I O N  M E N U ");
    // The title's last cell is a blank, so its blue background shows that the switch back to black
    // comes after the whole title.
    EXPECT_EQ(AttrAt(71, 12), 0x1F);
    EXPECT_EQ(AttrAt(44, 12), 0x1F);
    EXPECT_EQ(RowText(14, 49, 63), "[T] Take a Turn");
    // The texts change just the foreground while bold stays on, so blue 34 appears as 0x09, yellow
    // 33 as 0x0E and white 37 as 0x0F.
    EXPECT_EQ(AttrAt(49, 14), 0x09);
    EXPECT_EQ(AttrAt(50, 14), 0x0E);
    EXPECT_EQ(AttrAt(53, 14), 0x0F);
    EXPECT_EQ(RowText(17, 49, 63), "[Q] Quit to BBS");
    EXPECT_EQ(RowText(19, 47, 62), "Your Selection: ");
    EXPECT_EQ(AttrAt(47, 19), 0x0E);
    EXPECT_EQ(AttrAt(62, 19), 0x0E);
}

// Two runs are needed. The first is stopped by running out of keys, which leaves the schedule on
// screen to be read; the second gets Enter and shows what follows the wait.
TEST_F(StreamTest, PayoutScheduleShowsTheDefaultsCentredAndWaitsForEnter) {
    struct Row {
        int row;
        const char* text;
    };
    const Row rows[] = {
        {12, "       Jacks or Better pays 5"}, {13, "          Two Pair pays 15"},
        {14, "      Three of a Kind pays 20"}, {15, "         A Straight pays 25"},
        {16, "          A Flush pays 30"},     {17, "        A Full House pays 35"},
        {18, "       Four of a Kind pays 50"}, {19, "      A Straight Flush pays 70"},
        {20, "       A Royal Flush pays 90"}};
    // Other keys are ignored: the schedule is still waiting when they have
    // run out, and the panel is checked there.
    Keys("x ");
    EXPECT_EQ(ExitCodeOf([] { tv::ShowPayoutSchedule(); }), kOutOfKeys);
    EXPECT_EQ(tv::TrimRight(RowText(11, 40, 75)), "          Payout Schedule");
    EXPECT_EQ(AttrAt(50, 11), 0x0C);
    // Each line is looked up in the caller's stream and on the local screen. The colour is read at
    // the first letter: seven leading blanks in the first row put it at column 47.
    for (const Row& r : rows) {
        EXPECT_NE(caller->received.find(Pos(r.row, 40) + kGrey + r.text), std::string::npos)
            << r.text;
        EXPECT_EQ(tv::TrimRight(RowText(r.row, 40, 75)), r.text);
        EXPECT_EQ(AttrAt(40 + static_cast<int>(std::string(r.text).find_first_not_of(' ')), r.row),
                  0x07);
    }
    EXPECT_EQ(tv::TrimRight(RowText(9, 21, 57)), "       Press ENTER to continue");

    // Enter ends the wait and brings the menu back.
    caller->received.clear();
    Keys("\r");
    tv::ShowPayoutSchedule();
    // No key may be left over, or the menu would take it as a selection.
    EXPECT_FALSE(tv::LocalKeyPressed());
    const std::string& got = caller->received;
    const std::size_t message = got.find("Press ENTER to continue");
    // Has to stop the test: adding to npos in the next step would wrap round and cut the stream at
    // a meaningless place.
    ASSERT_NE(message, std::string::npos);
    // 23 is the length of the message just found, so the rest starts with the first byte sent
    // after it. That must be the wiping of the 37-column message line, ahead of the menu.
    const std::string after = got.substr(message + 23);
    EXPECT_EQ(after.substr(0, (kWhite + Pos(9, 21) + kGrey + std::string(37, ' ')).size()),
              kWhite + Pos(9, 21) + kGrey + std::string(37, ' '));
    EXPECT_NE(after.find("Your Selection: "), std::string::npos);
    EXPECT_EQ(RowText(19, 47, 62), "Your Selection: ");
}

// The display stops at multiples of ten, not at ten more than the old count. Going from 8 to 33 it
// pauses at 10, 20 and 30 and then shows 33 without a pause.
TEST_F(StreamTest, PayOutCountsTheCoinBoxUpInStepsOfTen) {
    Game.Coins = 8;
    std::vector<std::string> shown;
    tv::SetDelayFunction([&](int ms) {
        delays.push_back(ms);
        shown.push_back(RowText(15, 10, 19));
    });
    tv::PayOut(25);
    EXPECT_EQ(Game.Coins, 33);
    EXPECT_EQ(delays, (std::vector<int>{300, 300, 300}));
    EXPECT_EQ(shown, (std::vector<std::string>{"    10    ", "    20    ", "    30    "}));
    EXPECT_EQ(RowText(15, 10, 19), "    33    ");
    EXPECT_NE(caller->received.find(kGreenBlink + "       Straight--Paying out 25"),
              std::string::npos);
    // The box is blanked in its colour before each new value.
    EXPECT_NE(caller->received.find(Pos(15, 10) + kLightCyan + "          " + kLightCyan +
                                    Pos(15, 10) + kLightCyan + "    33"),
              std::string::npos);
}

// From 1 to 6 no multiple of ten is reached, so there is no pause and no intermediate value.
TEST_F(StreamTest, SmallPayoutShowsTheNewCountOnlyAtTheEnd) {
    Game.Coins = 1;
    tv::PayOut(5);
    EXPECT_TRUE(delays.empty());
    EXPECT_EQ(Game.Coins, 6);
    EXPECT_EQ(RowText(15, 10, 19), "    6     ");
}

struct LabelCase {
    const char* hand;
    std::vector<int> changedEntries;  // none: the default payouts
    int16_t changedTo;
    const char* announced;
    int16_t paid;
};

void PrintTo(const LabelCase& c, std::ostream* os) {
    *os << c.hand << ": " << c.announced;
}

class PayoutLabels : public StreamTest, public ::testing::WithParamInterface<LabelCase> {};

// The announcement is derived from the amount paid, not from the hand's class. Payouts are
// compared from the highest class down, so the first equal amount names the hand. With entries 4
// and 5 both at 30, a straight matches the flush first. The payouts must be changed before
// EvaluateHand reads them.
TEST_P(PayoutLabels, LabelComesFromTheAmountTakenFromTheTop) {
    const LabelCase& c = GetParam();
    for (int entry : c.changedEntries) Game.Payouts[entry] = c.changedTo;
    Game.Coins = 1;
    SetHand(c.hand);
    tv::EvaluateHand();
    EXPECT_NE(caller->received.find(c.announced), std::string::npos) << caller->received;
    EXPECT_EQ(tv::TrimLeft(tv::TrimRight(RowText(9, 21, 57))), c.announced);
    EXPECT_EQ(Game.Coins, 1 + c.paid);
}

// The first hand also covers the ace counted low, A 2 3 4 5. In the case with entry 2 raised to
// 90, two pairs are announced as a Royal Flush, while the coins still follow the table.
INSTANTIATE_TEST_SUITE_P(
    Cases, PayoutLabels,
    ::testing::Values(LabelCase{"5C AD 3H 2S 4C", {}, 0, "Straight--Paying out 25", 25},
                      // Straight and Flush both pay 30: the straight is announced as a flush.
                      LabelCase{"5C AD 3H 2S 4C", {4, 5}, 30, "Flush--Paying out 30", 30},
                      LabelCase{"JC JD 3H 7S 9C", {}, 0, "Jacks or Better--Paying out 5", 5},
                      LabelCase{"10H JH QH KH AH", {}, 0, "Royal Flush--Paying out 90", 90},
                      LabelCase{"2C 2D 3H 3S 9C", {2}, 90, "Royal Flush--Paying out 90", 90},
                      LabelCase{"7C 7D 7H 7S AC", {}, 0, "4 of a Kind--Paying out 50", 50}));

// 7 equals none of the default payouts, so the label and its dashes are left out. The remaining 12
// characters are centred in the 37-column line, giving (37 - 12) / 2 = 12 leading blanks.
TEST_F(StreamTest, PayoutMatchingNoClassHasNoLabel) {
    Game.Coins = 1;
    tv::PayOut(7);
    EXPECT_EQ(tv::TrimRight(RowText(9, 21, 57)), "            Paying out 7");
}

// A pair of tens is just below the lowest paying pair. The coins stay at 1 because the bet is
// taken in TakeTurn, not during evaluation.
TEST_F(StreamTest, NothingIsAnnouncedInLightRed) {
    SetHand("10C 10D 3H 7S 9C");
    Game.Coins = 1;
    tv::EvaluateHand();
    EXPECT_NE(caller->received.find(Pos(9, 21) + kLightRed + "         Nothing---You lose!"),
              std::string::npos);
    EXPECT_EQ(Game.Coins, 1);
}

// A generator state whose deal and full redraw both give Nothing.
uint32_t SeedForALosingHand() {
    // Tries seeds in turn and repeats the order of a real turn: build the deck, deal five, then
    // replace all five. The result fits only a turn in which nothing is held, and a change to how
    // TakeTurn uses the generator has to be followed here. The search leaves the generator
    // advanced and a hand in Game.TheHand, so the caller must set the seed again from the returned
    // value.
    for (uint32_t seed = 1;; ++seed) {
        tv::RandSeed = seed;
        tv::BuildDeck();
        for (int i = 1; i <= 5; ++i) tv::DealCard();
        for (int i = 1; i <= 5; ++i) Game.TheHand[i] = tv::DealCard();
        if (tv::ClassifyHand() == tv::kNothing) return seed;
    }
}

// The bet of five takes 23 coins to 18, worth 36 minutes at two minutes a coin. Against the 46 at
// the start that is -10, right-aligned in six columns. No minutes have passed, so the time spent
// stays 0.
TEST_F(StreamTest, LostHandFromTwentyThreeCoinsShowsNetWinningsOfMinusTen) {
    Game.MinutesAtStart = 46;
    tv::Session.MinutesLeft = 46;
    Game.Coins = 23;
    Game.StartCoins = 23;
    tv::RandSeed = SeedForALosingHand();
    caller->keys = "\r";  // hold nothing
    tv::TakeTurn();
    EXPECT_EQ(Game.Coins, 18);
    EXPECT_NE(caller->received.find(Pos(19, 33) + kLightCyan + "   -10"), std::string::npos);
    EXPECT_EQ(RowText(6, 61, 74), "   36 mins    ");
    EXPECT_EQ(RowText(15, 10, 19), "    18    ");
    EXPECT_EQ(RowText(17, 33, 38), "    46");
    EXPECT_EQ(RowText(18, 33, 38), "    36");
    EXPECT_EQ(RowText(19, 33, 38), "   -10");
    EXPECT_EQ(RowText(20, 33, 38), "     0");
    EXPECT_EQ(AttrAt(36, 19), 0x0B);
}

TEST_F(StreamTest, FiguresRightAfterStart) {
    Game.MinutesAtStart = 46;
    tv::Session.MinutesLeft = 46;
    Game.Coins = 23;
    Game.StartCoins = 23;
    tv::ShowTimeValue();
    EXPECT_EQ(RowText(6, 61, 74), "   46 mins    ");
    EXPECT_EQ(AttrAt(64, 6), 0x0A);
    EXPECT_EQ(RowText(17, 33, 38), "    46");
    EXPECT_EQ(RowText(18, 33, 38), "    46");
    EXPECT_EQ(RowText(19, 33, 38), "     0");
    EXPECT_EQ(RowText(20, 33, 38), "     0");
    // A minute later the time spent reads 1.
    tv::Session.MinutesLeft = 45;
    tv::ShowStats();
    EXPECT_EQ(RowText(20, 33, 38), "     1");
    EXPECT_EQ(Game.TimeSpent, 1);
    EXPECT_EQ(Game.TimeEndedWith, 46);
    EXPECT_EQ(Game.TimeCameInWith, 46);
}

// When the free space is odd, the extra blank goes to the right: 7 gets four blanks before it and
// five after, 100 gets three and four. "3 mins" divides evenly with two on each side.
TEST_F(StreamTest, CountersAreCentredInTheirBoxes) {
    Game.TurnsToday = 7;
    Game.MaxTurns = 100;
    Game.CoinValue = 3;
    tv::ShowTurns();
    tv::ShowMaxTurns();
    tv::ShowCoinValue();
    EXPECT_EQ(RowText(12, 10, 19), "    7     ");
    EXPECT_EQ(RowText(12, 24, 33), "   100    ");
    EXPECT_EQ(RowText(15, 24, 33), "  3 mins  ");
    EXPECT_EQ(AttrAt(14, 12), 0x0B);
}

TEST_F(StreamTest, MessageLineAndSelectionField) {
    tv::ShowMessage("Come back soon!");
    // The line is wiped over its full width first because the message is sent without trailing
    // blanks, and the end of a longer earlier message would otherwise remain. The 15 characters
    // get (37 - 15) / 2 = 11 leading blanks.
    EXPECT_EQ(caller->received, kWhite + Pos(9, 21) + kGrey + std::string(37, ' ') + kGrey +
                                    Pos(9, 21) + kWhite + "           Come back soon!");
    caller->received.clear();
    tv::ClearSelection();
    // Two cells are wiped and the cursor is put back on the first. Column 63 directly follows
    // "Your Selection: ", which ends at 62, so the next key's echo lands in the field.
    EXPECT_EQ(caller->received, kWhite + Pos(19, 63) + kWhite + "  " + kWhite + Pos(19, 63));
    EXPECT_EQ(tv::ConWhereX(), 63);
    EXPECT_EQ(tv::ConWhereY(), 19);
}

}  // namespace
