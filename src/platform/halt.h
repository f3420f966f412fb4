// Program termination: the DOS "end with exit code n" and run-time errors,
// and the exit-procedure chain that runs once on every way out.
//
// Halt() and RunError() unwind to RunProgram() by exception. RunProgram()
// then runs the exit-procedure chain (the kit installs DoorExitProc there).
// A Halt or RunError raised while the chain runs ends the program at once
// with the new code; no exit procedure runs a second time. On every path
// the shutdown actions (flush the caller link, restore terminal modes) run
// last.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace tv {

// Classic DOS run-time error numbers.
namespace rterr {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kDiskRead = 100;
inline constexpr int kDiskWrite = 101;
inline constexpr int kFileNotAssigned = 102;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kNotOpenForInput = 104;
inline constexpr int kNotOpenForOutput = 105;
inline constexpr int kInvalidNumeric = 106;
}  // namespace rterr

// Thrown by Halt(); carries the exit code.
struct HaltRequest {
    int code;
};
// Thrown by RunError(); carries the error number and the error address.
struct RunErrorRequest {
    int number;
    uint16_t segment;
    uint16_t offset;
};

// What the exit procedures see while they run.
struct TerminationState {
    int ExitCode = 0;           // the program's exit code
    bool ErrorPending = false;  // a run-time error is pending (an error address is set)
    uint16_t ErrorSegment = 0;  // the failing code address, as segment and offset
    uint16_t ErrorOffset = 0;
    bool InExitChain = false;  // the exit procedures are running
};
extern TerminationState Termination;

// End the program with exit code `code`, from anywhere.
[[noreturn]] void Halt(int code);

// End the program with run-time error `number`. The error address is a
// stable stand-in for the failing call site: the caller's code offset in the
// executable, split into two 16-bit words.
[[noreturn]] __attribute__((noinline)) void RunError(int number);

// The run-time error number for an errno value of a failed file operation,
// or `fallback` when errno has no DOS counterpart.
int RunErrorFromErrno(int err, int fallback);

// Why a file operation failed, in a few words for the sysop ("permission
// denied", "no space left on device", "not a directory", "is a directory";
// "held by another
// node" for a lock that stayed taken), or an empty text when errno is 0.
std::string FileErrorReason(int err);
// `message` + ": " + FileErrorReason(err), or `message` alone for errno 0.
std::string WithFileErrorReason(const std::string& message, int err);

// The exit-procedure chain: the head of the chain. An exit procedure that
// wants the previous one to run next puts it back here (as DoorExitProc does).
using ExitProcedure = void (*)();
extern ExitProcedure ExitProc;

// Actions run last on every way out (flush the link, restore terminal modes).
// They run in reverse order of registration and must not throw.
void AddShutdownAction(std::function<void()> action);

// A line (CP437) for the sysop's standard error, printed by RunProgram once
// the shutdown actions have restored the terminal, before the run-time
// error report. For messages that were drawn on the console, which is gone
// by then.
void AddClosingReport(std::string line);

// Asks for short time slices (platform/wake_latency.h), runs `body` as the
// program, then the exit-procedure chain once, then the shutdown actions;
// prints the closing reports and the run-time error report ("Runtime error
// n at SSSS:OOOO.") when an error is still pending. Neither goes to a
// standard error that is the caller's line (with /STDIO), where the caller
// would read the sysop's diagnostics. Returns the exit code.
int RunProgram(const std::function<void()>& body);

// For tests: forget the chain, the shutdown actions and the termination state.
void ResetTermination();

}  // namespace tv
