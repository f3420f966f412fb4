// The 32 holds of one deal, best first.
#pragma once
#include <vector>

#include "odds/analysis.h"
#include "odds/hand_text.h"
#include "odds/hold_values.h"

namespace tv::odds {

struct RankedHold {
    int positions;              // bit j: the card at position j + 1 (as written) stays
    long double expectedCoins;  // the payout expected, the 5-coin bet included
    long double winChance;      // the chance that the final hand pays
    FinalCounts finals;         // the final hands by class
    int64_t draws;              // how many draws the hold has
};

struct HoldRanking {
    HandClass dealt;
    std::vector<RankedHold> holds;  // all 32, the largest expected payout first
};

// Values every hold of the deal; holds of equal value keep fewer cards first,
// then the order of the cards as written.
HoldRanking RankHolds(const WrittenHand& hand, const OddsTables& tables, const PayTable& pays);

}  // namespace tv::odds
