// The coins the door pays back for each final hand class, for a bet of 5.
#pragma once
#include <array>
#include <cstdint>

#include "odds/class_table.h"

namespace tv::odds {

// Coins paid by class, indexed by the door's class numbers (0, nothing,
// pays 0). The door takes the 5-coin bet first and then adds the payout,
// so a payout is the whole amount returned, the bet included.
using PayTable = std::array<int64_t, kClasses>;

inline constexpr int64_t kBet = 5;

}  // namespace tv::odds
