// The kit's debug log: one time-stamped line per step, appended to
// DEBUG<node>.RVD next to the program when the sysop asks for it.
#include "session/debug_log.h"

#include <cerrno>
#include <cstdio>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/halt.h"
#include "session/kit_state.h"

namespace tv {
namespace {

Text TwoDigits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v % 100);
    return buf;
}

}  // namespace

Text DebugDate() {
    const DosDateTime t = GetDosDateTime();
    return TwoDigits(t.Month) + "-" + TwoDigits(t.Day) + "-" + TwoDigits(t.Year % 100);
}

Text DebugTime() {
    const DosDateTime t = GetDosDateTime();
    return TwoDigits(t.Hour) + ":" + TwoDigits(t.Minute) + ":" + TwoDigits(t.Second) + "." +
           TwoDigits(t.Hundredths);
}

Text ClockTime() {
    const DosDateTime t = GetDosDateTime();
    return TwoDigits(t.Hour) + ":" + TwoDigits(t.Minute) + ":" + TwoDigits(t.Second);
}

namespace {
Text g_debugDir;
}  // namespace

void SetDebugLogDirectory(const Text& dir) {
    g_debugDir = dir;
    if (!g_debugDir.empty() && g_debugDir.back() != '/' && g_debugDir.back() != '\\') {
        g_debugDir += '/';
    }
}

Text DebugLogDirectory() {
    return g_debugDir.empty() ? Kit.ProgramDir : g_debugDir;
}

Text DebugLogName() {
    return DebugLogDirectory() + "DEBUG" + Kit.ThisNode + ".RVD";
}

void WriteDebugLog(const Text& message) {
    const Text msg = Cut(message);
    if (!Kit.DebugEnabled) return;
    const Text line = Cut(" % " + DebugDate() + "  " + DebugTime() + "   " + msg) + "\r\n";
    if (!AppendToFile(DebugLogName(), line)) {
        const int err = errno;
        // The bare run-time error would not say which file: an installed
        // door cannot write next to itself, and the sysop must learn that it
        // is the debug log. Named once; the way out tries the log again.
        static Text reported;
        const Text name = DebugLogName();
        if (reported != name) {
            reported = name;
            AddClosingReport(WithFileErrorReason("\xFE Cannot write " + name, err));
        }
        RunError(RunErrorFromErrno(err, rterr::kDiskWrite));
    }
}

}  // namespace tv
