// The door's drop files, made from the BBS's.
#include "bridge/door_drop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <tuple>

#include "platform/dos_files.h"
#include "platform/safe_files.h"
#include "session/case437.h"
#include "session/setting_line.h"

namespace tv::bridge {

// Works on the text alone: "a/b" gives "a", "/b" gives "/" and "b" gives ".". RewriteLocked makes
// its temporary file in this directory, because rename() cannot cross file systems.
std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// stat() follows symbolic links, so a link and its target count as one directory. If either path
// cannot be examined the answer is false, which therefore does not prove that they differ.
bool SameDirectory(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string DoorDropDirectory(const std::string& configParam, std::string& dir) {
    // The door upper-cases its parameter 1 and finds the file without
    // regard to letter case.
    const std::string config = ResolveDosPath(UpperCase437(configParam));
    std::optional<std::string> head = ReadRegularFile(config, 512);
    if (!head) return "the door's configuration " + configParam + ": " + FileProblem(errno);
    // Line 1, as the door reads it: up to CR, LF or Ctrl-Z.
    std::string line = std::move(*head);
    // Without an end mark find_first_of gives npos, and substr then keeps the whole text.
    line = line.substr(0, line.find_first_of("\r\n\x1A"));
    if (line.size() > 255) line.resize(255);
    dir = line.empty() ? std::string(".") : ResolveDosPath(line);
    struct stat st {};
    // `dir` has already been set when this fails, so callers must go by the returned message and
    // not by `dir`.
    if (dir.empty() || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return "the door's drop-file directory \"" + line + "\" (line 1 of " + configParam +
               ") is not a directory";
    }
    return "";
}

// Only tells whether the name is set: the value is not looked at, and the first match ends the
// search. The comparison is exact, which is why `name` must come in upper case.
bool DoorConfigSets(const std::string& configParam, const std::string& name) {
    const std::string config = ResolveDosPath(UpperCase437(configParam));
    std::optional<std::string> text = ReadRegularFile(config, 64 * 1024);
    if (!text) return false;
    // DOS text: CR LF or LF line ends, Ctrl-Z ends the file.
    const std::string body = text->substr(0, text->find('\x1A'));
    std::size_t from = 0;
    for (int line = 1; from < body.size(); ++line) {
        std::size_t end = body.find('\n', from);
        if (end == std::string::npos) end = body.size();
        std::string l = body.substr(from, end - from);
        // For a last line without a line feed this is one past the end of the body, which ends the
        // loop.
        from = end + 1;
        // The fixed lines are still counted, so that `line` stays the true line number given to
        // ParseSettingLine.
        if (line < kFirstSettingLine) continue;
        if (!l.empty() && l.back() == '\r') l.pop_back();
        const SettingLine s = ParseSettingLine(Cut(l), line);
        if (s.Kind == SettingLineKind::Setting && s.Name == name) return true;
    }
    return false;
}

DorinfoLines DoorDorinfo(const BbsCaller& c, DoorLink link) {
    DorinfoLines l;
    l.BBSName = c.BBSName;
    std::tie(l.SysopFirst, l.SysopLast) = SplitDorinfoName(c.SysopName);
    // Once a switch carries the connection the door gets COM0, even if the BBS named a port. A
    // port above 255, which ReadDorinfo accepts, becomes COM0 as well.
    l.Port = link == DoorLink::None && c.ComPort >= 1 && c.ComPort <= 255
                 ? "COM" + std::to_string(c.ComPort)
                 : "COM0";
    // Only a bare number gets the suffix: "38400" becomes "38400 BAUD,N,8,1", while "38400
    // BAUD,N,8,1", as a DORINFO file may already have it, is kept as it is.
    const bool digits = !c.Baud.empty() && std::isdigit(static_cast<unsigned char>(c.Baud[0])) &&
                        c.Baud.find_first_not_of("0123456789") == std::string::npos;
    l.Baud = c.Baud.empty() ? "0 BAUD,N,8,1" : digits ? c.Baud + " BAUD,N,8,1" : c.Baud;
    l.Network = "0";
    std::tie(l.UserFirst, l.UserLast) = SplitDorinfoName(c.UserName);
    l.Location = c.Location;
    l.Graphics = c.Ansi ? 1 : 0;
    l.Security = c.Security;
    l.Minutes = c.MinutesLeft;
    return l;
}

ExitInfoRecord DoorExitInfo(const BbsCaller& c) {
    ExitInfoRecord r =
        NewExitInfoRecord(static_cast<uint16_t>(c.MinutesLeft), static_cast<uint16_t>(c.Security),
                          static_cast<uint16_t>(c.ScreenLength));
    r.SetByte(exitinfo::kRipGraphics, c.Rip ? 1 : 0);
    r.SetStr(exitinfo::kHandle, 35, c.Alias);
    // ReadDoorSys accepts an event only as HH:MM, five characters, which just fills the field.
    if (c.NextEvent) {
        r.SetByte(exitinfo::kEventStatus, 1);
        r.SetStr(exitinfo::kEventTime, 5, *c.NextEvent);
        r.SetByte(exitinfo::kEventForced, 1);
    }
    return r;
}

}  // namespace tv::bridge
