// The session record TLVNSESS.TSV: one line for every session that reached
// the settlement, appended at the end of the session, for the sysop's
// spreadsheet and tlvn-stats. Tab-separated UTF-8 text with a header line;
// every node that runs the game from the directory appends to it under the
// file's own lock. The columns are in the README and in tollvane(6).
#pragma once
#include "game/game_state.h"
#include "platform/clock.h"
#include "platform/text_types.h"

namespace tv {

inline constexpr const char* kSessionRecord = "TLVNSESS.TSV";

// The header line, CR LF included.
const Text& SessionRecordHeader();

// The line for the session `game` tallied, CR LF included: the caller and
// node, the session's end at `ended`, the program's exit code and the
// reason of the end.
Text SessionRecordLine(const GameState& game, const Text& node, const Text& userName,
                       const DosDateTime& ended, int exitCode, const Text& reason);

// Appends this session's line, once, when the settlement ran. A failure is
// a named file failure ("Cannot write TLVNSESS.TSV"), as for the other
// files of the end; nothing else depends on it.
void WriteSessionRecord(int exitCode, const Text& reason);

}  // namespace tv
