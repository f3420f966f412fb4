// One door at a time on a node. A BBS that loses track of a caller's
// hang-up (ENiGMA½ when another connection closes meanwhile) may give the
// node to the next caller while the first door still runs; two doors on one
// node's drop files would settle each other's minutes. The door holds a
// lock on TLVNNODE.LCK in its drop-file directory for as long as it runs,
// and a second door (or tlvn-bridge, before it writes that directory's drop
// files) that finds it held refuses the caller with one line.
#pragma once
#include <optional>
#include <string>

#include "platform/file_lock.h"

namespace tv {

inline constexpr char kNodeLockName[] = "TLVNNODE.LCK";

// What the second caller reads.
inline constexpr char kNodeBusyLine[] =
    "Tollvane is already running on this node.  Please try again later.";

// Takes the node's lock in the drop-file directory `dropDir` (DOS form or
// a Linux path, with or without its closing separator), without waiting.
// nullopt with `busy` set when another door holds it; nullopt with `busy`
// clear when no lock can be taken there at all (a missing or read-only
// directory), which leaves the node unguarded.
std::optional<FileLock> TakeNodeLock(const std::string& dropDir, bool& busy);

}  // namespace tv
