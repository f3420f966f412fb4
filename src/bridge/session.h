// One run of the bridge: read the BBS's drop file, write the door's, run
// the door, carry the minutes back. Returns the exit code.
#pragma once
#include "bridge/options.h"

namespace tv::bridge {

int RunSession(const Options& options);

}  // namespace tv::bridge
