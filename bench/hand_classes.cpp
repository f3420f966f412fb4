// Time to classify every five-card hand of the deck (2,598,960 hands), the
// way the game classifies a hand: the hand is placed in the hand slots and
// the class tests run in their order.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "game/cards.h"
#include "game/game_state.h"

namespace {

constexpr int64_t kHands = 2598960;

void BM_ClassifyAllHands(benchmark::State& state) {
    tv::InitGameState();
    tv::BuildDeck();
    const tv::Deck deck = tv::Game.TheDeck;
    std::array<int64_t, 10> count{};
    for (auto _ : state) {
        count.fill(0);
        for (int a = 1; a <= 48; ++a)
            for (int b = a + 1; b <= 49; ++b)
                for (int c = b + 1; c <= 50; ++c)
                    for (int d = c + 1; d <= 51; ++d)
                        for (int e = d + 1; e <= 52; ++e) {
                            tv::Game.TheHand[1] = deck[a];
                            tv::Game.TheHand[2] = deck[b];
                            tv::Game.TheHand[3] = deck[c];
                            tv::Game.TheHand[4] = deck[d];
                            tv::Game.TheHand[5] = deck[e];
                            ++count[tv::ClassifyHand()];
                        }
        benchmark::DoNotOptimize(count.data());
        benchmark::ClobberMemory();
    }
    int64_t total = 0;
    for (int64_t n : count) total += n;
    if (total != kHands) state.SkipWithError("not every hand was classified");
    state.SetItemsProcessed(state.iterations() * kHands);
    state.counters["royal_flushes"] = static_cast<double>(count[tv::kRoyalFlush]);
    state.counters["jacks_or_better"] = static_cast<double>(count[tv::kJacksOrBetter]);
}
BENCHMARK(BM_ClassifyAllHands)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One hand of each kind, classified over and over: the cost of the class
// tests alone, as EvaluateHand pays it once per hand.
void BM_ClassifyOneHand(benchmark::State& state) {
    tv::InitGameState();
    tv::BuildDeck();
    // 5C 5D 5H KS KC: a full house runs most of the tests before it matches.
    const int cards[5] = {17, 18, 19, 52, 49};
    for (int i = 0; i < 5; ++i) tv::Game.TheHand[i + 1] = tv::Game.TheDeck[cards[i]];
    for (auto _ : state) benchmark::DoNotOptimize(tv::ClassifyHand());
}
BENCHMARK(BM_ClassifyOneHand);

}  // namespace
