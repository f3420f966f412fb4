// The game's exit handler, run by the kit's exit procedure on every way out
// of the program, and the error log TLVN_ERR.LOG.
//
// The log is shared by every node that runs the game from this directory.
// A record is appended with one write while the log itself is locked, so
// records of different nodes never interleave.
//
// The handler settles the caller's time before it touches the log: a log
// that cannot be written must not cost the caller's minutes or leave the
// ledger unsaved. Every file step of the end runs even when an earlier one
// failed; each failure is on the sysop's screen and, where the log can still
// be written, in the log, and the program then ends with the first one.
#include "game/exit_handler.h"

#include <cerrno>
#include <exception>
#include <optional>

#include "door/file_failure.h"
#include "game/game_state.h"
#include "game/session_end.h"
#include "game/session_record.h"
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

void AppendRecord(const Text& record) {
    // Opening the lock creates the log when it is absent.
    FileLock log = LockAppendOrFail(kErrorLog);
    if (!AppendToFile(kErrorLog, record)) FileFailed("write", kErrorLog, errno, rterr::kDiskWrite);
}

// An exit record: the date, the caller and the reason.
Text ExitRecord(const Text& reason) {
    return DebugDate() + "\r\n" + "User online: " + Session.UserName + "\r\n" + reason + "\r\n\r\n";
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

// The five lines of a run-time error on the local screen; returns its log record.
Text ShowRunTimeError() {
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
    return record;
}

// The records of the failed steps so far, one exit record each, with the
// file's name as the reason.
Text FailureRecords() {
    Text records;
    for (const StepFailure& f : EndStepFailures()) {
        const char* reason = f.IsHalt ? ReasonText(f.Code) : nullptr;
        records +=
            ExitRecord(reason ? Text(reason)
                              : f.Message + " (" + (f.IsHalt ? "exit code " : "run-time error ") +
                                    IntToStr(f.Code) + ")");
    }
    return records;
}

// How the session ended: an exit code, or a run-time error's number.
struct Ending {
    int code = 0;
    bool runTime = false;
};

// The ending an exception raised during the session's end carries (an
// exit while the summary waits for a key), if any.
std::optional<Ending> EndingOf(const std::exception_ptr& e) {
    if (!e) return std::nullopt;
    try {
        std::rethrow_exception(e);
    } catch (const HaltRequest& h) {
        return Ending{h.code, false};
    } catch (const RunErrorRequest& r) {
        return Ending{r.number, true};
    } catch (...) {
    }
    return std::nullopt;
}

// The session record's line, the last file step before the error log: the
// exit code the program ends with (the first failed step's, else the one
// that ended the session) and the reason, with the failed steps named.
void RecordSession(Ending ending, const std::exception_ptr& later) {
    const bool runTimeError = ending.runTime;
    if (const auto e = EndingOf(later)) ending = *e;
    const char* text = ending.runTime     ? nullptr
                       : ending.code == 0 ? "Quit"
                                          : ReasonText(ending.code);
    Text reason = text ? Text(text) : "Run-time error " + IntToStr(ending.code);
    const auto& failures = EndStepFailures();
    for (const StepFailure& f : failures) reason += "; " + f.Message;
    // A run-time error keeps its number; otherwise the first failure's wins.
    const int exitCode = !runTimeError && !failures.empty() ? failures.front().Code : ending.code;
    RunEndStep([&] { WriteSessionRecord(exitCode, reason); });
}

}  // namespace

void LogExit(const Text& reason) {
    AppendRecord(ExitRecord(reason));
}

void GameExitHandler() {
    // Anything that ends the program while the session ends does so once
    // the log has been written.
    std::exception_ptr later;
    if (Termination.ErrorPending) {
        const Text record = ShowRunTimeError();
        try {
            EndSession(10);
        } catch (...) {
            later = std::current_exception();
        }
        // No further report after the handler; the exit code stays the
        // error number, which came before any failure of the settlement.
        Termination.ErrorPending = false;
        RecordSession({Termination.ExitCode, true}, nullptr);
        const Text failures = FailureRecords();
        RunEndStep([&] { AppendRecord(record + failures); });
        if (later) std::rethrow_exception(later);
        return;
    }
    // The DOS exit code is its low byte.
    int code = Termination.ExitCode & 0xFF;
    // An exit raised while the summary waits for a key ends the program with
    // its own code.
    try {
        if (!Game.SessionEnded) {
            EndSession(static_cast<uint8_t>(code));
        } else if (code == 4 || code == 5) {
            // A missing drop file ends the program at start-up, before the
            // caller is admitted; the sysop still gets its reason line.
            // Nothing is settled for these codes in any case.
            EndSession(static_cast<uint8_t>(code));
        }
    } catch (...) {
        later = std::current_exception();
    }
    RecordSession({code, false}, later);
    const char* reason = ReasonText(code);
    const Text records = (reason ? ExitRecord(reason) : Text()) + FailureRecords();
    if (!records.empty()) RunEndStep([&] { AppendRecord(records); });
    RaiseFirstEndStepFailure();
    if (later) std::rethrow_exception(later);
}

}  // namespace tv
