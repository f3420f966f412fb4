// Ranking the holds of one deal: the deal is valued in ascending card
// order and each hold is translated back to the positions as written.
#include "odds/hold_ranking.h"

#include <algorithm>
#include <numeric>

namespace tv::odds {

HoldRanking RankHolds(const WrittenHand& hand, const OddsTables& tables, const PayTable& pays) {
    // order[i]: the position of the i-th smallest card.
    std::array<int, kHandCards> order{};
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return hand[a] < hand[b]; });
    std::array<int, kHandCards> ascending{};
    for (int i = 0; i < kHandCards; ++i) ascending[i] = hand[order[i]];

    const SubsetPays subsetPays(tables.counts, pays, 1);
    const HoldValues deal = ValueHolds(ascending, tables.classes, subsetPays, pays);

    HoldRanking out;
    out.dealt = deal.dealt;
    std::vector<std::pair<int64_t, int>> byValue;  // (scaled value, hold over ascending)
    for (int hold = 0; hold < kHolds; ++hold) {
        RankedHold r{};
        for (int i = 0; i < kHandCards; ++i)
            if (hold & (1 << i)) r.positions |= 1 << order[i];
        r.draws = DrawCount(kHandCards - HoldValues::Kept(hold));
        r.expectedCoins = static_cast<long double>(deal.totalCoins[hold]) / r.draws;
        r.finals = CountFinalHands(deal, hold, tables.counts);
        r.winChance = 1 - static_cast<long double>(r.finals[kNothing]) / r.draws;
        out.holds.push_back(r);
        byValue.emplace_back(deal.ScaledValue(hold), hold);
    }
    std::vector<int> rank(kHolds);
    std::iota(rank.begin(), rank.end(), 0);
    std::stable_sort(rank.begin(), rank.end(), [&](int a, int b) {
        if (byValue[a].first != byValue[b].first) return byValue[a].first > byValue[b].first;
        const int ka = HoldValues::Kept(a), kb = HoldValues::Kept(b);
        if (ka != kb) return ka < kb;
        return out.holds[a].positions < out.holds[b].positions;
    });
    std::vector<RankedHold> sorted;
    for (int h : rank) sorted.push_back(out.holds[h]);
    out.holds = std::move(sorted);
    return out;
}

}  // namespace tv::odds
