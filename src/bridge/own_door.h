// Whether the door command names the door that this build of the bridge
// carries in itself, so that it can run in a process forked from the
// bridge instead of being loaded afresh.
#pragma once
#include <string>

namespace tv::bridge {

// The door program's file name beside tlvn-bridge.
inline constexpr const char* kOwnDoorName = "tollvane";

// argv0, found as execvp finds it (as given when it has a "/", else along
// PATH), is the very file `beside` names (the same device and inode, after
// links): never by its name alone. Any other command is loaded afresh.
bool IsOwnDoor(const std::string& argv0, const std::string& beside);

// The door program beside this one: ProgramDirectory()/tollvane.
std::string OwnDoorBeside();

// Everything LD_PRELOAD names is loaded in this process. A preloaded
// library (libfaketime, say) reaches a door loaded afresh, but a statically
// linked bridge never has it: the door is then loaded afresh.
bool PreloadsAreHere();

}  // namespace tv::bridge
