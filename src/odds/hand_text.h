// Cards as a person writes them: a rank (A, 2 to 9, 10, J, Q, K) and a
// suit letter (C, D, H, S), as in "AH KH QH JH 9C".
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <variant>

#include "odds/card_sets.h"

namespace tv::odds {

// A deal as written: five cards in the order given.
using WrittenHand = std::array<int, kHandCards>;

// The five cards of `text` (separated by blanks), or what is wrong with it,
// as a short phrase. Letters may be in either case.
std::variant<WrittenHand, std::string> ParseHand(std::string_view text);

// "AH", "10C": a card as written.
std::string CardName(int card);

// The name of a hand class as the door's payout table calls it.
const char* ClassName(int handClass);

}  // namespace tv::odds
