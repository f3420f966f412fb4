// Deposits into the time bank's THEBANK.EXT.
#pragma once
#include <cstdint>

#include "platform/text_types.h"

namespace tv {

void DepositToBank(const Text& directory, const Text& name, int16_t minutes);

}  // namespace tv
