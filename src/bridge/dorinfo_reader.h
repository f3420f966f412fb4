// DORINFOx.DEF, 12 lines (Maximus adds a 13th): BBS, sysop, port, baud,
// network, caller, location, graphics, security, minutes left.
#pragma once
#include <string_view>

#include "bridge/bbs_caller.h"

namespace tv::bridge {

// Reads the file's bytes; throws DropFileError.
BbsCaller ReadDorinfo(std::string_view bytes);

}  // namespace tv::bridge
