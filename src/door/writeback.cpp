// Writing the adjusted time back into the drop files, so that the BBS goes
// on with the caller's new time limit when the door returns.
//
// Each call works on the files as they are on disk at that moment, so calls
// add up. Both files are replaced whole: the new EXITINFO.BBS and the new
// DORINFO1.DEF are written to a temporary file beside the old one and
// renamed over it, so a door stopped in the middle leaves the BBS either
// the old file or the new one, never a truncated one.
#include "door/writeback.h"

#include <cerrno>
#include <string>
#include <vector>

#include "console/status_line.h"
#include "door/exitinfo.h"
#include "door/file_failure.h"
#include "platform/dos_files.h"
#include "platform/halt.h"
#include "session/session_info.h"
#include "session/text.h"
#include "term/output.h"

namespace tv {

namespace {

constexpr std::size_t kDorinfoLines = 12;

// Changes the two time fields of the EXITINFO.BBS record on disk; returns
// the new time limit. Every byte not changed is written back as read.
uint16_t UpdateExitInfo(int16_t todayDelta, long limitDelta, bool stopAtZero) {
    Text name = Session.DropFileDir + "exitinfo.bbs";
    if (!FileExists(name)) Halt(5);
    auto data = ReadWholeFile(name);
    if (!data) FileFailed("read", "EXITINFO.BBS", errno, rterr::kFileNotFound);
    if (data->size() < exitinfo::kRecordSize)
        FileFailed("read", "EXITINFO.BBS", 0, rterr::kDiskRead);

    ExitInfoRecord rec;
    rec.LoadRaw(std::string_view(*data).substr(0, exitinfo::kRecordSize));
    rec.SetI16(exitinfo::kTodayMinutes, Wrap16(rec.I16(exitinfo::kTodayMinutes) + todayDelta));
    long limit = static_cast<long>(rec.U16(exitinfo::kTimeLimit)) + limitDelta;
    if (stopAtZero && limit < 0) limit = 0;
    uint16_t newLimit = WrapU16(limit);
    rec.SetU16(exitinfo::kTimeLimit, newLimit);

    std::string content(rec.Raw());
    content.append(*data, exitinfo::kRecordSize, std::string::npos);  // anything after record 1
    if (!ReplaceFileAtomically(name, content))
        FileFailed("write", "EXITINFO.BBS", errno, rterr::kDiskWrite);
    return newLimit;
}

// Rewrites DORINFO1.DEF as exactly 12 lines: lines 1 to 11 as they are on
// disk (cut to 255, spaces kept) and line 12 the new time limit. A Ctrl-Z
// ends the file here as it does for GetDorinfo; carried into the new file
// it would end it again before the time limit for a DOS reader.
void UpdateDorinfo(uint16_t timeLimit) {
    Text name = Session.DropFileDir + "dorinfo1.def";
    if (!FileExists(name)) Halt(4);
    auto reader = TextReader::Open(name, /*stopAtCtrlZ=*/true);
    if (!reader) FileFailed("read", "DORINFO1.DEF", errno, rterr::kFileNotFound);
    std::vector<Text> lines = ReadLinesNamingFile(*reader, "DORINFO1.DEF", kDorinfoLines);
    lines.resize(kDorinfoLines);
    lines[kDorinfoLines - 1] =
        static_cast<int16_t>(timeLimit) > 0 ? IntToStr(timeLimit) : Text("0");
    if (!ReplaceFileAtomically(name, JoinDosLines(lines)))
        FileFailed("write", "DORINFO1.DEF", errno, rterr::kDiskWrite);
}

void RedrawStatusLine() {
    if (Status.StatusLineOn) DrawStatusLine();
}

}  // namespace

void AddTime(int16_t minutes) {
    uint16_t limit = UpdateExitInfo(Wrap16(-static_cast<long>(minutes)), minutes, false);
    Session.MinutesLeft = Wrap16(Session.MinutesLeft + minutes);
    UpdateDorinfo(limit);
    RedrawStatusLine();
}

// The time limit stops at 0: a limit taken below zero would wrap round to
// some 45 days online.
void SubtractTime(int16_t minutes) {
    uint16_t limit = UpdateExitInfo(minutes, -static_cast<long>(minutes), true);
    UpdateDorinfo(limit);
    Session.MinutesLeft = Wrap16(Session.MinutesLeft - minutes);
    RedrawStatusLine();
}

}  // namespace tv
