// The random generator, the deck and the deal: the generator's exact
// sequence, the seed from the clock, the deck order, and the deal with its
// retries from one deck.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/cards.h"
#include "game/game_state.h"
#include "platform/clock.h"
#include "support_clock.h"

namespace {

using tv::Game;

constexpr uint32_t kMultiplier = 134775813u;

// The state that the next draw turns into `next`.
uint32_t StateBefore(uint32_t next) {
    // The multiplier is odd, so it has an inverse modulo 2^32 (Newton's step
    // doubles the correct low bits each time).
    uint32_t inv = kMultiplier;
    for (int i = 0; i < 5; ++i) inv *= 2u - kMultiplier * inv;
    return (next - 1u) * inv;
}

// A reference deal: the draws the generator makes from `seed`, skipping
// those outside 1..52 and those on dealt cards; returns the deck numbers.
std::vector<int> ReferenceDeal(uint32_t seed, int count) {
    std::vector<int> out;
    std::set<int> dealt;
    uint32_t s = seed;
    while (static_cast<int>(out.size()) < count) {
        s = s * kMultiplier + 1u;
        const int r = static_cast<int>((s >> 16) % 255u);
        if (r < 1 || r > 52 || dealt.count(r)) continue;
        dealt.insert(r);
        out.push_back(r);
    }
    return out;
}

std::string Show(const tv::Card& c) {
    return c.Name + "CDHS"[c.Suit & 3];
}

class GeneratorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tv::InitGameState();
        tv::RandSeed = 0;
    }
    void TearDown() override { tv::SetClockSource({}); }
};

TEST_F(GeneratorTest, EachDrawAdvancesTheStateAndTakesItsHighWord) {
    tv::RandSeed = 1;
    EXPECT_EQ(tv::Random(255), 16);  // 134775814 div 65536 = 2056; 2056 mod 255
    EXPECT_EQ(tv::RandSeed, 134775814u);
    tv::RandSeed = 0xFFFFFFFFu;
    tv::Random(7);
    EXPECT_EQ(tv::RandSeed, 0xFFFFFFFFu * kMultiplier + 1u);  // modulo 2^32
    // A range of 0 gives 0 but still uses up a draw.
    tv::RandSeed = 0;
    EXPECT_EQ(tv::Random(0), 0);
    EXPECT_EQ(tv::RandSeed, 1u);
    // The result always lies below the range.
    for (int i = 0; i < 1000; ++i) EXPECT_LT(tv::Random(3), 3);
}

TEST_F(GeneratorTest, SeedTakesTimeOfDayAsLowWordAndSecondsAsHighWord) {
    tv::SetClockSource([] { return tv::testing::ClockTime(2000, 1, 1, 12, 34, 56, 78); });
    tv::SeedFromClock();
    EXPECT_EQ(tv::RandSeed, ((56u * 256 + 78) << 16) | (12u * 256 + 34));
}

TEST_F(GeneratorTest, DeckHoldsTheNamesInTurnEachInTheFourSuits) {
    tv::BuildDeck();
    const std::pair<int, std::string> cases[] = {{1, "AC"},  {2, "AD"},  {3, "AH"},   {4, "AS"},
                                                 {5, "2C"},  {17, "5C"}, {37, "10C"}, {40, "10S"},
                                                 {41, "JC"}, {48, "QS"}, {52, "KS"}};
    for (const auto& [k, card] : cases) EXPECT_EQ(Show(Game.TheDeck[k]), card) << k;
}

TEST_F(GeneratorTest, StateThatGivesSeventeenDealsTheFiveOfClubs) {
    tv::BuildDeck();
    tv::RandSeed = StateBefore(17u << 16);
    const tv::Card c = tv::DealCard();
    EXPECT_EQ(c.Name, "5");
    EXPECT_EQ(c.Suit, 0);
    EXPECT_EQ(Game.TheDeck[17].Name, "U");
    EXPECT_EQ(Game.TheDeck[17].Suit, 0);
}

TEST_F(GeneratorTest, DrawOnADealtCardOrOutsideTheDeckIsRepeated) {
    // Seventeen is dealt already; the next draw that names an undealt card
    // decides, whatever lay outside 1..52 or on dealt cards before it.
    tv::BuildDeck();
    const tv::Deck fresh = Game.TheDeck;
    Game.TheDeck[17].Name = "U";
    const uint32_t seed = StateBefore(17u << 16);
    const std::vector<int> ref = ReferenceDeal(seed, 2);
    ASSERT_EQ(ref[0], 17);
    tv::RandSeed = seed;
    EXPECT_EQ(Show(tv::DealCard()), Show(fresh[ref[1]]));
    EXPECT_EQ(Game.TheDeck[ref[1]].Name, "U");
}

TEST_F(GeneratorTest, FixedClockSeedDealsAKnownHandAndDrawsFromTheSameDeck) {
    tv::SetClockSource([] { return tv::testing::ClockTime(2026, 1, 1, 12, 34, 56, 78); });
    tv::SeedFromClock();
    tv::BuildDeck();
    tv::ClearHand();
    std::vector<std::string> deal, draw;
    for (int i = 1; i <= 5; ++i) {
        Game.TheHand[i] = tv::DealCard();
        deal.push_back(Show(Game.TheHand[i]));
    }
    for (int i = 1; i <= 5; ++i) draw.push_back(Show(tv::DealCard()));
    EXPECT_EQ(deal, (std::vector<std::string>{"2H", "4C", "4D", "KS", "7S"}));
    EXPECT_EQ(draw, (std::vector<std::string>{"8H", "6D", "AS", "JS", "7C"}));
}

TEST_F(GeneratorTest, TenCardsOfOneDeckNeverRepeatAndFollowTheDraws) {
    for (uint32_t seed = 0; seed < 2000; ++seed) {
        tv::RandSeed = seed * 2654435761u;
        const std::vector<int> ref = ReferenceDeal(tv::RandSeed, 10);
        tv::BuildDeck();
        const tv::Deck fresh = Game.TheDeck;
        std::set<std::string> seen;
        for (int i = 0; i < 10; ++i) {
            const tv::Card c = tv::DealCard();
            ASSERT_NE(c.Name, "U");
            ASSERT_EQ(Show(c), Show(fresh[ref[i]])) << "seed " << seed << " card " << i;
            ASSERT_TRUE(seen.insert(Show(c)).second) << "repeated " << Show(c);
        }
        int marked = 0;
        for (int k = 1; k <= 52; ++k) marked += Game.TheDeck[k].Name == "U";
        ASSERT_EQ(marked, 10);
    }
}

TEST_F(GeneratorTest, AnyOfTheFiftyTwoCardsCanComeFirst) {
    std::set<std::string> first;
    tv::RandSeed = 12345;
    for (int i = 0; i < 5000 && first.size() < 52; ++i) {
        tv::BuildDeck();
        first.insert(Show(tv::DealCard()));
    }
    EXPECT_EQ(first.size(), 52u);
    EXPECT_TRUE(first.count("AC"));  // deck 1
    EXPECT_TRUE(first.count("KS"));  // deck 52
}

}  // namespace
