// What chance alone allows: the exact return and hit frequency of each pay
// table seen (tlvn-odds' analysis, best play), and for a group of sessions
// the band of three standard deviations around them for the hands played.
#pragma once
#include <cstdint>
#include <vector>

#include "stats/figures.h"

namespace tv::stats {

// Three standard deviations: a fair history falls outside about three times
// in a thousand.
inline constexpr double kBandSd = 3.0;

struct ExactTable {
    double meanPayout = 0;  // coins back per hand, bet of 5 included
    double variance = 0;    // of one hand's payout, coins squared
    double hitFrequency = 0;
};

// The exact figures of each table (9 payouts: jacks or better .. royal flush).
std::vector<ExactTable> ExactTables(const std::vector<std::vector<int64_t>>& tables, int threads);

enum class Verdict { None, Below, Within, Above };

struct Band {
    Verdict verdict = Verdict::None;  // None: no hands to judge
    double real = 0;                  // what the sessions got
    double exact = 0;                 // what best play gives on average
    double low = 0, high = 0;         // exact -+ kBandSd standard deviations
};

// The return, coins paid over coins bet, in percent.
Band ReturnBand(const Figures& f, const std::vector<ExactTable>& exact);
// The share of finished hands that paid, in percent.
Band HitBand(const Figures& f, const std::vector<ExactTable>& exact);

}  // namespace tv::stats
