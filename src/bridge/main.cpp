// tlvn-bridge: runs the door on a BBS that writes its own kind of drop file,
// and carries the caller's minutes back into the BBS. See --help.
#include <cstdio>

#include "bridge/exit_codes.h"
#include "bridge/options.h"
#include "bridge/own_door_build_id.h"
#include "bridge/session.h"
#include "game/door_main.h"
#include "platform/program_version.h"
#include "platform/wake_latency.h"

int main(int argc, char** argv) {
    // The bridge wakes between the BBS's signal and the door, and again
    // for the write-back after the door: each wake waits less on a busy
    // machine (the door asks for itself too).
    tv::AskForShortSlices();
    tv::bridge::Options options;
    const std::string error = tv::bridge::ParseOptions(argc, argv, options);
    if (options.Help) {
        std::fputs(tv::bridge::kHelpText, stdout);
        return 0;
    }
    if (options.Version) {
        std::fputs(tv::VersionText("tlvn-bridge").c_str(), stdout);
        return 0;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "tlvn-bridge: %s\n(try tlvn-bridge --help)\n", error.c_str());
        return tv::bridge::kExitUsage;
    }
    return tv::bridge::RunSession(options, tv::DoorMain, tv::bridge::kOwnDoorBuildId);
}
