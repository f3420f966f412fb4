// SessionInfo: the caller and the session as the kit keeps them. Filled
// once by GetDorinfo; afterwards only MinutesLeft, UserName, SysopName,
// BBSName, TermMode, RipMode, LocalMode and ExitInfo change.
#pragma once
#include <cstdint>

#include "platform/text_types.h"
#include "session/exitinfo_record.h"

namespace tv {

struct SessionInfo {
    Text UserName;          // 35: caller's full name (lines 7 and 8)
    Text UserFirstName;     // 35: line 7
    Text UserLocation;      // 255: line 9
    Text BaudString;        // 35: line 5
    int16_t SecurityLevel = 0;
    int16_t MinutesLeft = 5;
    uint8_t TermMode = 0;   // 0 plain text, 1 ANSI
    bool RipMode = false;
    Text FlagsA, FlagsB, FlagsC, FlagsD;  // 8 each, "X"/"-" patterns
    ExitInfoRecord ExitInfo;              // as read at start (re-read by ShowFile)
    bool LocalMode = true;  // no caller link
    uint8_t ComPort = 0;    // 0 = COM1
    Text BBSName;           // 255
    Text SysopName;         // 35
    Text DropFileDir;       // 79, ends in "\" or empty
    Text DorinfoNode = "1"; // 3
};

extern SessionInfo Session;

// The defaults the kit start-up sets before GetDorinfo runs.
void ResetSessionInfo();

}  // namespace tv
