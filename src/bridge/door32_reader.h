// DOOR32.SYS, 11 lines: comm type, handle, baud, BBS name, user record,
// real name, alias, security, minutes left, emulation, node.
#pragma once
#include <string_view>

#include "bridge/bbs_caller.h"

namespace tv::bridge {

// Reads the file's bytes; throws DropFileError. WWIV writes the time left
// in line 9 in seconds; that is taken when `secondsLeft` is set or line 4
// names WWIV.
BbsCaller ReadDoor32(std::string_view bytes, bool secondsLeft = false);

}  // namespace tv::bridge
