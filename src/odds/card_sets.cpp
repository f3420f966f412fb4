// Moving between sets of cards and their colexicographic indices.
#include "odds/card_sets.h"

namespace tv::odds {

void ColexCards(uint32_t index, int k, int* ascending) {
    int64_t rest = index;
    int top = kDeckCards - 1;
    for (int i = k - 1; i >= 0; --i) {
        // The largest card c with C(c, i + 1) <= rest.
        int c = top;
        while (Choose(c, i + 1) > rest) --c;
        ascending[i] = c;
        rest -= Choose(c, i + 1);
        top = c - 1;
    }
}

bool NextColex(int* ascending, int k) {
    for (int i = 0; i < k; ++i) {
        const int limit = i + 1 < k ? ascending[i + 1] : kDeckCards;
        if (ascending[i] + 1 < limit) {
            ++ascending[i];
            for (int j = 0; j < i; ++j) ascending[j] = j;
            return true;
        }
    }
    return false;
}

}  // namespace tv::odds
