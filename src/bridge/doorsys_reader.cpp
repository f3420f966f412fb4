// Reading DOOR.SYS as today's BBSes write it.
#include "bridge/doorsys_reader.h"

#include <cctype>
#include <climits>
#include <string>

#include "bridge/drop_lines.h"
#include "bridge/minutes.h"

namespace tv::bridge {

namespace {

// "COMn:" (or "COMn"); COM0 is a local session.
int ReadPort(const DropLines& f, int line) {
    // For "COM2:" the colon goes first, then "2" is parsed.
    std::string_view t = f.Text(line);
    if (!t.empty() && t.back() == ':') t.remove_suffix(1);
    long n = 0;
    // The length test must come first, as t[3] is read later in the condition. The digit test is
    // needed because ParseDecimal takes a sign, so "COM-1" would otherwise give port -1.
    if (t.size() < 4 || !SameLetters(t.substr(0, 3), "COM") ||
        !std::isdigit(static_cast<unsigned char>(t[3])) || !ParseDecimal(t.substr(3), n) ||
        n > 255) {
        throw DropFileError(line, "not a COM port (COM0: to COM255:)");
    }
    return static_cast<int>(n);
}

bool IsClockTime(std::string_view t) {
    // The length is fixed, so "7:30" is refused and "07:30" taken. The digits are checked before
    // the arithmetic below relies on them: "23:59" passes, "24:00" does not.
    if (t.size() != 5 || t[2] != ':') return false;
    for (const int i : {0, 1, 3, 4})
        if (!std::isdigit(static_cast<unsigned char>(t[static_cast<std::size_t>(i)]))) return false;
    return (t[0] - '0') * 10 + (t[1] - '0') < 24 && (t[3] - '0') * 10 + (t[4] - '0') < 60;
}

}  // namespace

BbsCaller ReadDoorSys(std::string_view bytes) {
    // Naming the password line keeps its content out of the error message for a control byte.
    const DropLines f(bytes, kDoorSysPasswordLine);
    f.Require(31, "DOOR.SYS");
    BbsCaller c;
    c.Type = DropType::DoorSys;
    // The 52-line form; the 31-line one may be followed by empty lines.
    bool extended = false;
    for (int n = 32; n <= 52 && n <= f.Count(); ++n) extended |= !f.Text(n).empty();
    c.LineCount = extended ? 52 : 31;
    if (extended) f.Require(52, "the 52-line DOOR.SYS");

    c.ComPort = ReadPort(f, 1);
    // Any port counts as a connection; CompleteDoorCommand tests only for 0.
    c.CommType = c.ComPort == 0 ? 0 : 1;
    // The number is only checked here; the text itself is kept.
    f.Number(2, 0, LONG_MAX);
    c.Baud = std::string(f.Text(2));
    c.Node = f.Number(4, 0, 65535);
    c.UserName = std::string(f.Text(10));
    c.Location = std::string(f.Text(11));
    // Line 14, the password, is not looked at.
    c.Security = f.Number(15, 0, 65535);
    f.Number(18, kMinTimeLeft, kMaxTimeLeft);
    c.MinutesLeft = ClampMinutes(f.Number(19, kMinTimeLeft, kMaxTimeLeft));
    const std::string_view graphics = f.Text(20);
    if (SameLetters(graphics, "GR")) {
        c.Ansi = true;
    } else if (!SameLetters(graphics, "NG") && !SameLetters(graphics, "7E")) {
        throw DropFileError(20, "not GR, NG or 7E");
    }
    c.ScreenLength = static_cast<int>(f.Number(21, 0, 255));
    c.UserNumber = f.Number(26, 0, INT_MAX);
    if (extended) {
        c.SysopName = std::string(f.Text(35));
        c.Alias = std::string(f.Text(36));
        if (const std::string_view event = f.Text(37); !event.empty()) {
            if (!IsClockTime(event)) throw DropFileError(37, "not a time of day (HH:MM)");
            c.NextEvent = std::string(event);
        }
        // An empty line leaves TimeCredits unset, which differs from a written 0.
        if (!f.Text(kDoorSysCreditsLine).empty()) {
            c.TimeCredits = f.Number(kDoorSysCreditsLine, -2147483647L, 2147483647L);
        }
    }
    return c;
}

}  // namespace tv::bridge
