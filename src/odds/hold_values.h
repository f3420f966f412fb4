// The 32 holds of one deal: what each pays in total over every draw, and
// how the draws of one hold fall into the final classes.
//
// A hold is a mask over the deal's five cards in ascending order (bit i:
// the i-th card stays). The final hands of hold H are the hands that
// contain H and none of the discarded cards: over the sets S from H up to
// the whole deal, the hands that contain S, added for an even number of
// cards beyond H and taken away for an odd one.
#pragma once
#include <array>
#include <cstdint>

#include "odds/card_sets.h"
#include "odds/class_table.h"
#include "odds/subset_counts.h"

namespace tv::odds {

// A hold's final hands by class, over all its draws.
using FinalCounts = std::array<int64_t, kClasses>;

struct HoldValues {
    std::array<int, kHandCards> cards;       // the deal, ascending
    HandClass dealt;                         // the class of the deal itself
    std::array<uint32_t, kHolds> setIndex;   // each hold's cards as a set index
    std::array<int64_t, kHolds> totalCoins;  // each hold's payout summed over its draws

    // The number of cards a hold keeps.
    static int Kept(int hold) { return __builtin_popcount(static_cast<unsigned>(hold)); }
    // A hold's expected payout in units of 1 / kDrawScale coin.
    int64_t ScaledValue(int hold) const {
        return totalCoins[hold] * DrawWeight(kHandCards - Kept(hold));
    }
};

// The totals of all 32 holds of a deal given in ascending order.
HoldValues ValueHolds(const std::array<int, kHandCards>& ascending, const ClassTable& classes,
                      const SubsetPays& pays, const PayTable& payTable);

// The final hands of one hold by class.
FinalCounts CountFinalHands(const HoldValues& deal, int hold, const SubsetCounts& counts);

// The hold with the largest expected payout; of equal ones, the one with
// the lowest mask.
int BestHold(const HoldValues& deal);

}  // namespace tv::odds
