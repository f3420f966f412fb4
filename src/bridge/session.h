// One run of the bridge: read the BBS's drop file, write the door's, run
// the door, carry the minutes back. Returns the exit code.
#pragma once
#include <string_view>

#include "bridge/child_runner.h"
#include "bridge/options.h"

namespace tv::bridge {

// `ownDoor` is the door's whole program, which this build carries, and
// `ownBuildId` the GNU build-id (hex) of the tollvane built with it: a door
// command that names the door program beside the bridge, when that file is
// this very build, runs it in a process forked from the bridge instead of
// loading the file afresh.
int RunSession(const Options& options, ProgramEntry ownDoor = nullptr,
               std::string_view ownBuildId = {});

}  // namespace tv::bridge
