// Running the door as a child: the caller's connection and every other
// descriptor pass through untouched; SIGHUP, SIGTERM and SIGINT sent to the
// bridge go on to the door, and the bridge waits for it.
#pragma once
#include <functional>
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

// Runs `body` (the door and the write-back after it) in a process of its
// own that outlives this one, and returns its exit code. A BBS that gives
// up on the bridge kills this process, the one it started; the process
// running `body` then gets SIGHUP, passes it on to the door, and still
// carries what the door settled into the BBS's file. SIGHUP, SIGTERM and
// SIGINT that reach this process go on to it; they stay blocked here
// afterwards. When no process can be made, `body` runs here.
int RunApart(const std::function<int()>& body);

}  // namespace tv::bridge
