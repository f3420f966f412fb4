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
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/status_line.h"
#include "door/exitinfo.h"
#include "door/session_info.h"
#include "game/game_state.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/screen.h"
#include "term/output.h"
#include "term/supervision.h"

namespace tv::testing {

inline DosDateTime& FixedNow() {
    static DosDateTime now;
    return now;
}

class GameDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tv_persist_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);

        ResetTermination();
        Game = GameState{};
        InitGameState();
        ResetSessionInfo();
        ResetStatusLine();
        ResetLocalScreen();
        Output = OutputState{};
        Supervision = SupervisionState{};
        ExitHook = EmptyHook;

        SetNow(2026, 3, 14, 6, 12, 0, 0);
        SetDelayFunction([](int) {});

        Session.LocalMode = true;
        Session.TermMode = 1;
    }

    void TearDown() override {
        SetClockSource({});
        SetDelayFunction({});
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        ResetTermination();
        Game = GameState{};
        InitGameState();
        ResetSessionInfo();
        ResetStatusLine();
    }

    // The injected clock; the supervision is told it has seen this minute
    // and slot already, so no minute is counted off during a test.
    void SetNow(int y, int mo, int d, int dow, int h, int mi, int s) {
        DosDateTime t;
        t.Year = y;
        t.Month = mo;
        t.Day = d;
        t.DayOfWeek = dow;
        t.Hour = h;
        t.Minute = mi;
        t.Second = s;
        FixedNow() = t;
        SetClockSource([] { return FixedNow(); });
        Supervision.LastMinute = static_cast<uint16_t>(h * 60 + mi);
        Supervision.LastTick = static_cast<uint16_t>((mi * 60 + s) / 5);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream f(Path(name), std::ios::binary | std::ios::trunc);
        f << bytes;
    }
    std::optional<std::string> Read(const std::string& name) const {
        std::ifstream f(Path(name), std::ios::binary);
        if (!f) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

    // The local screen's row r (1-25) as its 80 character bytes, trailing
    // spaces removed.
    static std::string ScreenRow(int r) {
        std::string s;
        for (int c = 1; c <= kScreenCols; ++c)
            s += static_cast<char>(Screen.Cells[(r - 1) * 160 + (c - 1) * 2]);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
        return s;
    }
    static uint8_t ScreenAttr(int r, int c) {
        return Screen.Cells[(r - 1) * 160 + (c - 1) * 2 + 1];
    }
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

    std::string dir_;
    std::filesystem::path old_;
};

// Splits a DOS text into its lines (CR LF ends; a last line without one
// counts too).
inline std::vector<std::string> DosLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find("\r\n", from);
        if (end == std::string::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

inline std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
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
