// The kit's debug log and its date and time texts.
#pragma once
#include "platform/text_types.h"

namespace tv {

// Appends " % MM-DD-YY  HH:MM:SS.hh   message" (cut to 255) to
// DEBUG<ThisNode>.RVD in the debug log's directory (ProgramDir unless the
// sysop named one) when DebugEnabled.
void WriteDebugLog(const Text& message);
// The path of the debug log.
Text DebugLogName();
// The directory the sysop named for the debug log (RV_DEBUGDIR, or the
// configuration's DEBUGDIR), chosen before the kit starts, so that the
// first line goes there too; empty: next to the program.
void SetDebugLogDirectory(const Text& dir);
Text DebugLogDirectory();
Text DebugDate();  // MM-DD-YY
Text DebugTime();  // HH:MM:SS.hh
Text ClockTime();  // HH:MM:SS

}  // namespace tv
