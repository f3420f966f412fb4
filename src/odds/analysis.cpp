// The analysis: one deal of every suit group, its best hold, weighted by
// the number of deals in the group. All sums are exact integers, in units
// of 1 / kDrawScale; so the result does not depend on the thread count.
#include "odds/analysis.h"

#include <mutex>
#include <vector>

#include "odds/hold_values.h"
#include "odds/parallel.h"

namespace tv::odds {
namespace {

struct Sums {
    __int128 best = 0;       // the best hold's value, over all deals
    __int128 neverHold = 0;  // the value of holding nothing
    std::array<__int128, kClasses> finals{};
    std::array<int64_t, kClasses> dealt{};

    void Add(const Sums& o) {
        best += o.best;
        neverHold += o.neverHold;
        for (int c = 0; c < kClasses; ++c) {
            finals[c] += o.finals[c];
            dealt[c] += o.dealt[c];
        }
    }
};

}  // namespace

OddsTables OddsTables::Build(int threads) {
    ClassTable classes = ClassTable::FromDoor();
    SubsetCounts counts = SubsetCounts::Build(classes, threads);
    return OddsTables{std::move(classes), std::move(counts), DealClasses()};
}

OddsResult Analyse(const OddsTables& tables, const PayTable& pays, int threads) {
    const SubsetPays subsetPays(tables.counts, pays, threads);
    const std::vector<DealClass>& groups = tables.groups;

    Sums total;
    std::mutex totalLock;
    ParallelChunks(
        static_cast<int64_t>(groups.size()), threads, 2048, [&](int64_t begin, int64_t end) {
            Sums s;
            for (int64_t g = begin; g < end; ++g) {
                const DealClass& group = groups[static_cast<std::size_t>(g)];
                std::array<int, kHandCards> cards{};
                for (int i = 0; i < kHandCards; ++i) cards[i] = group.cards[i];
                const HoldValues deal = ValueHolds(cards, tables.classes, subsetPays, pays);
                const int hold = BestHold(deal);
                const int64_t weight = group.deals;
                s.best += static_cast<__int128>(deal.ScaledValue(hold)) * weight;
                s.neverHold += static_cast<__int128>(deal.ScaledValue(0)) * weight;
                s.dealt[deal.dealt] += weight;
                const FinalCounts finals = CountFinalHands(deal, hold, tables.counts);
                const int64_t scale = DrawWeight(kHandCards - HoldValues::Kept(hold)) * weight;
                for (int c = 0; c < kClasses; ++c)
                    s.finals[c] += static_cast<__int128>(finals[c]) * scale;
            }
            // Exact sums: the order in which the parts arrive does not matter.
            const std::lock_guard<std::mutex> lock(totalLock);
            total.Add(s);
        });

    OddsResult r;
    r.pays = pays;
    const long double units = static_cast<long double>(kDrawScale) * kAllDeals;
    r.bestPayout = static_cast<long double>(total.best) / units;
    r.neverHoldPayout = static_cast<long double>(total.neverHold) / units;
    for (int c = 0; c < kClasses; ++c)
        r.finalProbability[c] = static_cast<long double>(total.finals[c]) / units;
    r.dealtCount = total.dealt;
    r.dealGroups = static_cast<int64_t>(groups.size());
    return r;
}

}  // namespace tv::odds
