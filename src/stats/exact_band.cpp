/*
 * Compares what a group of sessions returned and hit with what its pay tables give on average.
 * ExactTables keeps the order of the tables it is given, so a table's number in the figures is
 * also its index in the result. ReturnBand and HitBand weight those entries by the hands under
 * each table and pass the sums, as percentages, to Judge, which draws the band and the verdict.
 */
#include "stats/exact_band.h"

#include <algorithm>
#include <cmath>

#include "odds/analysis.h"

namespace tv::stats {
namespace {

// The band, kept within what the figure can be (`most`: 100 for a share).
Band Judge(double real, double exact, double sd, double most) {
    Band b;
    b.real = real;
    b.exact = exact;
    b.low = std::max(0.0, exact - kBandSd * sd);
    b.high = std::min(most, exact + kBandSd * sd);
    // The bounds belong to the band, so a figure exactly on one is Within.
    b.verdict = real > b.high ? Verdict::Above : real < b.low ? Verdict::Below : Verdict::Within;
    return b;
}

}  // namespace

std::vector<ExactTable> ExactTables(const std::vector<std::vector<int64_t>>& tables, int threads) {
    std::vector<ExactTable> out;
    if (tables.empty()) return out;
    const odds::OddsTables analysis = odds::OddsTables::Build(threads);
    for (const std::vector<int64_t>& t : tables) {
        odds::PayTable pays{};
        // Class 0 keeps a payout of zero and the listed payouts move up by one, so t[0] pays class
        // 1.
        for (int c = 1; c < odds::kClasses && c <= static_cast<int>(t.size()); ++c)
            pays[c] = t[c - 1];
        const odds::OddsResult r = odds::Analyse(analysis, pays, threads);
        out.push_back({static_cast<double>(r.bestPayout), static_cast<double>(r.PayoutVariance()),
                       static_cast<double>(r.HitFrequency())});
    }
    return out;
}

Band ReturnBand(const Figures& f, const std::vector<ExactTable>& exact) {
    double hands = 0, mean = 0, variance = 0;
    for (std::size_t t = 0; t < f.handsByTable.size() && t < exact.size(); ++t) {
        const auto n = static_cast<double>(f.handsByTable[t]);
        hands += n;
        mean += n * exact[t].meanPayout;
        // Variances of independent hands add up, deviations do not, so the root is taken once, of
        // the sum. 10,000 hands of variance 20 deviate by 447 coins, 0.89 percent of 50,000 bet.
        variance += n * exact[t].variance;
    }
    if (hands <= 0 || f.coinsBet <= 0) return {};
    const double bet = 5 * hands;
    return Judge(100.0 * static_cast<double>(f.coinsPaid) / static_cast<double>(f.coinsBet),
                 100.0 * mean / bet, 100.0 * std::sqrt(variance) / bet, HUGE_VAL);
}

Band HitBand(const Figures& f, const std::vector<ExactTable>& exact) {
    double finished = 0, hits = 0, variance = 0;
    for (std::size_t t = 0; t < f.finishedByTable.size() && t < exact.size(); ++t) {
        const auto n = static_cast<double>(f.finishedByTable[t]);
        const double p = exact[t].hitFrequency;
        finished += n;
        hits += n * p;
        // A hand pays or it doesn't, hence p(1 - p).
        variance += n * p * (1 - p);
    }
    if (finished <= 0) return {};
    return Judge(100.0 * static_cast<double>(f.Hits()) / finished, 100.0 * hits / finished,
                 100.0 * std::sqrt(variance) / finished, 100.0);
}

}  // namespace tv::stats
