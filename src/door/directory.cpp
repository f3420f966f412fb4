// Directory checks and file sizes.
#include "door/directory.h"

#include <sys/stat.h>

#include "door/kit_startup.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/halt.h"
#include "platform/sysop_terminal.h"
#include "session/debug_log.h"
#include "term/output.h"

namespace tv {

// Tests a directory by entering it and returning to the saved current one; a failed entry shows
// and logs the path, then ends the program. File sizes come from a name lookup followed by stat.
Text CheckDirectory(const Text& dirIn) {
    Text dir = dirIn;
    // Dropped here and put back at the return, so "C:\DOOR" and "C:\DOOR\" both give "C:\DOOR\"; a
    // lone "\" becomes empty and skips the change.
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    const auto saved = DosCurrentDir();
    if (!saved) Halt(6);
    if (!dir.empty() && !DosChangeDir(dir)) DirectoryError(dir);
    DosChangeDir(*saved);
    return dir + "\\";
}

void DirectoryError(const Text& dir) {
    PrintLine(0, 15, 0, "A Directory Change error has occured trying to locate");
    PrintLine(0, 10, 0, dir);
    // Without a console the sysop would never see the lines above.
    if (SysopTerminalHeadless()) {
        SysopMessage("A Directory Change error has occured trying to locate");
        SysopMessage(dir);
    }
    Delay(2000);
    WriteDebugLog("Error Locating : " + dir);
    if (Kit.DebugEnabled) Delay(2000);
    Halt(6);
}

int32_t FileSize(const Text& name) {
    const auto path = DosFindFirstFile(name);
    if (!path) return 0;
    struct stat st {};
    // A failed stat also gives 0, so callers cannot tell it from an empty file.
    if (stat(path->c_str(), &st) != 0) return 0;
    return static_cast<int32_t>(st.st_size);
}

}  // namespace tv
