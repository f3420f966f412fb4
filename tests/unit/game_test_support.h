// Shared pieces of the game's tests: a caller link that records what the
// caller receives and types the caller's keys, a clock that stands still,
// pauses that are only recorded, and a fixture that puts every piece of
// kit and game state these tests touch back to its start-up value.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/status_line.h"
#include "door/kit_startup.h"
#include "game/cards.h"
#include "game/game_state.h"
#include "game/startup.h"
#include "platform/caller_link.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/idle.h"
#include "platform/screen.h"
#include "platform/sysop_terminal.h"
#include "session/session_info.h"
#include "support_clock.h"
#include "support_fake_link.h"
#include "support_files.h"
#include "support_screen.h"
#include "support_temp_dir.h"
#include "term/ansi.h"
#include "term/output.h"
#include "term/supervision.h"

namespace gametest {

// The exit code a key wait ends with when neither the caller nor the sysop
// has a key left to give: a test that waits for more keys than it supplied
// ends instead of hanging.
inline constexpr int kOutOfKeys = 99;

// The caller: records every byte sent, hands out the keys queued in `keys`,
// and loses the carrier after `dropAfterBlocks` block writes (-1: never).
// `laterKeys` are typed once `keys` has run out and more output has come
// (a terminal's automatic answer first, then what the caller types), and
// the caller has seen `releaseOn` when that is given. More
// than `statusLimit` status asks end the program, so a loop that never
// waits fails instead of hanging.
class FakeCaller : public tv::testing::FakeLink {
  public:
    std::string keys;
    std::string laterKeys;
    std::string releaseOn;
    long blockCalls = 0;
    long dropAfterBlocks = -1;
    long statusCalls = 0;
    long statusLimit = 1000000;

    tv::LinkStatus Status() override {
        if (++statusCalls > statusLimit) tv::Halt(kOutOfKeys);
        tv::LinkStatus s;
        s.ReceiveReady = !keys.empty();
        s.Carrier = dropAfterBlocks < 0 || blockCalls < dropAfterBlocks;
        return s;
    }
    int Receive() override {
        if (keys.empty()) return -1;
        const int b = static_cast<uint8_t>(keys.front());
        keys.erase(0, 1);
        return b;
    }
    std::size_t SendBlock(const uint8_t* data, std::size_t len) override {
        ++blockCalls;
        FakeLink::SendBlock(data, len);
        if (keys.empty() && !laterKeys.empty() &&
            (releaseOn.empty() || received.find(releaseOn) != std::string::npos))
            keys.swap(laterKeys);
        return len;
    }
};

// Colour sequences of the colours the game uses (background, foreground).
inline const std::string kWhite = "\x1B[0;1;37;40m";        // 0, 15
inline const std::string kGrey = "\x1B[0;0;37;40m";         // 0, 7
inline const std::string kLightCyan = "\x1B[0;1;36;40m";    // 0, 11
inline const std::string kYellow = "\x1B[0;1;33;40m";       // 0, 14
inline const std::string kLightRed = "\x1B[0;1;31;40m";     // 0, 12
inline const std::string kRedOnGrey = "\x1B[0;0;31;47m";    // 7, 4
inline const std::string kBlackOnGrey = "\x1B[0;0;30;47m";  // 7, 0
inline const std::string kGreenBlink = "\x1B[1;5;32;40m";   // 0, 10, blink

inline std::string Pos(int row, int col) {
    return "\x1B[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

using tv::testing::AttrAt;
using tv::testing::CharAt;
using tv::testing::RowText;

inline void NoKeysLeft() {
    tv::Halt(kOutOfKeys);
}

// While set, the clock's seconds move on by one each time the door waits.
inline bool g_clockMovesWhileWaiting = false;

// True when some row of the local screen holds the text.
inline bool ScreenHas(const std::string& text) {
    for (int row = 1; row <= tv::kScreenRows; ++row)
        if (RowText(row).find(text) != std::string::npos) return true;
    return false;
}

class GameTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override {
        g_clockMovesWhileWaiting = false;
        ResetAll();
        tv::SetClockSource({});
        tv::SetDelayFunction({});
        scratch_.reset();
    }

    void ResetAll() {
        tv::ResetTermination();
        tv::Game = tv::GameState{};
        tv::InitGameState();
        tv::ClubGlyph = '\x05';
        tv::RandSeed = 0;
        tv::ResetSessionInfo();
        tv::Output = tv::OutputState{};
        tv::Ansi = tv::AnsiState{};
        tv::ResetStatusLine();
        tv::ResetLocalScreen();
        tv::ResetLocalKeyboard();
        tv::Kit = tv::KitState{};
        tv::ProgramName.clear();
        tv::Link.reset();
        tv::ExitHook = tv::EmptyHook;
        tv::TickHook = tv::EmptyHook;
        tv::MinuteHook = tv::EmptyHook;
        tv::LowTimeHook = tv::EmptyHook;
        tv::IdleHook = NoKeysLeft;
        tv::Session.TermMode = 1;
        SetNow(12, 34, 56, 78);
        delays.clear();
        tv::SetDelayFunction([this](int ms) { delays.push_back(ms); });
    }

    // The clock stands at this time; the supervision has seen this minute
    // and five-second slot already, so it neither ticks nor redraws.
    void SetNow(int h, int m, int s, int hundredths) {
        tv::DosDateTime t = tv::testing::ClockTime(2026, 3, 14, h, m, s, hundredths);
        t.DayOfWeek = 6;
        tv::testing::StandClockAt(t);
        tv::Supervision = tv::SupervisionState{};
        tv::testing::SupervisionHasSeen(t);
    }

    // The clock stands at 12:34:10.99 and its seconds move on by one each
    // time the door waits, so a loop that looked at the link without
    // waiting would never see them change.
    void ClockMovesWhileWaiting() {
        static bool registered = false;
        if (!registered) {
            tv::AddBeforeWaitAction([] {
                tv::DosDateTime& now = tv::testing::StandingNow();
                if (g_clockMovesWhileWaiting) now.Second = (now.Second + 1) % 60;
            });
            registered = true;
        }
        SetNow(12, 34, 10, 99);
        g_clockMovesWhileWaiting = true;
    }

    // A remote session in ANSI mode with the fake caller.
    FakeCaller& Remote() {
        auto link = std::make_unique<FakeCaller>();
        FakeCaller& ref = *link;
        tv::Link = std::move(link);
        tv::Session.LocalMode = false;
        tv::Session.TermMode = 1;
        return ref;
    }

    static void Keys(const std::string& keys) {
        for (char c : keys) tv::InjectLocalKey(static_cast<uint8_t>(c));
    }

    // Runs `fn` and returns the exit code it ended the program with (-1
    // when it returned).
    template <typename Fn>
    static int ExitCodeOf(Fn&& fn) {
        try {
            fn();
        } catch (const tv::HaltRequest& h) {
            return h.code;
        }
        return -1;
    }

    // Runs the test in a fresh scratch directory (the game's files live in
    // the current directory).
    void UseScratchDir() {
        scratch_.emplace("tv_game");
        dir_ = scratch_->path.string();
    }
    void WriteFile(const std::string& name, const std::string& bytes) const {
        tv::testing::WriteFile(dir_ + "/" + name, bytes);
    }
    std::string ReadFile(const std::string& name) const {
        return tv::testing::ReadFile(dir_ + "/" + name);
    }
    bool FileThere(const std::string& name) const {
        return std::filesystem::exists(dir_ + "/" + name);
    }

    std::vector<int> delays;
    std::optional<tv::testing::TempDir> scratch_;
    std::string dir_;
};

// Puts the named cards into the hand: "AC 2D 10H KS 5C" (a name and a
// suit letter C, D, H or S each).
inline void SetHand(const std::string& cards) {
    std::size_t from = 0;
    for (int pos = 1; pos <= 5; ++pos) {
        while (from < cards.size() && cards[from] == ' ') ++from;
        std::size_t end = cards.find(' ', from);
        if (end == std::string::npos) end = cards.size();
        const std::string c = cards.substr(from, end - from);
        tv::Game.TheHand[pos].Name = c.substr(0, c.size() - 1);
        tv::Game.TheHand[pos].Suit = static_cast<uint8_t>(std::string("CDHS").find(c.back()));
        from = end;
    }
}

}  // namespace gametest
