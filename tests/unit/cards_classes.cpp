// The classes of five-card hands: every hand of the deck against the
// published distribution, and the named hands with their quirks.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>

#include "game/cards.h"
#include "game/game_state.h"

namespace {

using tv::Game;
using tv::HandClass;

// "AC 2D 10H KS" -> the hand: a name and a suit letter (C, D, H, S) each.
void SetHand(const std::string& cards) {
    // ASSERT_* returns only from this helper, so after a bad card the calling test runs on with a
    // half-set hand; the failure is still recorded.
    std::istringstream in(cards);
    std::string c;
    int pos = 1;
    while (in >> c) {
        ASSERT_LE(pos, 5) << cards;
        // The suit is the last character and the name is all before it, so the two-character ten
        // works too: "10H" gives suit H and name "10".
        const char suit = c.back();
        Game.TheHand[pos].Name = c.substr(0, c.size() - 1);
        // The suit is stored as its index in "CDHS": C 0, D 1, H 2, S 3. An unknown letter gives
        // npos, which the cast cuts to 255, and the check below refuses it.
        Game.TheHand[pos].Suit = static_cast<uint8_t>(std::string("CDHS").find(suit));
        ASSERT_LT(Game.TheHand[pos].Suit, 4) << c;
        ++pos;
    }
    // Cards are held at 1 to 5, so five of them leave pos at 6; a shorter list stops here.
    ASSERT_EQ(pos, 6) << cards;
}

// The hand and deck live in the global Game, so each test starts from a fresh state instead of the
// cards the last one left.
class CardsTest : public ::testing::Test {
  protected:
    void SetUp() override { tv::InitGameState(); }
};

TEST_F(CardsTest, EveryHandOfTheDeckFallsIntoThePublishedDistribution) {
    tv::BuildDeck();
    const tv::Deck deck = Game.TheDeck;
    // Indexed by HandClass, one slot for each of the ten classes checked below.
    std::array<long, 10> count{};
    // Keeping a < b < c < d < e visits each set of five cards once, 2598960 in all. The cards
    // always arrive in deck order, so hands in mixed order are left to the NamedHands cases.
    for (int a = 1; a <= 48; ++a)
        for (int b = a + 1; b <= 49; ++b)
            for (int c = b + 1; c <= 50; ++c)
                for (int d = c + 1; d <= 51; ++d)
                    for (int e = d + 1; e <= 52; ++e) {
                        Game.TheHand[1] = deck[a];
                        Game.TheHand[2] = deck[b];
                        Game.TheHand[3] = deck[c];
                        Game.TheHand[4] = deck[d];
                        Game.TheHand[5] = deck[e];
                        ++count[tv::ClassifyHand()];
                    }
    EXPECT_EQ(count[tv::kRoyalFlush], 4);
    // Ten runs in four suits make 40; the 4 royal flushes are counted apart.
    EXPECT_EQ(count[tv::kStraightFlush], 36);
    EXPECT_EQ(count[tv::kFourOfAKind], 624);
    EXPECT_EQ(count[tv::kFullHouse], 3744);
    // Four suits of 1287 hands are 5148, less the 40 straight and royal flushes.
    EXPECT_EQ(count[tv::kFlush], 5108);
    // Ten runs of 1024 suit choices are 10240, less the same 40.
    EXPECT_EQ(count[tv::kStraight], 10200);
    EXPECT_EQ(count[tv::kThreeOfAKind], 54912);
    EXPECT_EQ(count[tv::kTwoPairs], 123552);
    // Only pairs of jacks, queens, kings and aces pay; low pairs are Nothing.
    EXPECT_EQ(count[tv::kJacksOrBetter], 337920);
    // 1302540 hands without any combination plus 760320 with a pair of tens or lower.
    EXPECT_EQ(count[tv::kNothing], 2062860);
}

struct NamedHand {
    const char* cards;
    HandClass expected;
};

// GoogleTest finds this by argument lookup and names a failing case by its cards instead of its
// raw bytes.
void PrintTo(const NamedHand& h, std::ostream* os) {
    *os << h.cards;
}

class NamedHands : public CardsTest, public ::testing::WithParamInterface<NamedHand> {};

TEST_P(NamedHands, ClassIsTheFirstTestThatHolds) {
    SetHand(GetParam().cards);
    EXPECT_EQ(tv::ClassifyHand(), GetParam().expected) << GetParam().cards;
}

// Many hands are given out of order, since a class may not depend on where the cards lie. "2C 5C
// 9C JC JC" cannot come from one deck; it holds both a flush and a pair of jacks, and shows that
// the flush wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedHands,
    ::testing::Values(
        NamedHand{"AC 2D 3H 4S 5C", tv::kStraight}, NamedHand{"10D JC QH KS AD", tv::kStraight},
        NamedHand{"5C AD 3H 2S 4C", tv::kStraight}, NamedHand{"KC 9D JH 10S QC", tv::kStraight},
        NamedHand{"10H JH QH KH AH", tv::kRoyalFlush},
        NamedHand{"AS KS 10S QS JS", tv::kRoyalFlush},
        NamedHand{"9S 10S JS QS KS", tv::kStraightFlush},
        NamedHand{"AS 2S 3S 4S 5S", tv::kStraightFlush},
        // The ace counts low or high, never in the middle of a run.
        NamedHand{"QC KD AH 2S 3C", tv::kNothing}, NamedHand{"JC QD KH AS 2C", tv::kNothing},
        NamedHand{"KC AD 2H 3S 4C", tv::kNothing}, NamedHand{"QH KH AH 2H 3H", tv::kFlush},
        // Pairs: only jacks or better pay.
        NamedHand{"10C 10D 3H 7S 9C", tv::kNothing}, NamedHand{"2C 5D 2H 8S KC", tv::kNothing},
        NamedHand{"JC JD 3H 7S 9C", tv::kJacksOrBetter},
        NamedHand{"3H 7S AC 9C AD", tv::kJacksOrBetter},
        NamedHand{"QS 2D 5H 7C QH", tv::kJacksOrBetter},
        NamedHand{"KS 2D 5H KC 8H", tv::kJacksOrBetter}, NamedHand{"2C 2D 3H 3S 9C", tv::kTwoPairs},
        NamedHand{"9C 2C 3H 2D 3S", tv::kTwoPairs}, NamedHand{"JC JD QH QS 9C", tv::kTwoPairs},
        NamedHand{"AC 4D AH 9S 4C", tv::kTwoPairs}, NamedHand{"5C 5D 5H KS KC", tv::kFullHouse},
        NamedHand{"KC KD 5H 5S 5C", tv::kFullHouse}, NamedHand{"5C KD 5H KS 5D", tv::kFullHouse},
        NamedHand{"5C 5D 5H KS QC", tv::kThreeOfAKind},
        NamedHand{"2C 9D KH 9S 9C", tv::kThreeOfAKind},
        NamedHand{"7C 7D 7H 7S AC", tv::kFourOfAKind},
        NamedHand{"AC KD KH KS KC", tv::kFourOfAKind}, NamedHand{"2H 5H 9H JH KH", tv::kFlush},
        NamedHand{"2C 5C 9C JC JC", tv::kFlush}, NamedHand{"2C 5D 9H JS KC", tv::kNothing}));

struct ValueCase {
    const char* name;
    int16_t value;
};

TEST_F(CardsTest, CardValueReadsTheNameAndGivesZeroForMarks) {
    const ValueCase cases[] = {{"A", 1},  {"2", 2},  {"9", 9}, {"10", 10}, {"J", 11},
                               {"Q", 12}, {"K", 13}, {" ", 0}, {"U", 0}};
    for (const ValueCase& c : cases) {
        Game.TheHand[3].Name = c.name;
        EXPECT_EQ(tv::CardValue(3), c.value) << c.name;
    }
}

TEST_F(CardsTest, ClearedHandIsSpacesOfHeartsAndWorthNothing) {
    tv::ClearHand();
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(Game.TheHand[i].Name, " ");
        // Hearts, by the same numbering SetHand uses.
        EXPECT_EQ(Game.TheHand[i].Suit, 2);
        EXPECT_EQ(tv::CardValue(i), 0);
    }
}

TEST_F(CardsTest, HelpersLookAtAllFiveCards) {
    // The three fours lie at 2, 3 and 5, so a helper that compared only neighbours would miss one.
    SetHand("QC 4D 4H 9S 4C");
    EXPECT_FALSE(tv::HasName("QC"));  // exact names only
    EXPECT_TRUE(tv::HasName("Q"));
    EXPECT_FALSE(tv::HasName("10"));
    EXPECT_TRUE(tv::HasValue(9));
    EXPECT_FALSE(tv::HasValue(1));
    EXPECT_EQ(tv::CountValue(4), 3);
    EXPECT_EQ(tv::CountValue(12), 1);
    EXPECT_EQ(tv::CountValue(13), 0);
    // Three of a kind does not count as a pair; the full house in the next test has one because of
    // its two kings.
    EXPECT_FALSE(tv::HasPair());
    EXPECT_TRUE(tv::IsThreeOfAKind());
    EXPECT_FALSE(tv::IsFullHouse());
}

// The overlaps that the order of the tests settles.
TEST_F(CardsTest, HigherClassesAlsoHoldTheLowerTests) {
    SetHand("10H JH QH KH AH");
    // This hand passes three lower tests as well, so it is classed as a royal flush only if that
    // is asked first.
    EXPECT_TRUE(tv::IsStraightFlush());
    EXPECT_TRUE(tv::IsFlush());
    EXPECT_TRUE(tv::IsStraight());
    SetHand("5C 5D 5H KS KC");
    EXPECT_TRUE(tv::IsThreeOfAKind());
    EXPECT_TRUE(tv::HasPair());
    SetHand("JC JD QH QS 9C");
    // Two pairs with jacks or queens also pass this test, so two pairs must be asked before it.
    EXPECT_TRUE(tv::IsJacksOrBetter());
}

}  // namespace
