// Settings after the fifteen fixed lines of the configuration file.
//
// The fixed lines end with the royal flush's payout; the door has always
// ignored whatever follows. Those lines may now hold named settings, one
// per line, in the form
//
//     NAME=VALUE
//
// with blanks allowed around the name and the value and the name matched
// in any case. An empty line, or one whose first non-blank character is
// ";" or "#", is a comment. A name given twice takes its last value.
// Anything else is a malformed line: the door itself skips it (as it
// always skipped these lines), the configuration check reports it.
//
// Names in use (each read where its value is applied):
//   CHARSET   the caller's character set: CP437, UTF8 or AUTO
//   DEBUGDIR  the directory of the debug log DEBUG<node>.RVD
//   CARDS     the card generator: CLASSIC or STRONG
#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "platform/text_types.h"
#include "session/setting_line.h"

namespace tv {

// Every line from the sixteenth on, as the last ReadConfig read them
// (comments and malformed lines included, in file order).
const std::vector<SettingLine>& ConfigSettingLines();
// Replaces the settings (ReadConfig, and tests).
void SetConfigSettingLines(std::vector<SettingLine> lines);

// The value of the setting `name` (upper case), the last one given.
std::optional<Text> ConfigSetting(std::string_view name);

}  // namespace tv
