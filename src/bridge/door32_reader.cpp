// Reading DOOR32.SYS as today's BBSes write it.
#include "bridge/door32_reader.h"

#include <climits>
#include <string>

#include "bridge/drop_lines.h"
#include "bridge/minutes.h"

namespace tv::bridge {

namespace {

// Line 10: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 the most the terminal does.
// Maximus writes the word ANSI or ASCII instead.
void ReadEmulation(const DropLines& f, BbsCaller& c) {
    const std::string_view word = f.Text(10);
    if (SameLetters(word, "ASCII")) return;
    if (SameLetters(word, "ANSI") || SameLetters(word, "AVATAR")) {
        c.Ansi = true;
        return;
    }
    if (SameLetters(word, "RIP")) {
        c.Ansi = c.Rip = true;
        return;
    }
    const long e = f.Number(10, 0, 4);
    c.Ansi = e >= 1;
    c.Rip = e == 3;
}

}  // namespace

BbsCaller ReadDoor32(std::string_view bytes, bool secondsLeft) {
    const DropLines f(bytes);
    f.Require(11, "DOOR32.SYS");
    BbsCaller c;
    c.Type = DropType::Door32;
    c.LineCount = f.Count();
    c.CommType = static_cast<int>(f.Number(1, 0, 5));
    // ENiGMA writes -1 when it passes no descriptor.
    const long handle = f.Number(2, -1, INT_MAX);
    if (handle >= 0) c.Handle = handle;
    f.Number(3, 0, LONG_MAX);
    c.Baud = std::string(f.Text(3));
    c.BBSName = std::string(f.Text(4));
    c.UserNumber = f.Number(5, 0, INT_MAX);
    c.UserName = std::string(f.Text(6));
    c.Alias = std::string(f.Text(7));
    c.Security = f.Number(8, 0, 65535);
    const bool wwiv =
        secondsLeft || (c.BBSName.size() >= 4 && SameLetters(c.BBSName.substr(0, 4), "WWIV"));
    const long left = f.Number(9, kMinTimeLeft, kMaxTimeLeft);
    c.MinutesLeft = ClampMinutes(wwiv ? left / 60 : left);
    ReadEmulation(f, c);
    c.Node = f.Number(11, 0, 65535);
    if (c.UserName.empty()) c.UserName = c.Alias;
    return c;
}

}  // namespace tv::bridge
