// For every set of up to four cards, how many five-card hands contain it,
// by the class of the hand ("subset counting"), and what those hands pay
// in total under a pay table.
//
// With these, the final hands of a hold are counted exactly without
// dealing them: the hands that contain the held cards, less those that
// also contain a discarded card, by inclusion and exclusion over the
// discards (see hold_values.h).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "odds/card_sets.h"
#include "odds/class_table.h"
#include "odds/pay_table.h"

namespace tv::odds {

// Hands by class, indexed by the door's class numbers.
using ClassCounts = std::array<uint32_t, kClasses>;

class SubsetCounts {
  public:
    // Counts for every set of 0 to 4 cards, on up to `threads` threads.
    static SubsetCounts Build(const ClassTable& classes, int threads);

    // The counts for the set of `size` cards (0 to 4) with colexicographic
    // index `index`.
    const ClassCounts& At(int size, uint32_t index) const { return levels_[size][index]; }

  private:
    std::array<std::vector<ClassCounts>, kHandCards> levels_;
};

// What the hands that contain each set of 0 to 4 cards pay in total.
class SubsetPays {
  public:
    SubsetPays(const SubsetCounts& counts, const PayTable& pays, int threads);

    int64_t At(int size, uint32_t index) const { return levels_[size][index]; }

  private:
    std::array<std::vector<int64_t>, kHandCards> levels_;
};

}  // namespace tv::odds
