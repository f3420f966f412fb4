// A file operation that failed at the session's end or during play: the
// sysop is told which file it was, then the program ends with the DOS
// run-time error for it.
#pragma once
#include "platform/text_types.h"

namespace tv {

// Shows "■ Cannot <what> <file>" on the sysop's screen, then raises the
// run-time error for errno `err`, or `fallback` when errno has no DOS number.
[[noreturn]] void FileFailed(const char* what, const Text& file, int err, int fallback);

}  // namespace tv
