// A scratch game directory for the tests of the ledger, the history, the
// drop-file write-back, the time bank and the session end: the test runs in
// a fresh temporary directory (the game's files live in the current
// directory), with a fixed clock, no pauses, and every piece of global
// state it touches reset.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "console/status_line.h"
#include "door/exitinfo.h"
#include "door/file_failure.h"
#include "game/game_state.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/screen.h"
#include "session/session_info.h"
#include "support_clock.h"
#include "support_files.h"
#include "support_screen.h"
#include "support_temp_dir.h"
#include "term/output.h"
#include "term/supervision.h"

namespace tv::testing {

// The DORINFO1.DEF of the caller the settlement tests play with.
inline const std::vector<std::string> kCallerDorinfo = {"TEST BBS",  "SAM", "SYSOP", "COM0",
                                                        "38400 BPS", "",    "TEST",  "CALLER",
                                                        "Testville", "1",   "100",   "60"};

class GameDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scratch_.emplace("tv_persist");
        dir_ = scratch_->path.string();

        ResetTermination();
        Game = GameState{};
        InitGameState();
        ResetSessionInfo();
        ResetStatusLine();
        ResetLocalScreen();
        Output = OutputState{};
        Supervision = SupervisionState{};
        ExitHook = EmptyHook;
        ClearEndStepFailures();
        SetFileFaultHook(nullptr);

        SetNow(2026, 3, 14, 6, 12, 0, 0);
        SetDelayFunction([](int) {});

        Session.LocalMode = true;
        Session.TermMode = 1;
    }

    void TearDown() override {
        SetClockSource({});
        SetDelayFunction({});
        SetFileFaultHook(nullptr);
        ClearEndStepFailures();
        scratch_.reset();
        ResetTermination();
        Game = GameState{};
        InitGameState();
        ResetSessionInfo();
        ResetStatusLine();
    }

    // The injected clock; the supervision is told it has seen this minute
    // and slot already, so no minute is counted off during a test.
    void SetNow(int y, int mo, int d, int dow, int h, int mi, int s) {
        DosDateTime t = ClockTime(y, mo, d, h, mi, s);
        t.DayOfWeek = dow;
        StandClockAt(t);
        SupervisionHasSeen(t);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    void Write(const std::string& name, const std::string& bytes) const {
        WriteFile(Path(name), bytes);
    }
    std::optional<std::string> Read(const std::string& name) const {
        std::ifstream f(Path(name), std::ios::binary);
        if (!f) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

  public:
    // The local screen's row r (1-25) as its 80 character bytes, trailing
    // spaces removed.
    static std::string ScreenRow(int r) {
        std::string s = RowText(r);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
        return s;
    }
    static uint8_t ScreenAttr(int r, int c) { return AttrAt(c, r); }
    // True when some row of the local screen holds the text.
    static bool ScreenHas(const std::string& text) {
        for (int r = 1; r <= kScreenRows; ++r)
            if (ScreenRow(r).find(text) != std::string::npos) return true;
        return false;
    }
    static std::string ScreenDump() {
        std::string s;
        for (int r = 1; r <= kScreenRows; ++r) s += std::to_string(r) + ": " + ScreenRow(r) + "\n";
        return s;
    }

  protected:
    // A caller who came in with 60 minutes at 2 minutes a coin (30 coins),
    // has played 10 of them and now holds `coins`: the ledger is read, the
    // coins are set up, and DORINFO1.DEF is in node\.
    void SetUpCallerInPlay(int16_t coins) {
        std::filesystem::create_directory(Path("node"));
        Session.DropFileDir = "node\\";
        Write("node/DORINFO1.DEF", JoinLines(kCallerDorinfo));
        Session.UserName = "TEST CALLER";
        Game.SessionEnded = false;
        Game.LedgerRead = true;
        Game.CoinsSetUp = true;
        Game.CoinValue = 2;
        Game.StartCoins = 30;
        Game.Coins = coins;
        Game.MinutesAtStart = 60;
        Session.MinutesLeft = 50;
    }
    // The time limit in node\EXITINFO.BBS.
    uint16_t RecordLimit() const {
        ExitInfoRecord rec;
        rec.LoadRaw(Read("node/EXITINFO.BBS").value_or(""));
        return rec.U16(exitinfo::kTimeLimit);
    }
    // Line 12 (the minutes left) of node\DORINFO1.DEF.
    std::string Line12() const {
        auto lines = DosLines(Read("node/DORINFO1.DEF").value_or(""));
        return lines.size() == 12 ? lines[11] : "<" + std::to_string(lines.size()) + " lines>";
    }

    std::optional<TempDir> scratch_;
    std::string dir_;
};

// Runs `body(i)` for i = 0..n-1 in `n` child processes at once and expects
// each child to exit with 0: a body that returns an int exits with it, one
// that throws exits with 3.
template <typename Fn>
void RunNodes(int n, Fn&& body) {
    std::vector<pid_t> pids;
    for (int i = 0; i < n; ++i) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int rc = 0;
            try {
                if constexpr (std::is_void_v<std::invoke_result_t<Fn&, int>>)
                    body(i);
                else
                    rc = body(i);
            } catch (...) {
                rc = 3;
            }
            ::_exit(rc);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "node status " << status;
    }
}

// An EXITINFO.BBS record with a time limit, minutes used today and,
// optionally, a forced event; every other byte is a recognisable pattern.
inline ExitInfoRecord MakeExitInfo(uint16_t timeLimit, int16_t usedToday) {
    ExitInfoRecord rec;
    for (std::size_t i = 0; i < rec.Bytes.size(); ++i)
        rec.Bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    rec.SetU16(exitinfo::kTimeLimit, timeLimit);
    rec.SetI16(exitinfo::kTodayMinutes, usedToday);
    rec.SetByte(exitinfo::kEventStatus, 0);
    rec.SetByte(exitinfo::kEventForced, 0);
    return rec;
}

inline void SetEvent(ExitInfoRecord& rec, const std::string& hhmm) {
    rec.SetByte(exitinfo::kEventStatus, 1);
    rec.SetByte(exitinfo::kEventForced, 1);
    rec.SetStr(exitinfo::kEventTime, 5, hhmm);
}

// Runs `fn` and returns the run-time error it raised (nullopt when none).
template <typename Fn>
std::optional<int> RunErrorOf(Fn&& fn) {
    try {
        fn();
    } catch (const RunErrorRequest& r) {
        return r.number;
    }
    return std::nullopt;
}

// Runs `fn` and returns the exit code of the Halt it raised (nullopt when none).
template <typename Fn>
std::optional<int> HaltOf(Fn&& fn) {
    try {
        fn();
    } catch (const HaltRequest& h) {
        return h.code;
    }
    return std::nullopt;
}

}  // namespace tv::testing
