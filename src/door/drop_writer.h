// Writing a caller's drop files, DORINFO1.DEF and EXITINFO.BBS, into a
// directory. tlvn-mkdrop and tlvn-bridge both write through here, so the door
// always finds the files in one form.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "door/exitinfo.h"

namespace tv {

// The twelve lines of DORINFO1.DEF, as the door reads them.
struct DorinfoLines {
    std::string BBSName;          // line 1
    std::string SysopFirst;       // line 2
    std::string SysopLast;        // line 3
    std::string Port = "COM0";    // line 4: COM0 local, COMn a port
    std::string Baud = "0 BAUD";  // line 5
    std::string Network = "0";    // line 6
    std::string UserFirst;        // line 7
    std::string UserLast;         // line 8
    std::string Location;         // line 9
    long Graphics = 1;            // line 10: 0 plain text, 1 ANSI
    long Security = 0;            // line 11
    long Minutes = 0;             // line 12, minutes left
};

// "First Last" as the two DORINFO name lines: split at the first blank.
std::pair<std::string, std::string> SplitDorinfoName(std::string_view full);

// The file's bytes: twelve lines, each ended by CR LF (or a bare LF).
std::string DorinfoText(const DorinfoLines& lines, bool lfOnly = false);

// A record with the fields a new caller starts with: time limit, security,
// screen length; minutes used today 0; every other byte 0.
ExitInfoRecord NewExitInfoRecord(uint16_t timeLimit, uint16_t security, uint16_t screenLength);

struct DropFileNames {
    std::string Dorinfo = "DORINFO1.DEF";
    std::string ExitInfo = "EXITINFO.BBS";
};

// How far the written files must survive.
enum class DropDurability {
    // Flushed to the disk before the rename: the files outlive a crash.
    Synced,
    // Only renamed into place, the old file removed first: a reader never
    // finds half a file, but a crash may leave the old ones or none. For
    // files that are written afresh before every run of the door and read
    // by it at once (tlvn-bridge).
    RenamedOnly,
};

// Writes both files into `dir` (a Linux path to an existing directory).
// Each file is written to a temporary file there and renamed into place
// (flushed to the disk first when `durability` says so), so the door never
// finds half a file; files of the same name in another letter case are
// removed first, so the door finds only these. Returns "" on success, else
// a message naming the file and the reason.
std::string WriteDropFiles(const std::string& dir, const DropFileNames& names,
                           std::string_view dorinfo, std::string_view exitinfo,
                           DropDurability durability = DropDurability::Synced);

}  // namespace tv
