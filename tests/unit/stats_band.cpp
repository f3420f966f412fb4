// The band chance allows, against play: a fair history (every hand dealt
// from a shuffled deck and held as well as it can be, then drawn) falls
// inside it for every caller and in total; a caller who wins every hand is
// flagged above it, return and hit frequency both.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>

#include "odds/analysis.h"
#include "odds/hold_values.h"
#include "stats/exact_band.h"
#include "stats/figures.h"

namespace {

using namespace tv::stats;
namespace odds = tv::odds;

constexpr odds::PayTable kShipped{0, 5, 15, 20, 25, 30, 35, 50, 70, 90};

class StatsBand : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        tables = std::make_unique<odds::OddsTables>(odds::OddsTables::Build(4));
        pays = std::make_unique<odds::SubsetPays>(tables->counts, kShipped, 4);
        exact = std::make_unique<std::vector<ExactTable>>(
            ExactTables({{5, 15, 20, 25, 30, 35, 50, 70, 90}}, 4));
    }
    static void TearDownTestSuite() {
        exact.reset();
        pays.reset();
        tables.reset();
    }

    // One hand of best play: the final class.
    static int PlayHand(std::mt19937& rng) {
        std::array<int, 52> deck;
        std::iota(deck.begin(), deck.end(), 0);
        for (int i = 0; i < 10; ++i) std::swap(deck[i], deck[i + rng() % (52 - i)]);
        std::array<int, 5> dealt{deck[0], deck[1], deck[2], deck[3], deck[4]};
        std::sort(dealt.begin(), dealt.end());
        const odds::HoldValues v = odds::ValueHolds(dealt, tables->classes, *pays, kShipped);
        const int hold = odds::BestHold(v);
        std::array<int, 5> final = dealt;
        int next = 5;
        for (int i = 0; i < 5; ++i)
            if (!(hold & (1 << i))) final[i] = deck[next++];
        std::sort(final.begin(), final.end());
        return tables->classes.OfCards(final.data());
    }

    // A caller's sessions of 30 hands each, `classOf` giving each final class.
    template <typename Fn>
    static void Sessions(Collector& c, const std::string& caller, int hands, Fn&& classOf) {
        for (int done = 0; done < hands; done += 30) {
            SessionRow r;
            r.start = "2026-03-14 12:00:00";
            r.caller = caller;
            r.pays = "5 15 20 25 30 35 50 70 90";
            r.reason = "Quit";
            r.hands = 30;
            r.coinsBet = 150;
            for (int h = 0; h < 30; ++h) {
                const int cls = classOf();
                ++r.classes[cls];
                r.coinsPaid += kShipped[cls];
            }
            c.Add(r);
        }
    }

    static std::unique_ptr<odds::OddsTables> tables;
    static std::unique_ptr<odds::SubsetPays> pays;
    static std::unique_ptr<std::vector<ExactTable>> exact;
};
std::unique_ptr<odds::OddsTables> StatsBand::tables;
std::unique_ptr<odds::SubsetPays> StatsBand::pays;
std::unique_ptr<std::vector<ExactTable>> StatsBand::exact;

TEST_F(StatsBand, ExactFiguresAreThoseOfTheAnalysis) {
    ASSERT_EQ(exact->size(), 1u);
    EXPECT_NEAR((*exact)[0].meanPayout / 5 * 100, 113.2430, 0.0001);
    EXPECT_NEAR((*exact)[0].hitFrequency * 100, 45.3420, 0.0001);
}

TEST_F(StatsBand, FairPlayFitsAndAWinnerOfEveryHandIsFlagged) {
    std::mt19937 rng(1);
    Collector c({}, GroupBy::Caller);
    for (int caller = 0; caller < 8; ++caller)
        Sessions(c, "FAIR " + std::to_string(caller), 3000, [&] { return PlayHand(rng); });
    Sessions(c, "LUCKY", 300, [] { return tv::kTwoPairs; });
    const Totals t = c.Finish();
    ASSERT_EQ(t.groups.size(), 9u);
    ASSERT_EQ(t.callers.size(), t.groups.size());  // grouped by caller: the same list
    for (const auto& [caller, f] : t.groups) {
        SCOPED_TRACE(caller);
        const Band r = ReturnBand(f, *exact);
        const Band h = HitBand(f, *exact);
        EXPECT_NEAR(r.exact, 113.2430, 0.0001);
        EXPECT_LT(r.low, r.exact);
        EXPECT_GT(r.high, r.exact);
        EXPECT_NEAR(r.real, 100.0 * f.coinsPaid / f.coinsBet, 1e-9);
        const Verdict want = caller == "LUCKY" ? Verdict::Above : Verdict::Within;
        EXPECT_EQ(r.verdict, want) << r.real << " not in " << r.low << " .. " << r.high;
        EXPECT_EQ(h.verdict, want) << h.real << " not in " << h.low << " .. " << h.high;
    }
    // The band narrows as the hands grow: the whole history is held to a
    // tighter band than any one caller, and the fair callers together fit.
    Collector fair({}, GroupBy::Day);
    std::mt19937 again(1);
    for (int caller = 0; caller < 8; ++caller)
        Sessions(fair, "FAIR", 3000, [&] { return PlayHand(again); });
    const Totals all = fair.Finish();
    const Band total = ReturnBand(all.all, *exact);
    const Band one = ReturnBand(t.groups.front().second, *exact);
    EXPECT_EQ(total.verdict, Verdict::Within) << total.real;
    EXPECT_LT(total.high - total.low, one.high - one.low);
}

TEST_F(StatsBand, NoHandsNoVerdict) {
    Figures none;
    EXPECT_EQ(ReturnBand(none, *exact).verdict, Verdict::None);
    EXPECT_EQ(HitBand(none, *exact).verdict, Verdict::None);
}

}  // namespace
