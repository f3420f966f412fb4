// The configuration file (TLVN.CFG by default).
#pragma once
#include <vector>

#include "platform/text_types.h"

namespace tv {

// ConfigFileName := parameter 1 upper-cased, or "TLVN.CFG".
void ChooseConfigFileName(const std::vector<Text>& params);
// Reads the configuration into Game; bell, message and exit code 9 when missing.
void ReadConfig();

}  // namespace tv
