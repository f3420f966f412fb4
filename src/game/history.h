// The player history TLVN.HST.
#pragma once
#include <cstdint>

#include "platform/text_types.h"

namespace tv {

void TrimHistory();
void AddHistory(bool won, int16_t minutes);
void ShowLastPlayers();
Text PadTo32(const Text& s);

}  // namespace tv
