// The pay table and coin value as the door reads them from its
// configuration file.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "odds/pay_table.h"

namespace tv::odds {

struct PayConfig {
    std::string fileName;  // the name as given ("TLVN.CFG" by default)
    PayTable pays{};
    int coinValue = 0;  // minutes per coin
    int maxTurns = 0;   // hands a caller may play per day
};

// Reads the configuration file exactly as the door does: the name as the
// door takes it from its command line (upper-cased, looked up without
// regard to letter case; "TLVN.CFG" without a name), the same
// defaults for bad values, and the door's own messages for them on
// standard error. Returns the figures, or the door's exit code when it
// would stop (9 for a missing file, a run-time error number for a failed
// read), its message written already.
struct PayConfigOutcome {
    std::optional<PayConfig> config;
    int exitCode = 0;
};
PayConfigOutcome ReadPayConfig(const std::optional<std::string>& name);

}  // namespace tv::odds
