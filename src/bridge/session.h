// One run of the bridge: read the BBS's drop file, write the door's, run
// the door, carry the minutes back. Returns the exit code.
#pragma once
#include "bridge/child_runner.h"
#include "bridge/options.h"

namespace tv::bridge {

// `ownDoor` is the door's whole program, which this build carries: a door
// command that names the door program beside the bridge runs it in a
// process forked from the bridge instead of loading the file afresh.
int RunSession(const Options& options, ProgramEntry ownDoor = nullptr);

}  // namespace tv::bridge
