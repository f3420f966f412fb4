// Fuzzes the bridge's readers of the BBSes' drop files. The first input
// byte chooses the format (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF) and whether
// DOOR32.SYS's time is in seconds; the rest is the file. A file is either
// refused with a line number inside it, or read into fields that make
// well-formed drop files for the door. The seed corpus is only read
// (fuzz_support.h puts a scratch directory in front of it).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/bbs_drop_file.h"
#include "bridge/door_drop.h"
#include "bridge/drop_lines.h"
#include "door/drop_writer.h"
#include "fuzz_support.h"

namespace {

using tvfuzz::Require;

// A field the door's DORINFO1.DEF gets: one line, no control bytes.
void RequireField(const std::string& s) {
    Require(s.size() <= tv::bridge::kMaxLineLength);
    for (const char c : s) Require(static_cast<unsigned char>(c) >= 0x20 || c == '\t');
}

std::size_t CountLines(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string_view::npos;
         at = text.find("\r\n", at + 2))
        ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tv::bridge;
    const uint8_t mode = size > 0 ? data[0] : 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0),
                                 size > 0 ? size - 1 : 0);
    const DropType type = mode % 3 == 0   ? DropType::Door32
                          : mode % 3 == 1 ? DropType::DoorSys
                                          : DropType::Dorinfo;
    BbsCaller c;
    try {
        c = ReadDropBytes(type, bytes, (mode & 0x80) != 0);
    } catch (const DropFileError& e) {
        // The line named is in the file, or just after its last one.
        Require(e.Line >= 0 && static_cast<std::size_t>(e.Line) <= bytes.size() + 1);
        return 0;
    }
    Require(c.Type == type);
    Require(c.MinutesLeft >= 0 && c.MinutesLeft <= 32767);
    Require(c.Security >= 0 && c.Security <= 65535);
    Require(c.ScreenLength >= 0 && c.ScreenLength <= 255);
    Require(!c.Handle || *c.Handle >= 0);
    for (const std::string* s :
         {&c.BBSName, &c.SysopName, &c.UserName, &c.Alias, &c.Location, &c.Baud})
        RequireField(*s);
    if (c.NextEvent) Require(c.NextEvent->size() == 5 && (*c.NextEvent)[2] == ':');

    // The door's files: exactly twelve lines, the record its size.
    for (const DoorLink link : {DoorLink::None, DoorLink::Handle}) {
        const std::string dorinfo = tv::DorinfoText(DoorDorinfo(c, link));
        Require(CountLines(dorinfo) == 12);
        Require(dorinfo.find('\n') == dorinfo.find("\r\n") + 1);
    }
    const tv::ExitInfoRecord r = DoorExitInfo(c);
    Require(r.U16(tv::exitinfo::kTimeLimit) == c.MinutesLeft);
    Require(r.Raw().size() == tv::exitinfo::kRecordSize);
    return 0;
}
