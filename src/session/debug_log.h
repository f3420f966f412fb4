// The kit's debug log and its date and time texts.
#pragma once
#include "platform/text_types.h"

namespace tv {

// Appends " % MM-DD-YY  HH:MM:SS.hh   message" (cut to 255) to
// ProgramDir + "DEBUG" + ThisNode + ".RVD" when DebugEnabled.
void WriteDebugLog(const Text& message);
// The path of the debug log.
Text DebugLogName();
Text DebugDate();   // MM-DD-YY
Text DebugTime();   // HH:MM:SS.hh
Text ClockTime();   // HH:MM:SS

}  // namespace tv
