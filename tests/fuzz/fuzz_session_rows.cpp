// Fuzzes tlvn-stats' reader of the session record. The input's first byte
// chooses a caller's name length, the name follows; the rest is a record's
// bytes. Whatever they hold, the reader returns; every line it takes is
// added up, the rest counted as damaged. And a line the door writes for
// that caller, appended to the record, comes back whole, with the name the
// door wrote (as UTF-8, the spreadsheet guard taken off).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "game/game_state.h"
#include "game/session_record.h"
#include "platform/cp437_glyphs.h"
#include "platform/dos_files.h"
#include "stats/figures.h"
#include "stats/session_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    tvfuzz::Setup();
    if (size < 1) return 0;
    const std::size_t nameLength = std::min<std::size_t>(data[0] % 40, size - 1);
    const std::string name(reinterpret_cast<const char*>(data + 1), nameLength);
    const uint8_t* rest = data + 1 + nameLength;
    const std::size_t restSize = size - 1 - nameLength;

    tvfuzz::WriteInput("TLVNSESS.TSV", rest, restSize);
    tv::stats::ReadCounts counts;
    std::string error;
    tv::stats::Collector all({}, tv::stats::GroupBy::Caller);
    const bool read = tv::stats::ReadSessionRows(
        "TLVNSESS.TSV", [&](const tv::stats::SessionRow& r) { all.Add(r); }, counts, error);
    if (read) tvfuzz::Require(all.Finish().all.sessions == counts.rows);

    // The door's own line, after whatever was there.
    tv::Game = tv::GameState{};
    tv::Game.Tally.Hands = 7;
    const tv::Text line = tv::SessionRecordLine(tv::Game, "2", name, tv::DosDateTime{}, 0, "Quit");
    tvfuzz::Require(tv::AppendWholeLine("TLVNSESS.TSV", tv::SessionRecordHeader(), line));
    tv::stats::ReadCounts after;
    std::string lastCaller;
    int64_t lastHands = -1;
    const bool again = tv::stats::ReadSessionRows(
        "TLVNSESS.TSV",
        [&](const tv::stats::SessionRow& r) {
            lastCaller.assign(r.caller);
            lastHands = r.hands;
        },
        after, error);
    // Under the door's own header (or the one the door wrote into an empty
    // file) the door's line is the last row. Another header (columns
    // moved by an edit) is read by its own names, which the door's line
    // does not follow.
    const std::string& header = tv::SessionRecordHeader();
    const bool doorsHeader =
        restSize == 0 ||
        (restSize >= header.size() && std::memcmp(rest, header.data(), header.size()) == 0);
    if (again && doorsHeader) {
        tvfuzz::Require(after.rows >= 1);
        tvfuzz::Require(lastHands == 7);
        tvfuzz::Require(lastCaller == tv::Cp437ToUtf8(name));
    }
    return 0;
}
