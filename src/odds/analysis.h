// The exact return of a pay table under the best play, over all deals.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "odds/class_table.h"
#include "odds/deal_classes.h"
#include "odds/pay_table.h"
#include "odds/subset_counts.h"

namespace tv::odds {

struct OddsResult {
    PayTable pays{};
    // Coins paid back per hand on average, the 5-coin bet included, with the
    // best hold for every deal, and when nothing is ever held.
    long double bestPayout = 0;
    long double neverHoldPayout = 0;
    // The probability of each final class with the best hold.
    std::array<long double, kClasses> finalProbability{};
    // The deals by class, as dealt (before any draw).
    std::array<int64_t, kClasses> dealtCount{};
    // How many groups of deals alike under a change of suits were valued.
    int64_t dealGroups = 0;

    // The return as a percentage of the bet.
    long double ReturnPercent() const { return bestPayout / kBet * 100; }
    long double NeverHoldReturnPercent() const { return neverHoldPayout / kBet * 100; }
    // The probability that the final hand pays something.
    long double HitFrequency() const { return 1 - finalProbability[kNothing]; }
    // Coins won (positive) or lost per hand.
    long double NetCoinsPerHand() const { return bestPayout - kBet; }
    // The variance of one hand's payout (coins squared) with the best hold:
    // how far the coins of n hands stray from n times the mean by chance
    // alone (a standard deviation of the square root of n times it).
    long double PayoutVariance() const {
        long double square = 0;
        for (int c = 0; c < kClasses; ++c)
            square += finalProbability[c] * static_cast<long double>(pays[c] * pays[c]);
        return square - bestPayout * bestPayout;
    }
};

// Everything the analysis needs that does not depend on the pay table.
struct OddsTables {
    ClassTable classes;
    SubsetCounts counts;
    std::vector<DealClass> groups;  // one deal of each suit group
    // Builds the tables on up to `threads` threads; classifying with the
    // door's classifier happens on the calling thread.
    static OddsTables Build(int threads);
};

// Values every deal's 32 holds under `pays` on up to `threads` threads.
OddsResult Analyse(const OddsTables& tables, const PayTable& pays, int threads);

}  // namespace tv::odds
