// The game's exit handler, run by the kit's exit procedure on every way out
// of the program, and the error log TLVN_ERR.LOG.
//
// The log is shared by every node that runs the game from this directory.
// A record is appended with one write while the log itself is locked, so
// records of different nodes never interleave.
#include "game/exit_handler.h"

#include <cerrno>

#include "door/file_failure.h"
#include "game/game_state.h"
#include "game/session_end.h"
#include "platform/dos_files.h"
#include "platform/file_lock.h"
#include "platform/halt.h"
#include "session/debug_log.h"
#include "session/session_info.h"
#include "session/text.h"
#include "term/output.h"

namespace tv {

namespace {

constexpr const char* kErrorLog = "TLVN_ERR.LOG";

// A failure here ends the program at once with the run-time error; the
// sysop is told which file it was.
[[noreturn]] void CannotWriteLog(int err) {
    FileFailed("write", kErrorLog, err, rterr::kDiskWrite);
}

FileLock OpenErrorLog() {
    // Opening the lock creates the log when it is absent.
    auto lock = FileLock::Acquire(kErrorLog);
    if (!lock) CannotWriteLog(errno);
    return std::move(*lock);
}

void AppendRecord(const Text& record) {
    if (!AppendToFile(kErrorLog, record)) CannotWriteLog(errno);
}

const char* ReasonText(int exitCode) {
    switch (exitCode) {
        case 1:
            return "Carrier dropped";
        case 2:
            return "Time limit exceeded";
        case 3:
            return "User inactive";
        case 4:
        case 5:
            return "EXITINFO.BBS, DORINFOx.DEF or DOOR.SYS not found";
        case 6:
            return "Directory change/read error";
        case 7:
            return "CTS Timeout error";
        default:
            return nullptr;
    }
}

void HandleRunTimeError() {
    FileLock log = OpenErrorLog();
    Text number = IntToStr(Termination.ExitCode);
    Text segment = HexWord(Termination.ErrorSegment);
    Text offset = HexWord(Termination.ErrorOffset);

    LocalPrintLine(0, 7, 0, "Run-time error occurred");
    LocalPrintLine(0, 7, 0, "Exitcode = " + number);
    LocalPrintLine(0, 7, 0, "Address of error:");
    LocalPrintLine(0, 7, 0, "  Segment: " + segment);
    LocalPrintLine(0, 7, 0, "  Offset:  " + offset);

    Text record;
    record += IntToStr(Game.LedgerDay) + "\r\n";
    record += "User online: " + Session.UserName + "\r\n";
    record += "Run-time error occurred\r\n";
    record += "Exitcode = " + number + "\r\n";
    record += "Address of error:\r\n";
    record += "  Segment: " + segment + "\r\n";
    record += "  Offset:  " + offset + "\r\n";
    record += "\r\n";
    AppendRecord(record);
}

}  // namespace

void LogExit(const Text& reason) {
    FileLock log = OpenErrorLog();
    AppendRecord(DebugDate() + "\r\n" + "User online: " + Session.UserName + "\r\n" + reason +
                 "\r\n\r\n");
}

void GameExitHandler() {
    if (Termination.ErrorPending) {
        HandleRunTimeError();
        EndSession(10);
        // No further report after the handler; the exit code stays the
        // error number.
        Termination.ErrorPending = false;
        return;
    }
    // The DOS exit code is its low byte.
    int code = Termination.ExitCode & 0xFF;
    if (const char* reason = ReasonText(code)) LogExit(reason);
    if (!Game.SessionEnded) {
        EndSession(static_cast<uint8_t>(code));
    } else if (code == 4 || code == 5) {
        // A missing drop file ends the program at start-up, before the caller
        // is admitted; the sysop still gets its reason line. Nothing is
        // settled for these codes in any case.
        EndSession(static_cast<uint8_t>(code));
    }
}

}  // namespace tv
