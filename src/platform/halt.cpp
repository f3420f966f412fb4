// Program termination: Halt and RunError unwind to RunProgram by exception;
// RunProgram then runs the exit-procedure chain, the shutdown actions and the
// run-time error report.
#include "platform/halt.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/sysop_terminal.h"
#include "platform/wake_latency.h"

extern "C" char __executable_start;

namespace tv {

TerminationState Termination;
ExitProcedure ExitProc = nullptr;

namespace {

// Errors the run-time support raises for failures that are not file errors.
constexpr int kHeapOverflow = 203;
constexpr int kUnhandledException = 217;

std::vector<std::function<void()>>& ShutdownActions() {
    static std::vector<std::function<void()>> actions;
    return actions;
}

// A run-time error is now pending with this number and address.
void NoteRunError(int number, uint16_t segment, uint16_t offset) {
    Termination.ExitCode = number;
    Termination.ErrorPending = true;
    Termination.ErrorSegment = segment;
    Termination.ErrorOffset = offset;
}

// A Halt ends the program with its code and no error address.
void NoteHalt(int code) {
    Termination.ExitCode = code;
    Termination.ErrorPending = false;
    Termination.ErrorSegment = 0;
    Termination.ErrorOffset = 0;
}

// Runs `fn`, turning every way out by exception into the termination state.
// Returns true when `fn` returned normally.
template <typename Fn>
bool RunGuarded(Fn&& fn) {
    try {
        fn();
        return true;
    } catch (const HaltRequest& h) {
        NoteHalt(h.code);
    } catch (const RunErrorRequest& r) {
        NoteRunError(r.number, r.segment, r.offset);
    } catch (const std::bad_alloc&) {
        NoteRunError(kHeapOverflow, 0, 0);
    } catch (...) {
        NoteRunError(kUnhandledException, 0, 0);
    }
    return false;
}

std::vector<std::string>& ClosingReports() {
    static std::vector<std::string> reports;
    return reports;
}

void RunExitChain() {
    Termination.InExitChain = true;
    // A Halt or RunError escaping an exit procedure ends the chain at once:
    // the procedures not yet run are skipped, none runs a second time.
    RunGuarded([] {
        while (ExitProc != nullptr) {
            ExitProcedure p = ExitProc;
            ExitProc = nullptr;
            p();
        }
    });
    ExitProc = nullptr;
    Termination.InExitChain = false;
}

void RunShutdownActions() {
    auto& actions = ShutdownActions();
    while (!actions.empty()) {
        std::function<void()> action = std::move(actions.back());
        actions.pop_back();
        try {
            action();
        } catch (...) {
            // Shutdown must go on whatever one action does.
        }
    }
}

}  // namespace

void Halt(int code) {
    throw HaltRequest{code};
}

void RunError(int number) {
    const uintptr_t site = reinterpret_cast<uintptr_t>(__builtin_return_address(0)) -
                           reinterpret_cast<uintptr_t>(&__executable_start);
    const uint32_t low = static_cast<uint32_t>(site);
    throw RunErrorRequest{number, static_cast<uint16_t>(low >> 16),
                          static_cast<uint16_t>(low & 0xFFFF)};
}

int RunErrorFromErrno(int err, int fallback) {
    switch (err) {
        case ENOENT:
            return rterr::kFileNotFound;
        case ENOTDIR:
            return rterr::kPathNotFound;
        case EMFILE:
        case ENFILE:
            return rterr::kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
            return rterr::kAccessDenied;
        default:
            return fallback;
    }
}

std::string FileErrorReason(int err) {
    switch (err) {
        case 0:
            return "";
        case EACCES:
        case EPERM:
            return "permission denied";
        case ENOSPC:
            return "no space left on device";
        case EDQUOT:
            return "disk quota exceeded";
        case ENOTDIR:
            return "not a directory";
        case EISDIR:
            return "is a directory";
        case EINVAL:  // the file layer's answer for a FIFO, a device or a directory
            return "not a regular file";
        case ENOENT:
            return "no such file or directory";
        case EROFS:
            return "read-only file system";
        case EAGAIN:
            return "held by another node";
        case EIO:
            return "input/output error";
        default: {
            // The system's own words, in lower case like the others.
            std::string text = std::strerror(err);
            if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] += 'a' - 'A';
            return text;
        }
    }
}

std::string WithFileErrorReason(const std::string& message, int err) {
    const std::string reason = FileErrorReason(err);
    return reason.empty() ? message : message + ": " + reason;
}

void AddShutdownAction(std::function<void()> action) {
    if (action) ShutdownActions().push_back(std::move(action));
}

void AddClosingReport(std::string line) {
    ClosingReports().push_back(std::move(line));
}

int RunProgram(const std::function<void()>& body) {
    // Every wake of the program (a key, a hang-up signal, a finished disk
    // write of the settlement) then waits less for a busy processor.
    AskForShortSlices();
    RunGuarded([&] { body(); });
    RunExitChain();
    RunShutdownActions();
    const bool stderrIsTheSysops = !StderrReachesCaller();
    if (stderrIsTheSysops) {
        for (const std::string& line : ClosingReports()) {
            const std::string text = Cp437ToUtf8(line) + "\n";
            std::fwrite(text.data(), 1, text.size(), stderr);
        }
    }
    ClosingReports().clear();
    if (Termination.ErrorPending && stderrIsTheSysops) {
        std::fprintf(stderr, "Runtime error %d at %04X:%04X.\n", Termination.ExitCode,
                     static_cast<unsigned>(Termination.ErrorSegment),
                     static_cast<unsigned>(Termination.ErrorOffset));
        std::fflush(stderr);
    }
    return Termination.ExitCode & 0xFF;
}

void ResetTermination() {
    Termination = TerminationState{};
    ExitProc = nullptr;
    ShutdownActions().clear();
    ClosingReports().clear();
}

}  // namespace tv
