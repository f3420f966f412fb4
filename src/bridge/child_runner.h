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

// A program's whole run as a function (what its main does), given argc and
// argv; returns its exit code.
using ProgramEntry = int (*)(int argc, char** argv);

// Runs argv (argv[0] looked up in PATH when it has no "/"). Blocks in
// sigwaitinfo until the door ends; uses no CPU meanwhile. The forwarded
// signals stay blocked afterwards, so a late one cannot end the bridge.
// With `entry`, argv[0] is that program's own file: the child calls
// `entry` with argv instead of loading the file afresh, after putting back
// what a new program would start with (every handled signal at its
// default, the signal mask the bridge was given, no close-on-exec
// descriptor open, stdio flushed, the program's name).
ChildOutcome RunChild(const std::vector<std::string>& argv, ProgramEntry entry = nullptr);

// Runs `body` (the door and the write-back after it) in a process of its
// own that outlives this one, and returns its exit code. A BBS that gives
// up on the bridge kills this process, the one it started; the process
// running `body` then gets SIGHUP, passes it on to the door, and still
// carries what the door settled into the BBS's file. SIGHUP, SIGTERM and
// SIGINT that reach this process go on to it; they stay blocked here
// afterwards. When no process can be made, `body` runs here.
int RunApart(const std::function<int()>& body);

}  // namespace tv::bridge
