// The game's exit handler and the error log TLVN_ERR.LOG.
#pragma once
#include "platform/text_types.h"

namespace tv {

void GameExitHandler();
void LogExit(const Text& reason);

}  // namespace tv
