// The session record's line: figures from the session's tally and the
// settlement, written in one piece under the record's lock.
#include "game/session_record.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "door/file_failure.h"
#include "platform/cp437_glyphs.h"
#include "platform/halt.h"
#include "session/kit_state.h"
#include "session/session_info.h"
#include "session/text.h"

namespace tv {

namespace {

constexpr const char* kColumns[] = {
    "start",
    "end",
    "node",
    "caller",
    "minutes_in",
    "minutes_out",
    "minutes_played",
    "net_minutes",
    "deposit_event",
    "deposit_max",
    "hands",
    "coins_bet",
    "coins_paid",
    "coin_value",
    "pays",
    "nothing",
    "jacks_or_better",
    "two_pairs",
    "three_of_a_kind",
    "straight",
    "flush",
    "full_house",
    "four_of_a_kind",
    "straight_flush",
    "royal_flush",
    "exit_code",
    "reason",
};

constexpr int kBet = 5;

Text Stamp(const DosDateTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour,
                  t.Minute, t.Second);
    return buf;
}

// A text field: UTF-8 from code page 437, which shows the control bytes as
// their glyphs, so no tab or line end of a caller's name can break the
// line. A spreadsheet takes a field that begins with = + - or @ for a
// formula: such a field (and one that begins with the quote itself) gets a
// leading ' that spreadsheets and tlvn-stats drop.
Text Field(const Text& text) {
    Text out = Cp437ToUtf8(text);
    if (!out.empty() &&
        (out[0] == '=' || out[0] == '+' || out[0] == '-' || out[0] == '@' || out[0] == '\''))
        out.insert(out.begin(), '\'');
    return out;
}

Text Number(long long v) {
    return std::to_string(v);
}

}  // namespace

const Text& SessionRecordHeader() {
    static const Text header = [] {
        Text h;
        for (const char* c : kColumns) {
            if (!h.empty()) h += '\t';
            h += c;
        }
        return h + "\r\n";
    }();
    return header;
}

Text SessionRecordLine(const GameState& game, const Text& node, const Text& userName,
                       const DosDateTime& ended, int exitCode, const Text& reason) {
    const SessionTally& t = game.Tally;
    // Minutes given by the settlement's write-back, and the odd minute
    // start-up rounded up, which only reaches the BBS with it.
    const int odd = t.OddMinute ? 1 : 0;
    const int net = game.CoinsSetUp ? t.AfterSettle - t.BeforeSettle + odd : 0;
    const int played = t.MinutesIn + odd - t.BeforeSettle;
    const int banked = t.DepositEvent + t.DepositMax;
    // minutes_out = minutes_in - minutes_played + net_minutes - banked.
    const int out = t.MinutesIn - played + net - banked;
    Text pays;
    for (int c = 1; c <= 9; ++c) pays += (c > 1 ? " " : "") + Number(game.Payouts[c]);

    Text line;
    auto add = [&line](const Text& field) {
        if (!line.empty()) line += '\t';
        line += field;
    };
    add(Stamp(t.Started));
    add(Stamp(ended));
    add(Number(std::atoi(node.c_str())));
    add(Field(userName));
    add(Number(t.MinutesIn));
    add(Number(out));
    add(Number(played));
    add(Number(net));
    add(Number(t.DepositEvent));
    add(Number(t.DepositMax));
    add(Number(t.Hands));
    add(Number(static_cast<long long>(t.Hands) * kBet));
    add(Number(t.CoinsPaid));
    add(Number(game.CoinValue));
    add(pays);
    for (int c = 0; c <= 9; ++c) add(Number(t.Classes[c]));
    add(Number(exitCode));
    add(Field(reason));
    return line + "\r\n";
}

void WriteSessionRecord(int exitCode, const Text& reason) {
    SessionTally& t = Game.Tally;
    if (!t.Settled || t.Written) return;
    t.Written = true;
    const Text line =
        SessionRecordLine(Game, Kit.ThisNode, Session.UserName, GetDosDateTime(), exitCode, reason);
    // The record is only ever appended to, so it is locked itself.
    FileLock lock = LockAppendOrFail(kSessionRecord);
    if (!AppendWholeLine(kSessionRecord, SessionRecordHeader(), line))
        FileFailed("write", kSessionRecord, errno, rterr::kDiskWrite);
}

}  // namespace tv
