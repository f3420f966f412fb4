// Listing the groups: the four suits' rank sets in a fixed order, largest
// set first and, among sets of one size, the larger bit pattern first.
#include "odds/deal_classes.h"

#include <algorithm>
#include <bit>

#include "odds/card_sets.h"

namespace tv::odds {
namespace {

struct Lister {
    // The rank sets (13-bit masks) of each size 0 to 5, largest mask first.
    std::array<std::vector<uint16_t>, kHandCards + 1> masksOfSize;
    std::array<uint16_t, kSuits> chosen{};
    std::vector<DealClass> out;

    Lister() {
        for (int m = (1 << kRanks) - 1; m >= 0; --m) {
            const int n = std::popcount(static_cast<unsigned>(m));
            if (n <= kHandCards) masksOfSize[n].push_back(static_cast<uint16_t>(m));
        }
    }

    // Chooses the rank set of suit `suit` with `left` cards still to place,
    // never ahead of the previous suit's set in the order above.
    void Choose(int suit, int left, int prevSize, int prevMask) {
        if (suit == kSuits) {
            if (left == 0) Emit();
            return;
        }
        for (int size = std::min(left, prevSize); size >= 0; --size) {
            // The remaining suits cannot take more than `size` cards each.
            if (size * (kSuits - suit) < left) break;
            for (uint16_t mask : masksOfSize[size]) {
                if (size == prevSize && mask > prevMask) continue;
                chosen[suit] = mask;
                Choose(suit + 1, left - size, size, mask);
            }
        }
    }

    void Emit() {
        DealClass d{};
        int n = 0;
        for (int s = 0; s < kSuits; ++s)
            for (int r = 0; r < kRanks; ++r)
                if (chosen[s] & (1 << r)) d.cards[n++] = static_cast<uint8_t>(CardOf(r, s));
        std::sort(d.cards.begin(), d.cards.end());
        // 4! over the factorials of the repeats; equal sets are adjacent.
        int deals = 24;
        int run = 1;
        for (int s = 1; s <= kSuits; ++s) {
            if (s < kSuits && chosen[s] == chosen[s - 1]) {
                ++run;
            } else {
                for (int f = 2; f <= run; ++f) deals /= f;
                run = 1;
            }
        }
        d.deals = static_cast<uint8_t>(deals);
        out.push_back(d);
    }
};

}  // namespace

std::vector<DealClass> DealClasses() {
    Lister lister;
    lister.out.reserve(134459);
    lister.Choose(0, kHandCards, kHandCards, 0xFFFF);
    return std::move(lister.out);
}

}  // namespace tv::odds
