// Reading DORINFOx.DEF as today's BBSes write it.
#include "bridge/dorinfo_reader.h"

#include <cctype>
#include <string>

#include "bridge/drop_lines.h"
#include "bridge/minutes.h"

namespace tv::bridge {

namespace {

// The two halves of a name. ENiGMA½ writes the user name up to its first
// space on both lines ("ALICE" and "ALICE"): equal halves are one name.
std::string JoinName(std::string_view first, std::string_view last) {
    if (last.empty() || first == last) return std::string(first);
    if (first.empty()) return std::string(last);
    return std::string(first) + " " + std::string(last);
}

}  // namespace

BbsCaller ReadDorinfo(std::string_view bytes) {
    const DropLines f(bytes);
    f.Require(12, "DORINFOx.DEF");
    BbsCaller c;
    c.Type = DropType::Dorinfo;
    c.LineCount = f.Count();
    c.BBSName = std::string(f.Text(1));
    c.SysopName = JoinName(f.Text(2), f.Text(3));
    // Line 4: COM0 local, COMn a port (Maximus: the session's descriptor).
    std::string_view port = f.Text(4);
    if (!port.empty() && port.back() == ':') port.remove_suffix(1);
    long n = 0;
    if (port.size() < 4 || !SameLetters(port.substr(0, 3), "COM") ||
        !std::isdigit(static_cast<unsigned char>(port[3])) || !ParseDecimal(port.substr(3), n) ||
        n > 65535) {
        throw DropFileError(4, "not a COM port (COM0 to COMn)");
    }
    c.ComPort = static_cast<int>(n);
    c.CommType = n == 0 ? 0 : 1;
    c.Baud = std::string(f.Text(5));
    c.UserName = JoinName(f.Text(7), f.Text(8));
    c.Location = std::string(f.Text(9));
    c.Ansi = f.Number(10, 0, 9) != 0;
    c.Security = f.Number(11, 0, 65535);
    c.MinutesLeft = ClampMinutes(f.Number(12, kMinTimeLeft, kMaxTimeLeft));
    return c;
}

}  // namespace tv::bridge
