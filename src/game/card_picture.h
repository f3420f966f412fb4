// Card pictures: three rows of five characters.
#pragma once
#include <cstdint>

#include "game/cards.h"

namespace tv {

void DrawCard(const Card& card, uint8_t row, uint8_t col);

}  // namespace tv
