// Inclusion and exclusion over the discards, as one transform over the
// 32 subsets of the deal.
#include "odds/hold_values.h"

namespace tv::odds {

HoldValues ValueHolds(const std::array<int, kHandCards>& ascending, const ClassTable& classes,
                      const SubsetPays& pays, const PayTable& payTable) {
    HoldValues v;
    v.cards = ascending;
    v.dealt = classes.OfCards(ascending.data());
    for (int hold = 0; hold < kHolds; ++hold) {
        int64_t index = 0;
        int n = 0;
        for (int i = 0; i < kHandCards; ++i)
            if (hold & (1 << i)) {
                ++n;
                index += Choose(ascending[i], n);
            }
        v.setIndex[hold] = static_cast<uint32_t>(index);
        v.totalCoins[hold] =
            n == kHandCards ? payTable[v.dealt] : pays.At(n, static_cast<uint32_t>(index));
    }
    // Hands that contain set S, less those with a further card of the deal:
    // one card at a time, every set without card i loses the sets with it.
    for (int i = 0; i < kHandCards; ++i)
        for (int hold = 0; hold < kHolds; ++hold)
            if (!(hold & (1 << i))) v.totalCoins[hold] -= v.totalCoins[hold | (1 << i)];
    return v;
}

FinalCounts CountFinalHands(const HoldValues& deal, int hold, const SubsetCounts& counts) {
    FinalCounts out{};
    const int all = kHolds - 1;
    const int discards = all & ~hold;
    // Every set from the hold up to the whole deal: the hold plus a subset
    // of the discards.
    for (int extra = discards;; extra = (extra - 1) & discards) {
        const int set = hold | extra;
        const int64_t sign = HoldValues::Kept(extra) % 2 == 0 ? 1 : -1;
        if (set == all) {
            out[deal.dealt] += sign;
        } else {
            const ClassCounts& c = counts.At(HoldValues::Kept(set), deal.setIndex[set]);
            for (int cls = 0; cls < kClasses; ++cls) out[cls] += sign * c[cls];
        }
        if (extra == 0) break;
    }
    return out;
}

int BestHold(const HoldValues& deal) {
    int best = 0;
    int64_t bestValue = deal.ScaledValue(0);
    for (int hold = 1; hold < kHolds; ++hold) {
        const int64_t value = deal.ScaledValue(hold);
        if (value > bestValue) {
            best = hold;
            bestValue = value;
        }
    }
    return best;
}

}  // namespace tv::odds
