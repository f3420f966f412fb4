// The door's command line as the bridge runs it.
#include "bridge/door_command.h"

#include <fcntl.h>

#include <cctype>
#include <cstdlib>

#include "bridge/drop_lines.h"

namespace tv::bridge {

namespace {

// Takes "/H" or "/h" followed by digits alone: "/H12" passes, a bare "/H" and "/H-1" do not. The
// number may still be too long for an int, so a caller that converts it checks the length first.
bool IsHandleSwitch(const std::string& p) {
    if (p.size() <= 2 || p[0] != '/' || (p[1] != 'h' && p[1] != 'H')) return false;
    for (std::size_t i = 2; i < p.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(p[i]))) return false;
    return true;
}

// A later switch overwrites an earlier one, so "/H5 /H7" gives "/H7"; an empty result means there
// is none. Element 0 is the program name and is skipped.
std::string LastHandleSwitch(const std::vector<std::string>& doorArgv) {
    std::string sw;
    for (std::size_t i = 1; i < doorArgv.size(); ++i)
        if (IsHandleSwitch(doorArgv[i])) sw = doorArgv[i];
    return sw;
}

}  // namespace

std::optional<int> DoorHandle(const std::vector<std::string>& doorArgv) {
    const std::string sw = LastHandleSwitch(doorArgv);
    // Eleven characters are "/H" and nine digits. The largest such number, 999999999, fits an int,
    // so std::stoi cannot throw below.
    if (sw.empty() || sw.size() > 11) return std::nullopt;
    return std::stoi(sw.substr(2));
}

DoorLink FindDoorLink(const std::vector<std::string>& doorArgv) {
    DoorLink link = DoorLink::None;
    // The door looks at every parameter after its program name.
    for (std::size_t i = 1; i < doorArgv.size(); ++i) {
        if (IsHandleSwitch(doorArgv[i])) link = DoorLink::Handle;
        if (SameLetters(doorArgv[i], "/STDIO")) link = DoorLink::Stdio;
    }
    return link;
}

namespace {

// The descriptor of the door's last /H switch must be open here, or the
// door would start on no connection and end at once as if the caller had
// dropped carrier.
std::string CheckHandleOpen(const std::vector<std::string>& doorArgv, bool fromDropFile) {
    const std::optional<int> handle = DoorHandle(doorArgv);
    const std::string sw = LastHandleSwitch(doorArgv);
    if (!handle) return "the door's " + sw + " is not a descriptor";
    const int fd = *handle;
    // F_GETFD only reads the descriptor's flags, so this tests that the number is open without
    // disturbing the connection.
    if (::fcntl(fd, F_GETFD) >= 0) return "";
    return (fromDropFile ? "DOOR32.SYS line 2 names descriptor "
                         : "the door's " + sw + " names descriptor ") +
           std::to_string(fd) + ", which is not open: the BBS passed no connection there";
}

}  // namespace

int LinkDescriptor(const std::vector<std::string>& doorArgv) {
    int fd = -1;
    for (std::size_t i = 1; i < doorArgv.size(); ++i) {
        if (IsHandleSwitch(doorArgv[i])) {
            const std::string digits = doorArgv[i].substr(2);
            // An overlong number puts -1 over whatever an earlier switch gave, since the last link
            // switch decides, as in FindDoorLink.
            fd = digits.size() > 9 ? -1 : std::stoi(digits);
        }
        if (SameLetters(doorArgv[i], "/STDIO")) fd = 1;
    }
    return fd;
}

std::string CompleteDoorCommand(std::vector<std::string>& doorArgv, const BbsCaller& caller,
                                DoorLink& link) {
    link = FindDoorLink(doorArgv);
    if (link == DoorLink::Handle) return CheckHandleOpen(doorArgv, false);
    // /STDIO goes through without a descriptor check, and a local session (CommType 0) needs no
    // link.
    if (link != DoorLink::None || caller.CommType == 0) return "";
    if (caller.Type != DropType::Door32) {
        if (std::getenv("RV_COMDEV") != nullptr) return "";
        return std::string(caller.Type == DropType::DoorSys ? "line 1" : "line 4") + " names COM" +
               std::to_string(caller.ComPort) +
               " and the door has no /H<n> or /STDIO: the caller is on the BBS's connection, "
               "not a serial port; add /H<n> (socket) or /STDIO to the command line";
    }
    if (!caller.Handle) {
        return "DOOR32.SYS names a connection but no descriptor (line 2); give the door /STDIO "
               "or /H<n>";
    }
    doorArgv.push_back("/H" + std::to_string(*caller.Handle));
    link = DoorLink::Handle;
    return CheckHandleOpen(doorArgv, true);
}

bool IsSynchronet(const BbsCaller& caller) {
    // Only the first ten letters count, so "Synchronet BBS" matches too. ReadDoorSys sets no
    // BBSName.
    const std::string_view name = caller.BBSName;
    return name.size() >= 10 && SameLetters(name.substr(0, 10), "Synchronet");
}

}  // namespace tv::bridge
