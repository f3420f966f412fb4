// The game screen's fields, the menu and the payout schedule.
#pragma once
#include "platform/text_types.h"

namespace tv {

void ShowGameScreen();
void ShowMenu();
void ShowMessage(const Text& text);
void ClearMessage();
void ClearSelection();
void ClearCardArea();
void ClearMenuArea();
void ClearHoldMarkers();
void ShowTimeValue();
void ShowStats();
void ShowCoins();
void ShowCoinValue();
void ShowTurns();
void ShowMaxTurns();
void ShowPayoutSchedule();

}  // namespace tv
