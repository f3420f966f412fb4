// Fuzzes the EXITINFO.BBS reader together with the write-back of the time.
// The input gives the minutes to add or take, where EXITINFO.BBS ends and
// DORINFO1.DEF begins, and both files' bytes. Whatever the files held:
// - the start-up read either fills the session or ends the program;
// - EXITINFO.BBS keeps its size, and every byte but the two time fields;
// - a write-back that returns leaves DORINFO1.DEF as exactly 12 DOS lines,
//   the last the record's new time limit.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "door/exitinfo.h"
#include "door/kit_startup.h"
#include "session/session_info.h"
#include "door/writeback.h"
#include "fuzz_support.h"
#include "session/text.h"

namespace {

std::string Slurp(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SameOutsideTimeFields(const std::string& before, const std::string& after) {
    if (before.size() != after.size()) return false;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const bool timeField =
            (i >= tv::exitinfo::kTodayMinutes && i < tv::exitinfo::kTodayMinutes + 2) ||
            (i >= tv::exitinfo::kTimeLimit && i < tv::exitinfo::kTimeLimit + 2);
        if (!timeField && before[i] != after[i]) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    tvfuzz::Setup();
    if (size < 5) return 0;
    const bool add = data[0] & 1;
    const int16_t minutes = static_cast<int16_t>(data[1] | (data[2] << 8));
    // EXITINFO.BBS: a whole record from the input's bytes (repeated), cut
    // or lengthened by the length byte; DORINFO1.DEF: the rest.
    const std::size_t lengthCode = data[3];
    const uint8_t* rest = data + 4;
    const std::size_t restSize = size - 4;
    std::size_t recordSize = tv::exitinfo::kRecordSize;
    if (lengthCode < 16) recordSize = lengthCode * 150;  // short files
    if (lengthCode >= 240) recordSize += lengthCode;     // more than one record
    std::string record(recordSize, '\0');
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<char>(rest[i % restSize]);
    tvfuzz::WriteInput("EXITINFO.BBS", reinterpret_cast<const uint8_t*>(record.data()),
                       record.size());
    tvfuzz::WriteInput("DORINFO1.DEF", rest, restSize);

    tv::ResetSessionInfo();
    tv::Kit = tv::KitState{};
    tv::Session.DropFileDir.clear();
    tvfuzz::RunReader([] { tv::ReadExitInfoAtStartup("exitinfo.bbs"); });
    tvfuzz::CheckSession();

    bool returned = false;
    tvfuzz::RunReader([&] {
        if (add) {
            tv::AddTime(minutes);
        } else {
            tv::SubtractTime(minutes);
        }
        returned = true;
    });

    const std::string exitinfo = Slurp("EXITINFO.BBS");
    tvfuzz::Require(SameOutsideTimeFields(record, exitinfo));
    if (!returned) return 0;
    tvfuzz::Require(exitinfo.size() >= tv::exitinfo::kRecordSize);

    const std::string dorinfo = Slurp("DORINFO1.DEF");
    std::size_t lines = 0;
    for (std::size_t at = 0; at < dorinfo.size(); ++at) {
        if (dorinfo[at] != '\n') continue;
        tvfuzz::Require(at > 0 && dorinfo[at - 1] == '\r');
        ++lines;
    }
    tvfuzz::Require(lines == 12 && dorinfo.size() >= 2 &&
                    dorinfo.substr(dorinfo.size() - 2) == "\r\n");
    tvfuzz::Require(dorinfo.find('\x1a') == std::string::npos);
    tv::ExitInfoRecord rec;
    rec.LoadRaw(exitinfo);
    const uint16_t limit = rec.U16(tv::exitinfo::kTimeLimit);
    const std::string expected =
        (static_cast<int16_t>(limit) > 0 ? tv::IntToStr(limit) : std::string("0")) + "\r\n";
    const std::size_t lastStart = dorinfo.rfind('\n', dorinfo.size() - 2);
    tvfuzz::Require(dorinfo.substr(lastStart == std::string::npos ? 0 : lastStart + 1) == expected);
    return 0;
}
