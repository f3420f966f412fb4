// The building blocks of the odds analysis against direct counting: the
// class table against the door's classifier on every hand, the subset
// counts and hold values against dealing out the hands, and the suit
// groups against the deals they stand for.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "game/game_state.h"
#include "odds/card_sets.h"
#include "odds/class_table.h"
#include "odds/deal_classes.h"
#include "odds/hold_values.h"
#include "odds/subset_counts.h"

namespace {

using namespace tv::odds;

// Holds the two tables the tests share. They are built once for the suite, since each covers
// millions of hands, and the tests only read them. The subset counts are derived from the class
// table, so the class table must be built first; teardown releases them in the reverse order.
class OddsTablesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        classes = std::make_unique<ClassTable>(ClassTable::FromDoor());
        counts = std::make_unique<SubsetCounts>(SubsetCounts::Build(*classes, 4));
    }
    static void TearDownTestSuite() {
        counts.reset();
        classes.reset();
    }
    static std::unique_ptr<ClassTable> classes;
    static std::unique_ptr<SubsetCounts> counts;
};
std::unique_ptr<ClassTable> OddsTablesTest::classes;
std::unique_ptr<SubsetCounts> OddsTablesTest::counts;

// Walks the k-card sets in colex order, where sets are ranked by their highest card first. For k =
// 2 that is {0,1}, {0,2}, {1,2}, {0,3}, numbered 0 to 3. ColexIndex must give the running number,
// ColexCards must turn it back into the same ascending cards, and NextColex must step by exactly
// one.
TEST(OddsCardSets, ColexIndicesNumberEverySetWithoutGaps) {
    for (int k = 1; k <= 5; ++k) {
        int cards[5];
        std::iota(cards, cards + k, 0);
        int64_t expected = 0;
        do {
            ASSERT_EQ(ColexIndex(cards, k), expected) << k;
            int back[5];
            ColexCards(static_cast<uint32_t>(expected), k, back);
            ASSERT_TRUE(std::equal(cards, cards + k, back)) << k << " " << expected;
            ++expected;
        } while (NextColex(cards, k));
        // The counter has gone up once per set, so it now equals the number of sets; a walk that
        // ended early would show here.
        EXPECT_EQ(expected, SetsOfSize(k));
    }
}

TEST_F(OddsTablesTest, ClassTableAgreesWithTheDoorOnEveryHand) {
    tv::InitGameState();
    tv::BuildDeck();
    // A copy of the deck as built, unshuffled. The comparison depends on this order, because card
    // number c is looked up at place c + 1.
    const tv::Deck deck = tv::Game.TheDeck;
    int cards[5] = {0, 1, 2, 3, 4};
    int64_t hands = 0;
    do {
        // The door's arrays count from 1, hence both offsets: card 0 in the first place puts
        // deck[1] into TheHand[1].
        for (int i = 0; i < 5; ++i) tv::Game.TheHand[i + 1] = deck[cards[i] + 1];
        // ClassifyHand takes no arguments and reads the global hand, so all five cards must be in
        // place before the call.
        ASSERT_EQ(classes->OfCards(cards), tv::ClassifyHand())
            << cards[0] << " " << cards[1] << " " << cards[2] << " " << cards[3] << " " << cards[4];
        ++hands;
    } while (NextColex(cards, 5));
    // Agreement means little if the walk stopped early, so the number of hands is checked as well.
    EXPECT_EQ(hands, kAllDeals);
}

// The hands that contain a set, dealt out one by one.
ClassCounts CountByDealing(const ClassTable& classes, const std::vector<int>& set) {
    ClassCounts c{};
    int cards[5] = {0, 1, 2, 3, 4};
    do {
        // For the empty set all_of is true at once, so each hand is counted. A set of four cards
        // is found in only 48 hands, one for each card that can complete it.
        if (std::all_of(set.begin(), set.end(),
                        [&](int s) { return std::find(cards, cards + 5, s) != cards + 5; }))
            ++c[classes.OfCards(cards)];
    } while (NextColex(cards, 5));
    return c;
}

TEST_F(OddsTablesTest, SubsetCountsMatchTheHandsDealtOut) {
    // Four of a suit (flush draws), pairs and trips, mixed sets, the empty set.
    const std::vector<std::vector<int>> sets = {
        {},
        {CardOf(0, 3)},
        {CardOf(9, 2), CardOf(12, 2)},
        {CardOf(4, 1), CardOf(4, 2), CardOf(4, 3)},
        {CardOf(0, 2), CardOf(10, 2), CardOf(11, 2), CardOf(12, 2)},
        {CardOf(5, 0), CardOf(5, 1), CardOf(7, 2), CardOf(7, 3)},
        {CardOf(1, 0), CardOf(2, 1), CardOf(3, 2), CardOf(4, 3)},
    };
    for (const std::vector<int>& set : sets) {
        // ColexIndex expects ascending cards, while the sets above are written for reading, so a
        // sorted copy is used.
        std::vector<int> sorted = set;
        std::sort(sorted.begin(), sorted.end());
        const int k = static_cast<int>(sorted.size());
        EXPECT_EQ(counts->At(k, ColexIndex(sorted.data(), k)), CountByDealing(*classes, sorted))
            << "set of " << k;
    }
}

TEST_F(OddsTablesTest, HoldValuesMatchEveryDrawDealtOut) {
    const PayTable pays{0, 5, 10, 15, 20, 30, 45, 125, 250, 4000};
    const SubsetPays subsetPays(*counts, pays, 2);
    // A low pair with a flush draw; a gapped straight draw with a high card.
    const std::array<std::array<int, 5>, 2> deals = {{
        {CardOf(1, 2), CardOf(1, 3), CardOf(5, 3), CardOf(7, 3), CardOf(12, 3)},
        {CardOf(0, 0), CardOf(2, 1), CardOf(3, 2), CardOf(4, 0), CardOf(9, 3)},
    }};
    for (const auto& dealt : deals) {
        // Bit i of a hold means the i-th card in ascending order, not as listed above; the loop
        // below must pick from this same array.
        std::array<int, 5> ascending = dealt;
        std::sort(ascending.begin(), ascending.end());
        const HoldValues v = ValueHolds(ascending, *classes, subsetPays, pays);
        std::vector<int> rest;
        for (int c = 0; c < kDeckCards; ++c)
            if (std::find(ascending.begin(), ascending.end(), c) == ascending.end())
                rest.push_back(c);
        // From hold 0, which draws five new cards in C(47,5) = 1533939 ways, to hold 31, which
        // keeps all five and leaves a single outcome.
        for (int hold = 0; hold < kHolds; ++hold) {
            const int drawn = kHandCards - HoldValues::Kept(hold);
            FinalCounts byClass{};
            int64_t coins = 0;
            // Every draw: `drawn` of the 47 cards left.
            std::vector<int> pick(static_cast<std::size_t>(drawn));
            // The picks are places in rest, not card numbers, and start at the lowest combination:
            // 0, 1, 2 and so on.
            std::iota(pick.begin(), pick.end(), 0);
            // The end is tested after a hand is counted, so holding all five cards, with nothing
            // to pick, still counts its one hand.
            for (;;) {
                std::array<int, 5> hand{};
                int n = 0;
                for (int i = 0; i < 5; ++i)
                    if (hold & (1 << i)) hand[n++] = ascending[i];
                for (int p : pick) hand[n++] = rest[static_cast<std::size_t>(p)];
                // Kept cards were put in first and drawn ones after them, so the order must be
                // restored before the lookup.
                std::sort(hand.begin(), hand.end());
                const tv::HandClass cls = classes->OfCards(hand.data());
                ++byClass[cls];
                coins += pays[cls];
                // Next combination of `drawn` from 47.
                int i = drawn - 1;
                while (i >= 0 && pick[static_cast<std::size_t>(i)] == 47 - drawn + i) --i;
                // Place i can go no higher than 47 - drawn + i. When all places are at their
                // limit, as {45,46} is for two cards, the last draw has been counted.
                if (i < 0) break;
                // Raises the rightmost place that still has room and restarts those after it just
                // above. With two cards, {0,46} becomes {1,2}.
                ++pick[static_cast<std::size_t>(i)];
                for (int j = i + 1; j < drawn; ++j)
                    pick[static_cast<std::size_t>(j)] = pick[static_cast<std::size_t>(j - 1)] + 1;
            }
            // These are whole coins summed over all draws, not averages, so the comparison can be
            // exact.
            EXPECT_EQ(v.totalCoins[hold], coins) << "hold " << hold;
            EXPECT_EQ(CountFinalHands(v, hold, *counts), byClass) << "hold " << hold;
        }
    }
}

// Renaming the suits of a deal in all 24 ways gives its group: each group
// is as large as its count says, and the groups share no deal and miss none.
TEST(OddsDealClasses, GroupsCoverEveryDealOnce) {
    const std::vector<DealClass> groups = DealClasses();
    EXPECT_EQ(groups.size(), 134459u);
    // One mark per deal, indexed by its colex number.
    std::vector<uint8_t> seen(static_cast<std::size_t>(kAllDeals), 0);
    std::array<int, 4> perm{};
    std::vector<std::array<int, 4>> perms;
    std::iota(perm.begin(), perm.end(), 0);
    // next_permutation gives all 24 orders only from the sorted one, and the do loop keeps that
    // first order too.
    do perms.push_back(perm);
    while (std::next_permutation(perm.begin(), perm.end()));
    int64_t total = 0;
    for (const DealClass& g : groups) {
        std::vector<uint32_t> members;
        for (const auto& p : perms) {
            int cards[5];
            for (int i = 0; i < 5; ++i)
                cards[i] = CardOf(RankOf(g.cards[i]), p[SuitOf(g.cards[i])]);
            // New suits can change the order of the card numbers, and ColexIndex needs them
            // ascending.
            std::sort(cards, cards + 5);
            members.push_back(ColexIndex(cards, 5));
        }
        // Different renamings can give the same deal, so repeats are dropped before counting. A
        // royal flush has 24 renamings but only 4 distinct deals. Sorting comes first because
        // std::unique removes only neighbours that are equal.
        std::sort(members.begin(), members.end());
        members.erase(std::unique(members.begin(), members.end()), members.end());
        ASSERT_EQ(members.size(), g.deals);
        for (uint32_t m : members) {
            // A mark already set means that two groups claim the same deal.
            ASSERT_EQ(seen[m], 0) << m;
            seen[m] = 1;
        }
        total += g.deals;
    }
    // As no deal was marked twice, a total equal to the number of all deals proves that none is
    // left out.
    EXPECT_EQ(total, kAllDeals);
}

}  // namespace
