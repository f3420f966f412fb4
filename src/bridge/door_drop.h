// The door's drop files, made from the BBS's: where they go and what they
// hold.
#pragma once
#include <string>

#include "bridge/bbs_caller.h"
#include "bridge/door_command.h"
#include "door/drop_writer.h"
#include "door/exitinfo.h"

namespace tv::bridge {

// The door's drop-file directory: line 1 of the door's configuration file
// `configParam` (the door's parameter 1), read from the current directory
// as the door reads it. Sets `dir` to the Linux path, or returns a message.
std::string DoorDropDirectory(const std::string& configParam, std::string& dir);

// True when the door's configuration file `configParam` sets `name` (upper
// case) on one of the lines after its fifteen fixed ones (NAME=VALUE, the
// name in any case). False also when the file cannot be read.
bool DoorConfigSets(const std::string& configParam, const std::string& name);

// True when both paths name one directory (the same device and inode).
bool SameDirectory(const std::string& a, const std::string& b);

// The directory part of a file's path ("." when it has none).
std::string DirectoryOf(const std::string& path);

// DORINFO1.DEF for the door. Line 4 is COM0 when the connection comes by
// the door's command line, else the BBS's own COM port.
DorinfoLines DoorDorinfo(const BbsCaller& caller, DoorLink link);

// EXITINFO.BBS for the door: time limit, minutes used today 0, security,
// screen length, RIP, the handle, and the next event when the BBS gives one.
ExitInfoRecord DoorExitInfo(const BbsCaller& caller);

}  // namespace tv::bridge
