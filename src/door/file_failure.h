// File operations whose failure names the file, and the steps of the
// session's end, which go on when one of them fails.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/dos_files.h"
#include "platform/file_lock.h"
#include "platform/text_types.h"

namespace tv {

// Shows "■ Cannot <what> <file>" on the sysop's screen (and on standard
// error), then raises the run-time error for errno `err`, or `fallback` when
// errno has no DOS number.
[[noreturn]] void FileFailed(const char* what, const Text& file, int err, int fallback);

// Reads the lines of an open file, at most `maxLines` of them (every line
// when 0). A read error shows "■ Cannot read <file>" and goes on as that
// run-time error.
std::vector<Text> ReadLinesNamingFile(TextReader& reader, const Text& file,
                                      std::size_t maxLines = 0);

// Waits (a bounded time) for the exclusive lock on `lockFile`; a lock that
// cannot be had ends the program through FileFailed as "lock <name>".
FileLock LockOrFail(const Text& lockFile);

// The lock of a file that is only appended to, taken on the file itself
// (created when absent). A lock held too long elsewhere ends the program as
// "lock <name>" (access denied); a file that cannot be opened at all as
// "write <name>".
FileLock LockAppendOrFail(const Text& file);

// A failed step of the session's end: what the sysop was told, and how the
// step ended (a run-time error with its address, or an exit code).
struct StepFailure {
    Text Message;  // "Cannot write TLVN.TRN" (CP437, without the "■ ")
    bool IsHalt = false;
    int Code = 0;  // the run-time error number, or the exit code of a halt
    uint16_t Segment = 0;
    uint16_t Offset = 0;
};

// Runs one step of the session's end (the drop-file write-back, the ledger,
// the history, a deposit, the error log). A run-time error or a halt it
// raises is noted and does not stop the steps after it. True when the step
// went through.
bool RunEndStep(const std::function<void()>& step);
// The failures noted so far, first one first.
const std::vector<StepFailure>& EndStepFailures();
// Ends the program as the first noted failure did, when there was one.
void RaiseFirstEndStepFailure();
// Tests: forget the noted failures.
void ClearEndStepFailures();

}  // namespace tv
