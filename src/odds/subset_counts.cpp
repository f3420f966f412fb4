// Filling the subset counts: the sets of four cards from the class table,
// each smaller size from the size above it.
#include "odds/subset_counts.h"

#include "odds/parallel.h"

namespace tv::odds {
namespace {

// The hands that contain four cards: the four and any fifth card. Cards of
// one rank are alike unless the four are of one suit, when the fifth card
// of that suit makes a flush.
void CountFourCardSets(const ClassTable& classes, int64_t begin, int64_t end,
                       std::vector<ClassCounts>& out) {
    int cards[4];
    ColexCards(static_cast<uint32_t>(begin), 4, cards);
    for (int64_t index = begin; index < end; ++index, NextColex(cards, 4)) {
        int ranks[4];
        int ofRank[kRanks] = {};
        bool oneSuit = true;
        for (int i = 0; i < 4; ++i) {
            ranks[i] = RankOf(cards[i]);
            ++ofRank[ranks[i]];
            if (SuitOf(cards[i]) != SuitOf(cards[0])) oneSuit = false;
        }
        ClassCounts counts{};
        for (int r = 0; r < kRanks; ++r) {
            const int left = kSuits - ofRank[r];
            if (left == 0) continue;
            // The five ranks in ascending order.
            int five[kHandCards];
            int n = 0;
            int i = 0;
            while (i < 4 && ranks[i] <= r) five[n++] = ranks[i++];
            five[n++] = r;
            while (i < 4) five[n++] = ranks[i++];
            // Four of one suit have four different ranks, so the card of
            // rank r in their suit is still in the deck when r is not one.
            const int flushes = oneSuit && ofRank[r] == 0 ? 1 : 0;
            if (flushes) counts[classes.OfRanks(five, true)] += 1;
            counts[classes.OfRanks(five, false)] += static_cast<uint32_t>(left - flushes);
        }
        out[static_cast<std::size_t>(index)] = counts;
    }
}

// Each hand that contains a set of k cards contains 5 - k of the sets of
// k + 1 cards that extend it, so the sum over those sets counts it 5 - k
// times.
void CountSmallerSets(int k, const std::vector<ClassCounts>& above, int64_t begin, int64_t end,
                      std::vector<ClassCounts>& out) {
    int cards[4] = {0, 1, 2, 3};
    if (k > 0) ColexCards(static_cast<uint32_t>(begin), k, cards);
    for (int64_t index = begin; index < end; ++index) {
        std::array<uint64_t, kClasses> sum{};
        for (int x = 0; x < kDeckCards; ++x) {
            int bigger[kHandCards];
            int n = 0;
            int i = 0;
            bool present = false;
            while (i < k && cards[i] < x) bigger[n++] = cards[i++];
            if (i < k && cards[i] == x) present = true;
            if (present) continue;
            bigger[n++] = x;
            while (i < k) bigger[n++] = cards[i++];
            const ClassCounts& c = above[ColexIndex(bigger, k + 1)];
            for (int cls = 0; cls < kClasses; ++cls) sum[cls] += c[cls];
        }
        ClassCounts& counts = out[static_cast<std::size_t>(index)];
        for (int cls = 0; cls < kClasses; ++cls)
            counts[cls] = static_cast<uint32_t>(sum[cls] / static_cast<uint64_t>(kHandCards - k));
        if (k > 0) NextColex(cards, k);
    }
}

}  // namespace

SubsetCounts SubsetCounts::Build(const ClassTable& classes, int threads) {
    SubsetCounts s;
    for (int k = 0; k < kHandCards; ++k)
        s.levels_[k].resize(static_cast<std::size_t>(SetsOfSize(k)));
    ParallelFor(SetsOfSize(4), threads,
                [&](int64_t b, int64_t e) { CountFourCardSets(classes, b, e, s.levels_[4]); });
    for (int k = 3; k >= 0; --k) {
        ParallelFor(SetsOfSize(k), threads, [&](int64_t b, int64_t e) {
            CountSmallerSets(k, s.levels_[k + 1], b, e, s.levels_[k]);
        });
    }
    return s;
}

SubsetPays::SubsetPays(const SubsetCounts& counts, const PayTable& pays, int threads) {
    for (int k = 0; k < kHandCards; ++k) {
        levels_[k].resize(static_cast<std::size_t>(SetsOfSize(k)));
        ParallelFor(SetsOfSize(k), threads, [&](int64_t b, int64_t e) {
            for (int64_t i = b; i < e; ++i) {
                const ClassCounts& c = counts.At(k, static_cast<uint32_t>(i));
                int64_t total = 0;
                for (int cls = 0; cls < kClasses; ++cls) total += c[cls] * pays[cls];
                levels_[k][static_cast<std::size_t>(i)] = total;
            }
        });
    }
}

}  // namespace tv::odds
