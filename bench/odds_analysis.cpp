// The parts of tlvn-odds's analysis: building the class table and the
// subset counts, valuing every deal's 32 holds under a pay table, and
// ranking the holds of one deal; on one thread and on several.
#include <benchmark/benchmark.h>

#include "odds/analysis.h"
#include "odds/hold_ranking.h"

namespace {

using namespace tv::odds;

constexpr PayTable kShipped{0, 5, 15, 20, 25, 30, 35, 50, 70, 90};

const OddsTables& Tables() {
    static const OddsTables tables = OddsTables::Build(4);
    return tables;
}

void BM_BuildTables(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(OddsTables::Build(threads));
}
BENCHMARK(BM_BuildTables)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnalyseAllDeals(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const OddsTables& tables = Tables();
    for (auto _ : state) benchmark::DoNotOptimize(Analyse(tables, kShipped, threads));
}
BENCHMARK(BM_AnalyseAllDeals)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RankHoldsOfOneDeal(benchmark::State& state) {
    const OddsTables& tables = Tables();
    const WrittenHand hand{CardOf(0, 2), CardOf(12, 2), CardOf(11, 2), CardOf(10, 2), CardOf(8, 0)};
    for (auto _ : state) benchmark::DoNotOptimize(RankHolds(hand, tables, kShipped));
}
BENCHMARK(BM_RankHoldsOfOneDeal)->Unit(benchmark::kMillisecond);

}  // namespace
