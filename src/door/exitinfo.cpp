// EXITINFO.BBS at start-up: the read into SessionInfo, and the minutes to
// the BBS's next forced event.
#include "door/exitinfo.h"

#include "console/status_line.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/halt.h"
#include "session/debug_log.h"
#include "session/session_info.h"
#include "session/text.h"
#include "term/output.h"

namespace tv {

namespace {

using exitinfo::ReadFirstRecord;
using exitinfo::ReadResult;

// Characters from..from+1 (counted from 1) of the event time as a number;
// a part that is not a number counts as 0.
int16_t TimePart(const Text& text, std::size_t from) {
    if (text.size() < from) return 0;
    return StrToInt16(std::string_view(text).substr(from - 1, 2));
}

}  // namespace

void ReadExitInfoAtStartup(const Text& name) {
    WriteDebugLog("Searching for " + name);
    // Looked up once: where it was found is where it is read.
    const std::optional<std::string> found = DosFindFirst(name);
    if (!found) {
        WriteDebugLog("Could not find " + name);
        Halt(5);
    }
    WriteDebugLog("Reading EXITINFO.BBS");
    ExitInfoRecord rec;
    int err = 0;
    const std::string& path = *found;
    const ReadResult result = ReadFirstRecord(path, rec, err);
    switch (result) {
        case ReadResult::Ok:
            break;
        case ReadResult::OpenFailed:
            LocalPrintLine(0, 7, 0, WithFileErrorReason("\xFE Cannot open " + path, err));
            RunError(RunErrorFromErrno(err, rterr::kFileNotFound));
        case ReadResult::ReadFailed:
        case ReadResult::ShortFile: {
            // A short file, a directory or a FIFO: the record cannot be read.
            Text why;
            if (err == EISDIR) why = ": not a regular file";
            if (result == ReadResult::ShortFile) why = ": shorter than one record";
            LocalPrintLine(0, 7, 0, "\xFE Cannot read " + path + why);
            RunError(rterr::kDiskRead);
        }
    }
    Session.ExitInfo = rec;
    Session.RipMode = rec.Byte(exitinfo::kRipGraphics) != 0;
    Session.FlagsA = FlagPattern(rec.Byte(exitinfo::kFlagsA));
    Session.FlagsB = FlagPattern(rec.Byte(exitinfo::kFlagsA + 1));
    Session.FlagsC = FlagPattern(rec.Byte(exitinfo::kFlagsA + 2));
    Session.FlagsD = FlagPattern(rec.Byte(exitinfo::kFlagsA + 3));
}

int16_t MinutesToNextEvent() {
    const Text name = Session.DropFileDir + "exitinfo.bbs";
    if (!FileExists(name)) Halt(5);

    int16_t result = 1440;
    ExitInfoRecord rec;
    int err = 0;
    // A record that cannot be read counts as no event pending.
    if (ReadFirstRecord(ResolveDosPath(name), rec, err) == ReadResult::Ok &&
        rec.Byte(exitinfo::kEventForced) != 0 && rec.Byte(exitinfo::kEventStatus) == 1) {
        const Text eventTime = rec.Str(exitinfo::kEventTime, 5);
        const int16_t e = Wrap16(60L * TimePart(eventTime, 1) + TimePart(eventTime, 4));
        const DosDateTime now = GetDosDateTime();
        const int16_t n = Wrap16(60L * now.Hour + now.Minute);
        if (n > e) {
            result = Wrap16(1440L - n + e);
        } else if (n == e) {
            result = 1;
        } else {
            result = Wrap16(static_cast<long>(e) - n);
        }
        if (result > 6) result = Wrap16(result - 5L);
    }

    if (Status.StatusLineOn) DrawStatusLine();
    return result;
}

}  // namespace tv
