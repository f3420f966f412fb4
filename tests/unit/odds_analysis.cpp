// The exact analysis against the published figures of "9/6 Jacks or
// Better" (5, 10, 15, 20, 30, 45, 125, 250, 4000 coins for a 5-coin bet),
// the known distribution of the deal, and figures that follow from the
// rules alone. The tables and the 9/6 analysis are worked out once for
// the whole test program.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "odds/analysis.h"
#include "odds/hold_ranking.h"

namespace {

using namespace tv::odds;
using tv::HandClass;

// Pays by class number: nothing, jacks or better, ..., royal flush.
constexpr PayTable kNineSix{0, 5, 10, 15, 20, 30, 45, 125, 250, 4000};
constexpr PayTable kShipped{0, 5, 15, 20, 25, 30, 35, 50, 70, 90};

class OddsAnalysisTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        tables = std::make_unique<OddsTables>(OddsTables::Build(4));
        nineSix = std::make_unique<OddsResult>(Analyse(*tables, kNineSix, 4));
    }
    static void TearDownTestSuite() {
        nineSix.reset();
        tables.reset();
    }
    static std::unique_ptr<OddsTables> tables;
    static std::unique_ptr<OddsResult> nineSix;
};
std::unique_ptr<OddsTables> OddsAnalysisTest::tables;
std::unique_ptr<OddsResult> OddsAnalysisTest::nineSix;

TEST_F(OddsAnalysisTest, NineSixTableReturnsThePublishedPercentageToFourDecimals) {
    EXPECT_EQ(std::round(nineSix->ReturnPercent() * 10000) / 10000, 99.5439L)
        << static_cast<double>(nineSix->ReturnPercent());
    EXPECT_EQ(nineSix->dealGroups, 134459);
}

TEST_F(OddsAnalysisTest, NineSixFinalClassesHaveThePublishedProbabilities) {
    struct Published {
        HandClass cls;
        double p;
    };
    const Published published[] = {
        {tv::kRoyalFlush, 0.000025},    {tv::kStraightFlush, 0.000109},
        {tv::kFourOfAKind, 0.002363},   {tv::kFullHouse, 0.011512},
        {tv::kFlush, 0.011015},         {tv::kStraight, 0.011229},
        {tv::kThreeOfAKind, 0.074449},  {tv::kTwoPairs, 0.129279},
        {tv::kJacksOrBetter, 0.214585}, {tv::kNothing, 0.545435},
    };
    long double sum = 0;
    for (const Published& row : published) {
        EXPECT_NEAR(static_cast<double>(nineSix->finalProbability[row.cls]), row.p, 0.00001)
            << ClassName(row.cls);
        sum += nineSix->finalProbability[row.cls];
    }
    EXPECT_NEAR(static_cast<double>(sum), 1.0, 1e-12);
    EXPECT_NEAR(static_cast<double>(nineSix->HitFrequency()), 1 - 0.545435, 0.00001);
}

TEST_F(OddsAnalysisTest, DealsFallIntoTheKnownCounts) {
    const int64_t expected[kClasses] = {
        2598960 - 4 - 36 - 624 - 3744 - 5108 - 10200 - 54912 - 123552 - 337920,
        337920,
        123552,
        54912,
        10200,
        5108,
        3744,
        624,
        36,
        4};
    for (int cls = 0; cls < kClasses; ++cls)
        EXPECT_EQ(nineSix->dealtCount[cls], expected[cls]) << ClassName(cls);
}

// Never holding, the five new cards are a random hand from the 47 left;
// every hand is left by equally many deals, so the payout is the average
// over all hands.
TEST_F(OddsAnalysisTest, NeverHoldingPaysTheAverageOfAllHands) {
    for (const PayTable& pays : {kNineSix, kShipped}) {
        const OddsResult r = Analyse(*tables, pays, 2);
        long double average = 0;
        for (int cls = 0; cls < kClasses; ++cls) average += r.dealtCount[cls] * pays[cls];
        average /= kAllDeals;
        EXPECT_NEAR(static_cast<double>(r.neverHoldPayout), static_cast<double>(average), 1e-12);
        EXPECT_GT(r.bestPayout, r.neverHoldPayout);
    }
}

TEST_F(OddsAnalysisTest, FiguresDoNotDependOnTheThreadCount) {
    for (int threads : {1, 3, 16}) {
        const OddsResult r = Analyse(*tables, kNineSix, threads);
        EXPECT_EQ(r.bestPayout, nineSix->bestPayout) << threads;
        EXPECT_EQ(r.neverHoldPayout, nineSix->neverHoldPayout) << threads;
        EXPECT_EQ(r.finalProbability, nineSix->finalProbability) << threads;
        EXPECT_EQ(r.dealtCount, nineSix->dealtCount) << threads;
    }
}

TEST_F(OddsAnalysisTest, ReturnIsWhatTheFinalClassesPay) {
    long double payout = 0;
    for (int cls = 0; cls < kClasses; ++cls)
        payout += nineSix->finalProbability[cls] * kNineSix[cls];
    EXPECT_NEAR(static_cast<double>(payout), static_cast<double>(nineSix->bestPayout), 1e-12);
    EXPECT_NEAR(static_cast<double>(nineSix->NetCoinsPerHand()),
                static_cast<double>(nineSix->bestPayout) - 5, 1e-15);
}

TEST_F(OddsAnalysisTest, HoldsOfARoyalDrawAreRankedWithExactValues) {
    // Four to the royal: the ten of hearts (4000), eight more hearts (30),
    // three other tens (20), and twelve cards pairing A K Q J (5): 4360 in 47.
    const WrittenHand hand{CardOf(0, 2), CardOf(12, 2), CardOf(11, 2), CardOf(10, 2), CardOf(8, 0)};
    const HoldRanking h = RankHolds(hand, *tables, kNineSix);
    ASSERT_EQ(h.holds.size(), 32u);
    EXPECT_EQ(h.dealt, tv::kNothing);
    EXPECT_EQ(h.holds[0].positions, 0b01111);
    EXPECT_NEAR(static_cast<double>(h.holds[0].expectedCoins), 4360.0 / 47, 1e-12);
    EXPECT_NEAR(static_cast<double>(h.holds[0].winChance), 24.0 / 47, 1e-12);
    EXPECT_EQ(h.holds[0].finals[tv::kRoyalFlush], 1);
    EXPECT_EQ(h.holds[0].finals[tv::kFlush], 8);
    EXPECT_EQ(h.holds[0].finals[tv::kStraight], 3);
    EXPECT_EQ(h.holds[0].finals[tv::kJacksOrBetter], 12);
    int seen = 0;
    for (std::size_t i = 0; i < h.holds.size(); ++i) {
        seen |= 1 << h.holds[i].positions;
        if (i > 0) {
            EXPECT_GE(h.holds[i - 1].expectedCoins, h.holds[i].expectedCoins) << i;
        }
        int64_t total = 0;
        for (int64_t n : h.holds[i].finals) total += n;
        EXPECT_EQ(total, h.holds[i].draws) << i;
    }
    EXPECT_EQ(static_cast<unsigned>(seen), 0xFFFFFFFFu);
}

TEST_F(OddsAnalysisTest, HoldsFollowTheCardsAsWritten) {
    // A dealt royal, the nine first: keeping the royal's four cards is
    // positions 2 to 5, and the whole royal stays first.
    const WrittenHand royal{CardOf(9, 3), CardOf(0, 3), CardOf(12, 3), CardOf(11, 3),
                            CardOf(10, 3)};
    const HoldRanking r = RankHolds(royal, *tables, kNineSix);
    EXPECT_EQ(r.dealt, tv::kRoyalFlush);
    EXPECT_EQ(r.holds[0].positions, 0b11111);
    EXPECT_EQ(r.holds[0].expectedCoins, 4000);
    EXPECT_EQ(r.holds[0].draws, 1);
    const WrittenHand draw{CardOf(8, 0), CardOf(0, 2), CardOf(12, 2), CardOf(11, 2), CardOf(10, 2)};
    EXPECT_EQ(RankHolds(draw, *tables, kNineSix).holds[0].positions, 0b11110);
}

}  // namespace

namespace {

// The published variance of 9/6 Jacks or Better is 19.51 for a bet of one
// unit; the door's bet of 5 coins scales the coins by 5, the variance by 25.
TEST_F(OddsAnalysisTest, NineSixVarianceIsThePublishedOne) {
    EXPECT_NEAR(static_cast<double>(nineSix->PayoutVariance() / 25), 19.51, 0.01)
        << static_cast<double>(nineSix->PayoutVariance());
}

}  // namespace
