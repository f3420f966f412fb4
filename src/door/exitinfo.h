// EXITINFO.BBS at the door's start-up, and the minutes to the BBS's next
// forced event that it records.
#pragma once
#include <cstdint>

#include "platform/text_types.h"
#include "session/exitinfo_record.h"

namespace tv {

// Start-up read inside GetDorinfo: debug lines, exit code 5 when absent,
// run-time I/O error when open/read fails (a short file fails the read);
// sets Session.ExitInfo, RipMode and FlagsA..FlagsD. `name` is the DOS name.
void ReadExitInfoAtStartup(const Text& name);

// Minutes to the BBS's next forced event, with the five-minute margin;
// 1440 when none is pending or the file cannot be opened or read. Exit
// code 5 when EXITINFO.BBS is missing. Redraws the status line when on.
int16_t MinutesToNextEvent();

}  // namespace tv
