// The class of every five-card hand, as the door's own classifier finds it.
//
// The door's class tests read the ranks of the five cards and whether all
// five share a suit, nothing more. So the table asks the door's classifier
// once for each pattern of five ranks (each plain, and as a flush where the
// ranks differ) and answers for any hand from its ranks and its flush.
#pragma once
#include <cstdint>
#include <vector>

#include "game/cards.h"

namespace tv::odds {

// The classes numbered as the door numbers them: 0 nothing, 1 jacks or
// better ... 9 royal flush.
inline constexpr int kClasses = 10;

class ClassTable {
  public:
    // Classifies one hand of every rank pattern with the door's classifier.
    // Uses the door's deck and hand and leaves them as they were; call it
    // from one thread.
    static ClassTable FromDoor();

    // The class of five cards given in ascending order.
    HandClass OfCards(const int* ascending) const;

    // The class of five ranks in ascending order, flush or not.
    HandClass OfRanks(const int* ascendingRanks, bool flush) const {
        return static_cast<HandClass>(table_[Key(ascendingRanks) * 2 + (flush ? 1 : 0)]);
    }

    // The key of five ranks in ascending order.
    static uint32_t Key(const int* ascendingRanks) {
        uint32_t key = 0;
        for (int i = 0; i < 5; ++i) key = key * 13 + static_cast<uint32_t>(ascendingRanks[i]);
        return key;
    }

  private:
    std::vector<uint8_t> table_;
};

}  // namespace tv::odds
