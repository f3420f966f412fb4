// Cards as numbers and sets of cards as indices, for the odds analysis.
//
// A card is 0 to 51, in the order of the door's deck: card k is deck
// number k + 1, rank k / 4 (0 ace, 1 two, ..., 9 ten, 10 jack, 11 queen,
// 12 king) and suit k % 4 (0 clubs, 1 diamonds, 2 hearts, 3 spades).
//
// A set of k cards, listed in ascending order c0 < c1 < ... , has the
// colexicographic index C(c0, 1) + C(c1, 2) + ... + C(c(k-1), k): the sets
// of each size are numbered 0 to C(52, k) - 1 without gaps.
#pragma once
#include <array>
#include <cstdint>

namespace tv::odds {

inline constexpr int kDeckCards = 52;
inline constexpr int kRanks = 13;
inline constexpr int kSuits = 4;
inline constexpr int kHandCards = 5;
// The ways to hold a five-card deal: every subset of its cards.
inline constexpr int kHolds = 1 << kHandCards;
// The cards a draw comes from: the deck less the five dealt.
inline constexpr int kDrawDeck = kDeckCards - kHandCards;
// All five-card deals.
inline constexpr int64_t kAllDeals = 2598960;

constexpr int RankOf(int card) {
    return card / kSuits;
}
constexpr int SuitOf(int card) {
    return card % kSuits;
}
constexpr int CardOf(int rank, int suit) {
    return rank * kSuits + suit;
}

namespace detail {
// C(n, k) for n 0 to 52 and k 0 to 5.
constexpr std::array<std::array<int64_t, kHandCards + 1>, kDeckCards + 1> MakeBinomials() {
    std::array<std::array<int64_t, kHandCards + 1>, kDeckCards + 1> c{};
    for (int n = 0; n <= kDeckCards; ++n) {
        c[n][0] = 1;
        for (int k = 1; k <= kHandCards; ++k) c[n][k] = n == 0 ? 0 : c[n - 1][k - 1] + c[n - 1][k];
    }
    return c;
}
inline constexpr auto kBinomials = MakeBinomials();
}  // namespace detail

// C(n, k) for 0 <= n <= 52, 0 <= k <= 5.
constexpr int64_t Choose(int n, int k) {
    return detail::kBinomials[n][k];
}

// The number of sets of k cards.
constexpr int64_t SetsOfSize(int k) {
    return Choose(kDeckCards, k);
}

// The colexicographic index of k cards in ascending order.
constexpr uint32_t ColexIndex(const int* ascending, int k) {
    int64_t index = 0;
    for (int i = 0; i < k; ++i) index += Choose(ascending[i], i + 1);
    return static_cast<uint32_t>(index);
}

// The k cards (ascending) of the set with the given colexicographic index.
void ColexCards(uint32_t index, int k, int* ascending);

// Steps k ascending cards to the set with the next index; false after the last.
bool NextColex(int* ascending, int k);

// The number of ways to draw `drawn` cards from the 47 left after the deal.
constexpr int64_t DrawCount(int drawn) {
    return Choose(kDrawDeck, drawn);
}

// A common multiple of DrawCount(0) to DrawCount(5) (3 5 11 23 43 47): the
// total of a hold times kDrawScale / DrawCount(drawn) is its expected value
// in exact units, comparable between holds of different sizes.
inline constexpr int64_t kDrawScale = 7669695;
static_assert(kDrawScale % DrawCount(0) == 0 && kDrawScale % DrawCount(1) == 0 &&
              kDrawScale % DrawCount(2) == 0 && kDrawScale % DrawCount(3) == 0 &&
              kDrawScale % DrawCount(4) == 0 && kDrawScale % DrawCount(5) == 0);

// kDrawScale / DrawCount(drawn).
constexpr int64_t DrawWeight(int drawn) {
    return kDrawScale / DrawCount(drawn);
}

}  // namespace tv::odds
