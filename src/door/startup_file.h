// The text files read at start-up (the configuration file, DORINFO1.DEF):
// opened without waiting, refused when they are not regular files, and
// named on the sysop's screen when they cannot be opened or read.
#pragma once
#include <optional>

#include "platform/dos_files.h"
#include "platform/text_types.h"

namespace tv {

// Opens `dosName` as a DOS text file (Ctrl-Z ends it). A FIFO, device or
// directory of that name is refused at once. On failure the sysop sees
// "■ Cannot open <shownName>" (with the reason when it is not a regular
// file) and the program ends with the run-time error for the failure.
TextReader OpenStartupFile(const Text& dosName, const Text& shownName);
// The same for the Linux path the name was already found at.
TextReader OpenStartupFileAt(const std::string& path, const Text& shownName);

// The next line, or an empty one once the file has ended. A read error
// shows "■ Cannot read <shownName>" and ends the program with its error.
Text ReadStartupLine(TextReader& reader, const Text& shownName);
// The same, but nullopt once the file has ended.
std::optional<Text> ReadStartupLineOrEnd(TextReader& reader, const Text& shownName);

}  // namespace tv
