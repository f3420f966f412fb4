#include "door/file_failure.h"

#include <cerrno>
#include <optional>

#include "platform/halt.h"
#include "platform/sysop_terminal.h"
#include "session/text.h"
#include "term/output.h"

namespace tv {

namespace {

std::vector<StepFailure>& Failures() {
    static std::vector<StepFailure> failures;
    return failures;
}

// The message of the last FileFailed, taken by the step that raised it.
std::optional<Text>& LastMessage() {
    static std::optional<Text> message;
    return message;
}

void TellSysop(const Text& message) {
    const Text line = "\xFE " + message;
    LocalPrintLine(0, 7, 0, line);
    // A headless console copies the line to standard error itself; a drawn
    // one is gone when the program ends, so the line is repeated there.
    if (!SysopTerminalHeadless()) AddClosingReport(line);
}

}  // namespace

void FileFailed(const char* what, const Text& file, int err, int fallback) {
    const Text message = WithFileErrorReason(Text("Cannot ") + what + " " + file, err);
    TellSysop(message);
    LastMessage() = message;
    RunError(RunErrorFromErrno(err, fallback));
}

std::vector<Text> ReadLinesNamingFile(TextReader& reader, const Text& file, std::size_t maxLines) {
    std::vector<Text> lines;
    try {
        Text line;
        while ((maxLines == 0 || lines.size() < maxLines) && reader.ReadLine(line))
            lines.push_back(line);
    } catch (const RunErrorRequest&) {
        const Text message = "Cannot read " + file;
        TellSysop(message);
        LastMessage() = message;
        throw;
    }
    return lines;
}

FileLock LockOrFail(const Text& lockFile) {
    auto lock = FileLock::Acquire(lockFile);
    if (!lock) FileFailed("lock", lockFile, errno, rterr::kAccessDenied);
    return std::move(*lock);
}

FileLock LockAppendOrFail(const Text& file) {
    auto lock = FileLock::Acquire(file);
    if (!lock) {
        const bool busy = errno == EAGAIN || errno == EINTR;
        FileFailed(busy ? "lock" : "write", file, errno,
                   busy ? rterr::kAccessDenied : rterr::kDiskWrite);
    }
    return std::move(*lock);
}

bool RunEndStep(const std::function<void()>& step) {
    LastMessage().reset();
    StepFailure failure;
    try {
        step();
        return true;
    } catch (const RunErrorRequest& r) {
        failure.Code = r.number;
        failure.Segment = r.segment;
        failure.Offset = r.offset;
    } catch (const HaltRequest& h) {
        failure.IsHalt = true;
        failure.Code = h.code;
    }
    if (LastMessage()) {
        failure.Message = *LastMessage();
    } else {
        // Not a named file failure (a drop file missing at the write-back):
        // the sysop has its reason already, or gets the number here.
        failure.Message =
            (failure.IsHalt ? "Exit code " : "Run-time error ") + IntToStr(failure.Code);
        if (!failure.IsHalt) TellSysop(failure.Message);
    }
    LastMessage().reset();
    Failures().push_back(failure);
    return false;
}

const std::vector<StepFailure>& EndStepFailures() {
    return Failures();
}

void RaiseFirstEndStepFailure() {
    if (Failures().empty()) return;
    const StepFailure& f = Failures().front();
    if (f.IsHalt) throw HaltRequest{f.Code};
    throw RunErrorRequest{f.Code, f.Segment, f.Offset};
}

void ClearEndStepFailures() {
    Failures().clear();
    LastMessage().reset();
}

}  // namespace tv
