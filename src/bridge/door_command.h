// The door's command line as the bridge runs it: how the caller's
// connection reaches the door, and the telnet setting the BBS needs.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "bridge/bbs_caller.h"

namespace tv::bridge {

enum class DoorLink { None, Handle, Stdio };

// The link switch the door's own arguments carry (after the program and
// the configuration): /H<n> or /STDIO, as the door recognises them.
DoorLink FindDoorLink(const std::vector<std::string>& doorArgv);

// The descriptor of the door's (last) /H<n> switch, if it has one.
std::optional<int> DoorHandle(const std::vector<std::string>& doorArgv);

// The descriptor the caller is on by those switches: n for /H<n>, 1 (standard
// output) for /STDIO, -1 for neither.
int LinkDescriptor(const std::vector<std::string>& doorArgv);

// Completes the door's command line: when it has no link switch and
// DOOR32.SYS names a connection (line 1 not 0), /H<line 2> is added. A
// DOOR32.SYS that names a connection but no descriptor (line 2 is -1) is
// refused: the door would run without its caller, and so is a /H<n> (given
// or added) whose descriptor is not open. So is a drop file that names a COM
// port when the door has no link switch: behind a bridge the caller is on
// the BBS's connection, and the door would open the serial device instead
// (unless RV_COMDEV names one on purpose). Returns "" or a message.
std::string CompleteDoorCommand(std::vector<std::string>& doorArgv, const BbsCaller& caller,
                                DoorLink& link);

// True when the BBS is Synchronet by the drop file's own words (DOOR32.SYS
// line 4). Synchronet's socket carries no telnet.
bool IsSynchronet(const BbsCaller& caller);

}  // namespace tv::bridge
