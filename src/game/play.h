// Playing one hand.
#pragma once
#include <cstdint>

namespace tv {

void TakeTurn();
void HoldCards();
void ShowHoldMarker(int oldPos, int newPos);
void EvaluateHand();
void PayOut(int16_t amount);

}  // namespace tv
