// DOOR.SYS in its 31-line and 52-line forms. Line 14 is the caller's
// password: it is skipped, never read into any field.
#pragma once
#include <string_view>

#include "bridge/bbs_caller.h"

namespace tv::bridge {

// Reads the file's bytes; throws DropFileError.
BbsCaller ReadDoorSys(std::string_view bytes);

// Line numbers the write-back uses.
inline constexpr int kDoorSysPasswordLine = 14;
inline constexpr int kDoorSysCreditsLine = 42;

}  // namespace tv::bridge
