// Writing the adjusted time back into the drop files, so that the BBS goes
// on with the caller's new time limit when the door returns.
//
// Each call works on the files as they are on disk at that moment, so calls
// add up. Both files belong to the BBS and are written in place, keeping
// their identity: the BBS may own the directory and not let the door create
// files there, may keep hard links to them, or hold them open. EXITINFO.BBS
// gets one positioned write of the changed record over record 1, so it is
// never shorter than a whole record; DORINFO1.DEF gets its 12 new lines from
// offset 0 in one write and is then cut to their length. Neither takes a
// lock shared with other nodes, so nothing another node holds can keep the
// caller's minutes from the BBS. The two files go to the disk together:
// each write-out is started as soon as the file is written, and both are
// waited for before the call returns, so the minutes are on the disk before
// anything after them is done.
#include "door/writeback.h"

#include <cerrno>
#include <optional>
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
// the new time limit. Every byte not changed is written back as read. A
// record that cannot be written is noted in `writeFailed` (the run-time
// error it raised), and the new limit is still returned, so that
// DORINFO1.DEF, which many BBSes read instead, gets the caller's time. The
// record's way to the disk is left in `flush`.
uint16_t UpdateExitInfo(int16_t todayDelta, long limitDelta, bool stopAtZero,
                        std::optional<RunErrorRequest>& writeFailed, PendingFlush& flush) {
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

    try {
        if (!WriteInPlaceAt(name, 0, rec.Raw(), &flush))
            FileFailed("write", "EXITINFO.BBS", errno, rterr::kDiskWrite);
    } catch (const RunErrorRequest& r) {
        writeFailed = r;
    }
    return newLimit;
}

// Rewrites DORINFO1.DEF as exactly 12 lines: lines 1 to 11 as they are on
// disk (cut to 255, spaces kept) and line 12 the new time limit. A Ctrl-Z
// ends the file here as it does for GetDorinfo; carried into the new file
// it would end it again before the time limit for a DOS reader. The file's
// way to the disk is left in `flush`.
void UpdateDorinfo(uint16_t timeLimit, PendingFlush& flush) {
    Text name = Session.DropFileDir + "dorinfo1.def";
    if (!FileExists(name)) Halt(4);
    auto reader = TextReader::Open(name, /*stopAtCtrlZ=*/true);
    if (!reader) FileFailed("read", "DORINFO1.DEF", errno, rterr::kFileNotFound);
    std::vector<Text> lines = ReadLinesNamingFile(*reader, "DORINFO1.DEF", kDorinfoLines);
    lines.resize(kDorinfoLines);
    lines[kDorinfoLines - 1] =
        static_cast<int16_t>(timeLimit) > 0 ? IntToStr(timeLimit) : Text("0");
    if (!RewriteInPlace(name, JoinDosLines(lines), &flush))
        FileFailed("write", "DORINFO1.DEF", errno, rterr::kDiskWrite);
}

// Waits for both files to reach the disk. A refused EXITINFO.BBS is noted
// in `exitInfoFailed` as its write would be; a refused DORINFO1.DEF raises
// its error at once.
void FinishBoth(PendingFlush& exitInfo, PendingFlush& dorinfo,
                std::optional<RunErrorRequest>& exitInfoFailed) {
    try {
        if (!exitInfo.Finish()) FileFailed("write", "EXITINFO.BBS", errno, rterr::kDiskWrite);
    } catch (const RunErrorRequest& r) {
        if (!exitInfoFailed) exitInfoFailed = r;
    }
    if (!dorinfo.Finish()) FileFailed("write", "DORINFO1.DEF", errno, rterr::kDiskWrite);
}

void RedrawStatusLine() {
    if (Status.StatusLineOn) DrawStatusLine();
}

}  // namespace

// A failed EXITINFO.BBS write is raised once DORINFO1.DEF has been tried.
void AddTime(int16_t minutes) {
    std::optional<RunErrorRequest> exitInfoFailed;
    PendingFlush exitInfo, dorinfo;
    uint16_t limit = UpdateExitInfo(Wrap16(-static_cast<long>(minutes)), minutes, false,
                                    exitInfoFailed, exitInfo);
    Session.MinutesLeft = Wrap16(Session.MinutesLeft + minutes);
    UpdateDorinfo(limit, dorinfo);
    FinishBoth(exitInfo, dorinfo, exitInfoFailed);
    RedrawStatusLine();
    if (exitInfoFailed) throw *exitInfoFailed;
}

// The time limit stops at 0: a limit taken below zero would wrap round to
// some 45 days online.
void SubtractTime(int16_t minutes) {
    std::optional<RunErrorRequest> exitInfoFailed;
    PendingFlush exitInfo, dorinfo;
    uint16_t limit =
        UpdateExitInfo(minutes, -static_cast<long>(minutes), true, exitInfoFailed, exitInfo);
    UpdateDorinfo(limit, dorinfo);
    FinishBoth(exitInfo, dorinfo, exitInfoFailed);
    Session.MinutesLeft = Wrap16(Session.MinutesLeft - minutes);
    RedrawStatusLine();
    if (exitInfoFailed) throw *exitInfoFailed;
}

}  // namespace tv
