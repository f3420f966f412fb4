// What the bridge takes from a BBS's drop file: the caller and the session,
// whatever the file's format. Only the fields the door's drop files and the
// write-back need are kept; the caller's password is never among them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace tv::bridge {

enum class DropType { Door32, DoorSys, Dorinfo };

const char* DropTypeName(DropType type);

struct BbsCaller {
    DropType Type = DropType::Dorinfo;
    int LineCount = 0;  // lines in the file (DOOR.SYS: 31 or 52 form)

    std::string BBSName;
    std::string SysopName;  // "First Last"
    std::string UserName;   // "First Last" (the real name where the file has both)
    std::string Alias;
    std::string Location;
    std::string Baud;  // as the file gives it

    // The connection. CommType is DOOR32.SYS line 1 (0 local, 1 serial,
    // 2 telnet); the other formats give 0 for a local session and 1 for a
    // port. Handle is DOOR32.SYS line 2; ComPort the COM port the file names
    // (0 when none).
    int CommType = 0;
    std::optional<long> Handle;
    int ComPort = 0;

    long Node = 0;
    long UserNumber = -1;  // the caller's user record number, -1 when not given
    long Security = 0;
    long MinutesLeft = 0;
    bool Ansi = false;
    bool Rip = false;
    int ScreenLength = 24;
    std::optional<std::string> NextEvent;  // "HH:MM" (DOOR.SYS line 37)
    std::optional<long> TimeCredits;       // DOOR.SYS line 42 (52-line form)
};

}  // namespace tv::bridge
