// Playing a hand: the refusals, the bet, the hold phase with its keys and
// markers, the blanking before the draw, and the coin count's upper limit.
#include <set>
#include <string>
#include <vector>

#include "game/card_picture.h"
#include "game/play.h"
#include "game/screens.h"
#include "game_test_support.h"
#include "session/text.h"
#include "support_print.h"

namespace {

using namespace gametest;
using tv::Game;

// Indexed by card position from 1, so entry 0 is a filler. Card j starts at column 16 + 7 * j and
// is five wide, which puts its middle two columns further: position 3 starts at 37 and has its
// marker at 39.
constexpr int kMarkerCols[6] = {0, 25, 32, 39, 46, 53};

// Masking the suit with 3 keeps the index inside the four letters; suit 2 gives H, so a ten of
// that suit reads 10H.
std::string Show(const tv::Card& c) {
    return c.Name + "CDHS"[c.Suit & 3];
}

// Returns copies as text, so a hand taken during a pause can be compared with Game.TheHand after
// later cards have overwritten it.
std::vector<std::string> HandNow() {
    std::vector<std::string> h;
    for (int i = 1; i <= 5; ++i) h.push_back(Show(Game.TheHand[i]));
    return h;
}

using PlayTest = GameTest;

struct Refusal {
    int16_t turns, maxTurns, coins;
    const char* message;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside the
// type it prints.
void PrintTo(const Refusal& r, std::ostream* os) {
    *os << "turn " << r.turns << " of " << r.maxTurns << ", " << r.coins << " coins";
}

class Refusals : public PlayTest, public ::testing::WithParamInterface<Refusal> {};

// The seed serves as a tripwire: dealing draws on the generator, so an unchanged 777 shows that
// the refusal came before the deal. Turns and coins must also stay as set, meaning that a refused
// turn costs nothing.
TEST_P(Refusals, OnlyTheMessageIsShown) {
    const Refusal& r = GetParam();
    Game.TurnsToday = r.turns;
    Game.MaxTurns = r.maxTurns;
    Game.Coins = r.coins;
    tv::RandSeed = 777;
    tv::TakeTurn();
    EXPECT_EQ(tv::TrimLeft(tv::TrimRight(RowText(9, 21, 57))), r.message);
    EXPECT_EQ(Game.TurnsToday, r.turns);
    EXPECT_EQ(Game.Coins, r.coins);
    EXPECT_EQ(tv::RandSeed, 777u);  // nothing dealt
    EXPECT_TRUE(delays.empty());
}

// The second row fails both conditions and must give the daily-limit message. The row with 101
// turns requires a comparison that also catches counts above the limit, not just equal to it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(Refusal{100, 100, 50, "Your turn is over for today!"},
                      // The daily limit is checked before the coins.
                      Refusal{100, 100, 5, "Your turn is over for today!"},
                      Refusal{101, 100, 50, "Your turn is over for today!"},
                      Refusal{0, 100, 5, "You need at least 6 coins to gamble!"},
                      Refusal{99, 100, 0, "You need at least 6 coins to gamble!"}));

// The delay function is used as a probe into the middle of the turn. At the first pause the bet of
// five has already gone, 6 - 5 = 1, and the turn count has risen from 4 to 5.
TEST_F(PlayTest, SixCoinsPlayAHandAndTheBetIsTakenBeforeTheDeal) {
    Game.Coins = 6;
    Game.TurnsToday = 4;
    tv::RandSeed = 1;
    std::vector<int16_t> coinsAtPause, turnsAtPause;
    std::vector<std::string> turnsBox;
    tv::SetDelayFunction([&](int ms) {
        delays.push_back(ms);
        coinsAtPause.push_back(Game.Coins);
        turnsAtPause.push_back(Game.TurnsToday);
        turnsBox.push_back(RowText(12, 10, 19));
    });
    // Space toggles the card under the cursor and 6 moves right, so five spaces with four moves
    // between them hold every position before Enter.
    Keys(" 6 6 6 6 \r");  // hold all five
    tv::TakeTurn();
    ASSERT_FALSE(coinsAtPause.empty());
    EXPECT_EQ(coinsAtPause.front(), 1);
    EXPECT_EQ(turnsAtPause.front(), 5);
    EXPECT_EQ(turnsBox.front(), "    5     ");
}

TEST_F(PlayTest, HoldingAllFiveDrawsNothingNew) {
    Game.Coins = 20;
    tv::RandSeed = 4242;
    std::vector<std::string> dealt;
    // The snapshot is overwritten at every pause, so the one left at the end comes from the last
    // pause, when all five cards have been dealt.
    tv::SetDelayFunction([&](int ms) {
        delays.push_back(ms);
        dealt = HandNow();
    });
    Keys(" 6 6 6 6 \r");
    tv::TakeTurn();
    // Five pauses of 500 ms belong to the deal; a replaced card would add a sixth.
    EXPECT_EQ(delays, (std::vector<int>(5, 500)));
    EXPECT_EQ(HandNow(), dealt);
    for (int j = 1; j <= 5; ++j) {
        EXPECT_TRUE(Game.Held[j]);
        // This is the top left cell of card j, where its name starts. A blank there would mean
        // that a held card had been wiped from the screen.
        EXPECT_NE(CharAt(16 + 7 * j, 6), ' ') << j;
    }
}

// Pauses 1 to 5 belong to the deal and 6 to 10 to the draw. The hand is therefore copied at pause
// 5, and the screen is read at pause 6, when one replacement has been drawn.
TEST_F(PlayTest, HoldingNoneBlanksAllFiveBeforeTheFirstReplacement) {
    Game.Coins = 20;
    tv::RandSeed = 99;
    int pause = 0;
    std::vector<std::string> dealt;
    std::vector<std::string> rowsAtFirstDraw;
    tv::SetDelayFunction([&](int ms) {
        delays.push_back(ms);
        ++pause;
        if (pause == 5) dealt = HandNow();
        if (pause == 6)
            for (int row = 6; row <= 8; ++row) rowsAtFirstDraw.push_back(RowText(row, 23, 55));
    });
    Keys("\r");
    tv::TakeTurn();
    EXPECT_EQ(delays, (std::vector<int>(10, 500)));
    ASSERT_EQ(rowsAtFirstDraw.size(), 3u);
    // The first new card is there; the other four places are still blank.
    for (int row = 0; row < 3; ++row) {
        EXPECT_NE(rowsAtFirstDraw[row].substr(0, 5), "     ");
        // The 33 columns read start at card 1. Skipping its five columns and the gap of two leaves
        // 26: four cards of five columns with three gaps of two.
        EXPECT_EQ(rowsAtFirstDraw[row].substr(7), std::string(26, ' ')) << row;
    }
    // No card of the deal comes back at the draw.
    std::set<std::string> all(dealt.begin(), dealt.end());
    // The insertion fails for a card already in the set, which catches both a dealt card coming
    // back and a duplicate among the new ones.
    for (const std::string& c : HandNow()) EXPECT_TRUE(all.insert(c).second) << c;
    EXPECT_EQ(all.size(), 10u);
}

struct HoldCase {
    const char* keys;
    std::set<int> held;
    int cursor;  // where the yellow marker is at the end
};

void PrintTo(const HoldCase& c, std::ostream* os) {
    *os << tv::testing::Quoted(c.keys);
}

class HoldKeys : public PlayTest, public ::testing::WithParamInterface<HoldCase> {};

// HoldCards runs here without a deal, so just the hold flags, the markers and the message line are
// checked. For the keys "4 6 \r" the cursor wraps from 1 to 5, holds it, wraps back to 1 and holds
// that, ending with 1 and 5 held and the cursor on 1.
TEST_P(HoldKeys, KeysMoveTheCursorAndToggleTheCardUnderIt) {
    const HoldCase& c = GetParam();
    Keys(c.keys);
    tv::HoldCards();
    for (int j = 1; j <= 5; ++j) {
        EXPECT_EQ(Game.Held[j], c.held.count(j) == 1) << c.keys << " position " << j;
        const int col = kMarkerCols[j];
        // The cursor's marker is yellow in both states, H when held and a block when not. Away
        // from the cursor a held card keeps a white H and an unheld one has no marker.
        if (j == c.cursor) {
            EXPECT_EQ(CharAt(col, 5), Game.Held[j] ? 'H' : 0xFE) << c.keys;
            EXPECT_EQ(AttrAt(col, 5), 0x0E) << c.keys;
        } else if (Game.Held[j]) {
            EXPECT_EQ(CharAt(col, 5), 'H') << c.keys;
            EXPECT_EQ(AttrAt(col, 5), 0x0F) << c.keys;
        } else {
            EXPECT_EQ(CharAt(col, 5), ' ') << c.keys << " position " << j;
        }
    }
    EXPECT_EQ(tv::TrimLeft(tv::TrimRight(RowText(9, 21, 57))), "SPACE to hold card, ENTER to draw");
}

INSTANTIATE_TEST_SUITE_P(Cases, HoldKeys,
                         ::testing::Values(HoldCase{"\r", {}, 1},
                                           // Key 4 at position 1 goes to position 5.
                                           HoldCase{"4 \r", {5}, 5}, HoldCase{"44 \r", {4}, 4},
                                           // Key 6 at position 5 goes to position 1.
                                           HoldCase{"66666 \r", {1}, 1},
                                           HoldCase{"4 6 \r", {1, 5}, 1},
                                           HoldCase{"5x6\x08 \r", {1, 2}, 2},
                                           // Toggled twice: not held, yellow block.
                                           HoldCase{"  \r", {}, 1}, HoldCase{" 6\r", {1}, 2},
                                           HoldCase{"6 6 6 6 6 \r", {1, 2, 3, 4, 5}, 1},
                                           HoldCase{"abc7890 \r", {1}, 1}));

// Ties two separately computed layouts together: the marker column from ShowHoldMarker and the
// card's left edge passed to DrawCard. Moving one without the other fails here.
TEST_F(PlayTest, MarkerSitsAboveTheMiddleOfItsCard) {
    tv::Card c;
    c.Name = "7";
    c.Suit = 1;
    for (int j = 1; j <= 5; ++j) {
        tv::DrawCard(c, 6, static_cast<uint8_t>(16 + 7 * j));
        tv::ShowHoldMarker(0, j);
        EXPECT_EQ(CharAt(kMarkerCols[j], 5), 0xFE);
        EXPECT_EQ(CharAt(kMarkerCols[j], 7), 0x04) << j;  // the middle symbol
    }
}

// The limit is 32767 divided by the coin value, rounded down. At 1 the sum 32760 + 90 is cut to
// 32767; at 2 the limit is 16383 coins, worth 32766 minutes.
TEST_F(PlayTest, CoinCountStopsWhereItsMinutesStillFitSixteenBits) {
    Game.CoinValue = 1;
    Game.Coins = 32760;
    tv::PayOut(90);
    EXPECT_EQ(Game.Coins, 32767);
    EXPECT_EQ(tv::TrimRight(RowText(15, 10, 19)), "  32767");
    Game.Coins = 32000;
    tv::PayOut(32000);
    EXPECT_EQ(Game.Coins, 32767);
    // At two minutes a coin the time value must not wrap to a negative one.
    Game.CoinValue = 2;
    Game.Coins = 16000;
    tv::PayOut(32000);
    EXPECT_EQ(Game.Coins, 16383);
    EXPECT_EQ(tv::TrimLeft(tv::TrimRight(RowText(6, 61, 74))), "32766 mins");
}

}  // namespace
