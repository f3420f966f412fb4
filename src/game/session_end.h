// The end of the session: the settlement of coins into minutes and the
// end-of-session screens.
#pragma once
#include <cstdint>

namespace tv {

void EndSession(uint8_t exitCode);
void SettleSession();
void ShowSessionSummary();
void ShowMadeInLine();

}  // namespace tv
