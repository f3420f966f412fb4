// Fuzzes the readers of the game's shared files: the date file TLVN.DTE,
// the turn ledger TLVN.TRN and the history TLVN.HST, as start-up and the
// settlement use them. The input chooses the caller, the hands played and
// the result, and holds the three files' bytes. Whatever the files held:
// - after a date check that returns, TLVN.DTE holds today's day number;
// - after a save that returns, the ledger has exactly one line for the
//   caller, with the caller's count;
// - after a history line that returns, the history ends with the caller's
//   line, on a line of its own, and holds at most five lines.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "session/case437.h"
#include "session/session_info.h"
#include "fuzz_support.h"
#include "game/game_state.h"
#include "game/history.h"
#include "game/ledger.h"
#include "platform/clock.h"
#include "session/text.h"

namespace {

std::string Slurp(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's lines as the door's text reader gives them: ended by LF, a
// CR before the LF dropped, a last line without LF still a line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t lf = text.find('\n', at);
        std::size_t end = lf == std::string::npos ? text.size() : lf;
        std::string line = text.substr(at, end - at);
        if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = lf == std::string::npos ? text.size() : lf + 1;
    }
    return lines;
}

// Caller names without a colon, so that every reading of a ledger line
// (name before the first or the last colon) agrees on which are theirs.
constexpr std::array<const char*, 4> kNames = {"TEST CALLER", "A", "",
                                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFGH"};

std::string Part(const uint8_t*& p, std::size_t& left, std::size_t want) {
    if (want > left) want = left;
    std::string s(reinterpret_cast<const char*>(p), want);
    p += want;
    left -= want;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    tvfuzz::Setup();
    if (size < 6) return 0;
    const uint8_t mode = data[0];
    const int16_t turns = static_cast<int16_t>(data[1] | (data[2] << 8));
    const std::size_t dateSize = data[3] % 16;
    const std::size_t ledgerSize = data[4] | ((data[5] & 0x0F) << 8);
    const uint8_t* p = data + 6;
    std::size_t left = size - 6;
    const std::string date = Part(p, left, dateSize);
    const std::string ledger = Part(p, left, ledgerSize);
    const std::string history(reinterpret_cast<const char*>(p), left);

    std::remove("TLVN.DTE");
    std::remove("TLVN.TRN");
    std::remove("TLVN.HST");
    // Mode bit 2: the date file holds today's day number followed by the
    // fuzzed bytes, so the ledger is read rather than thrown away.
    std::string dateFile = date;
    if (mode & 4) {
        const tv::DosDateTime now = tv::GetDosDateTime();
        const std::array<uint8_t, 6> today = tv::EncodeReal48(
            tv::DayNumber(static_cast<int16_t>(now.Year), static_cast<uint8_t>(now.Month),
                          static_cast<uint8_t>(now.Day)));
        dateFile = std::string(reinterpret_cast<const char*>(today.data()), today.size()) + date;
    }
    if ((mode & 8) == 0)
        tvfuzz::WriteInput("TLVN.DTE", reinterpret_cast<const uint8_t*>(dateFile.data()),
                           dateFile.size());
    if ((mode & 16) == 0)
        tvfuzz::WriteInput("TLVN.TRN", reinterpret_cast<const uint8_t*>(ledger.data()),
                           ledger.size());
    if ((mode & 32) == 0)
        tvfuzz::WriteInput("TLVN.HST", reinterpret_cast<const uint8_t*>(history.data()),
                           history.size());

    tv::ResetSessionInfo();
    tv::Game = tv::GameState{};
    tv::Session.UserName = kNames[mode & 3];

    bool dated = false;
    tvfuzz::RunReader([&] {
        tv::CheckLedgerDate();
        dated = true;
    });
    if (dated) {
        const std::string dte = Slurp("TLVN.DTE");
        tvfuzz::Require(dte.size() >= 6);
        std::array<uint8_t, 6> rec{};
        std::memcpy(rec.data(), dte.data(), rec.size());
        const tv::DosDateTime now = tv::GetDosDateTime();
        tvfuzz::Require(tv::DecodeReal48(rec) == tv::DayNumber(static_cast<int16_t>(now.Year),
                                                               static_cast<uint8_t>(now.Month),
                                                               static_cast<uint8_t>(now.Day)));
    }

    tvfuzz::RunReader([] { tv::ReadTurns(); });
    tv::Game.TurnsToday = turns;
    bool saved = false;
    tvfuzz::RunReader([&] {
        tv::SaveTurns();
        saved = true;
    });
    if (saved) {
        const std::string name = tv::Session.UserName;
        int mine = 0;
        for (const std::string& line : Lines(Slurp("TLVN.TRN"))) {
            const std::size_t colon = line.rfind(':');
            if (colon == std::string::npos || line.substr(0, colon).substr(0, 35) != name) continue;
            ++mine;
            tvfuzz::Require(line.substr(colon + 1) == tv::IntToStr(turns));
        }
        tvfuzz::Require(mine == 1);
    }

    const bool won = mode & 64;
    bool added = false;
    tvfuzz::RunReader([&] {
        tv::AddHistory(won, turns);
        added = true;
    });
    if (added) {
        const std::string line =
            tv::Cut(tv::ProperName(tv::Session.UserName) +
                    ((won && turns > 0) ? " won " : " lost ") + tv::IntToStr(turns) + " minutes");
        const std::string hst = Slurp("TLVN.HST");
        const std::vector<std::string> lines = Lines(hst);
        tvfuzz::Require(!lines.empty() && lines.back() == line);
        tvfuzz::Require(hst.size() >= 2 && hst.substr(hst.size() - 2) == "\r\n");
        tvfuzz::Require(lines.size() <= 5);
    }
    return 0;
}
