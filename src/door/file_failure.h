// File operations whose failure names the file: the sysop is told which
// file it was, then the program ends with the DOS run-time error for it.
#pragma once
#include <cstddef>
#include <vector>

#include "platform/dos_files.h"
#include "platform/file_lock.h"
#include "platform/text_types.h"

namespace tv {

// Shows "■ Cannot <what> <file>" on the sysop's screen, then raises the
// run-time error for errno `err`, or `fallback` when errno has no DOS number.
[[noreturn]] void FileFailed(const char* what, const Text& file, int err, int fallback);

// Reads the lines of an open file, at most `maxLines` of them (every line
// when 0). A read error shows "■ Cannot read <file>" and goes on as that
// run-time error.
std::vector<Text> ReadLinesNamingFile(TextReader& reader, const Text& file,
                                      std::size_t maxLines = 0);

// Waits for the exclusive lock on `lockFile`; a lock that cannot be had
// ends the program through FileFailed.
FileLock LockOrFail(const Text& lockFile);

}  // namespace tv
