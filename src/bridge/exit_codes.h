// The bridge's own exit codes. The door's exit codes (0 to 7, 9, and the
// run-time error numbers 2 to 5, 100 to 106, 150 to 162 and 200 to 216) pass
// through unchanged; the bridge's own start at 240, so a BBS or a sysop can
// always tell the two apart.
#pragma once

namespace tv::bridge {

inline constexpr int kExitUsage = 240;           // the command line is wrong
inline constexpr int kExitDropUnreadable = 241;  // the BBS's drop file is missing or unreadable
inline constexpr int kExitDropMalformed = 242;   // the BBS's drop file is malformed
inline constexpr int kExitBackTarget = 243;      // the write-back file is missing or unfit
inline constexpr int kExitDoorDirectory = 244;   // the door's configuration or drop directory
inline constexpr int kExitDoorDropFiles = 245;   // the door's drop files could not be written
inline constexpr int kExitDoorStart = 246;       // the door could not be started
inline constexpr int kExitDoorSignal = 247;      // the door was ended by a signal
inline constexpr int kExitWriteBack = 248;       // the write-back after the door failed
inline constexpr int kExitNodeBusy = 249;        // the door already runs on this node

}  // namespace tv::bridge
