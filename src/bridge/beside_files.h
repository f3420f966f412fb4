// What a BBS's other drop files tell, beside the one the bridge reads: WWIV
// writes all of its kinds into one directory at once (door32.sys,
// dorinfo1.def, door.sys, chain.txt, ...), and some facts are only in one
// of them.
#pragma once
#include <optional>
#include <string>

namespace tv::bridge {

// The BBS's name from line 1 of a DORINFO1.DEF beside `dropPath` (any
// letter case), when there is one; DOOR32.SYS line 4 names the software
// ("WWIV 5.9.0"), DORINFO1.DEF the board.
std::optional<std::string> BbsNameBeside(const std::string& dropPath);

// WWIV's user.lst: in the data directory that chain.txt (line 18) or
// door.sys (line 33) beside `dropPath` names. nullopt when neither does.
std::optional<std::string> WwivUserListBeside(const std::string& dropPath);

}  // namespace tv::bridge
