// Running the door as a child: the caller's connection and every other
// descriptor pass through untouched; SIGHUP, SIGTERM and SIGINT sent to the
// bridge go on to the door, and the bridge waits for it.
#pragma once
#include <string>
#include <vector>

namespace tv::bridge {

struct ChildOutcome {
    bool Started = false;
    std::string Error;  // why it did not start
    bool Exited = false;
    int ExitCode = 0;  // when Exited
    int Signal = 0;    // the signal that ended it, when not Exited
};

// Runs argv (argv[0] looked up in PATH when it has no "/"). Blocks in
// sigwaitinfo until the door ends; uses no CPU meanwhile. The forwarded
// signals stay blocked afterwards, so a late one cannot end the bridge.
ChildOutcome RunChild(const std::vector<std::string>& argv);

}  // namespace tv::bridge
