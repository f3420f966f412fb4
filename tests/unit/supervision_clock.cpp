// Session supervision driven by an injected clock: minute ticks, the time
// limit, the five-second status slot, inactivity, the sysop keys and the
// hang-up signal.
#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <string>

#include "console/status_line.h"
#include "platform/caller_link.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/idle.h"
#include "platform/screen.h"
#include "platform/sysop_terminal.h"
#include "session/session_info.h"
#include "support_clock.h"
#include "support_fake_link.h"
#include "term/output.h"
#include "term/supervision.h"

using namespace tv;

namespace {

DosDateTime gNow;

// A caller link that records what the door sends and hands out queued bytes.
class CallerWithKeys : public tv::testing::FakeLink {
  public:
    std::deque<uint8_t> input;
    bool carrier = true;
    LinkStatus Status() override { return {!input.empty(), true, carrier}; }
    int Receive() override {
        if (input.empty()) return -1;
        const int b = input.front();
        input.pop_front();
        return b;
    }
};

void AdvanceMinutes(int n) {
    int total = gNow.Hour * 60 + gNow.Minute + n;
    gNow.Hour = (total / 60) % 24;
    gNow.Minute = total % 60;
}

int gTicks = 0, gMinutes = 0, gLow = 0, gIdles = 0;

// An idle wait in which a minute passes with no key.
void IdleAMinute() {
    ++gIdles;
    AdvanceMinutes(1);
}

class SupervisionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSessionInfo();
        Output = OutputState{};
        Supervision = SupervisionState{};
        ResetStatusLine();
        ResetLocalScreen();
        ClearHangupRequest();
        InstallDoorExitProc();
        ExitProc = nullptr;
        gNow = tv::testing::ClockTime(2026, 12, 22, 10, 0, 12);
        ResetLocalKeyboard();
        SetClockSource([] { return gNow; });
        SetDelayFunction([](int) {});
        gTicks = gMinutes = gLow = gIdles = 0;
        TickHook = [] { ++gTicks; };
        MinuteHook = [] { ++gMinutes; };
        LowTimeHook = [] { ++gLow; };
        IdleHook = EmptyHook;
    }
    void TearDown() override {
        Link.reset();
        ResetSessionInfo();
        SetClockSource(nullptr);
        SetDelayFunction(nullptr);
        TickHook = MinuteHook = LowTimeHook = IdleHook = EmptyHook;
    }
    // A remote session with 60 minutes left, on a new link.
    static CallerWithKeys& RemoteCaller() {
        auto link = std::make_unique<CallerWithKeys>();
        CallerWithKeys& ref = *link;
        Link = std::move(link);
        Session.LocalMode = false;
        Session.MinutesLeft = 60;
        return ref;
    }
    static int HaltCode(void (*fn)()) {
        try {
            fn();
        } catch (const HaltRequest& h) {
            return h.code;
        }
        return -1;
    }
};

TEST_F(SupervisionTest, FirstCheckCountsTheStartingMinute) {
    Session.MinutesLeft = 10;
    CheckSession();
    EXPECT_EQ(Session.MinutesLeft, 9);
    EXPECT_EQ(gMinutes, 1);
    EXPECT_EQ(gTicks, 1);
    CheckSession();  // same minute, same slot
    EXPECT_EQ(Session.MinutesLeft, 9);
    EXPECT_EQ(gTicks, 1);
}

TEST_F(SupervisionTest, LowTimeHookAndTimeLimit) {
    Session.MinutesLeft = 4;
    CheckSession();  // 3 left
    EXPECT_EQ(gLow, 0);
    AdvanceMinutes(1);
    CheckSession();  // 2 left
    EXPECT_EQ(gLow, 1);
    AdvanceMinutes(1);
    CheckSession();  // 1 left
    EXPECT_EQ(gLow, 2);
    AdvanceMinutes(1);
    EXPECT_EQ(HaltCode(CheckSession), 2);
    EXPECT_EQ(Session.MinutesLeft, 0);
}

TEST_F(SupervisionTest, StatusLineRedrawsAtEachFiveSecondSlot) {
    Session.MinutesLeft = 30;
    Status.StatusLineOn = true;
    gNow.Second = 13;
    CheckSession();
    EXPECT_EQ(gTicks, 1);
    // The bar is painted black on light grey.
    EXPECT_EQ(Screen.Cells[(23 * 80) * 2 + 1], 0x70);
    Screen.Cells[(23 * 80) * 2 + 1] = 0x07;
    gNow.Second = 14;
    CheckSession();
    EXPECT_EQ(gTicks, 1);
    EXPECT_EQ(Screen.Cells[(23 * 80) * 2 + 1], 0x07);
    gNow.Second = 15;
    CheckSession();
    EXPECT_EQ(gTicks, 2);
    EXPECT_EQ(Screen.Cells[(23 * 80) * 2 + 1], 0x70);
}

// The clock read between slots is cheap, and the work still comes at the
// first check of each new slot or minute, to the hundredth, also when the
// clock is set back or forward.
TEST_F(SupervisionTest, SlotAndMinuteWorkComesAtTheFirstCheckAfterEachChange) {
    struct Step {
        int hour, minute, second, hundredths;
        int ticks, minutes;  // counts after the check
    };
    const Step steps[] = {
        {10, 0, 12, 0, 1, 1},    // the first check: slot and minute
        {10, 0, 14, 99, 1, 1},   // the last hundredth of the slot
        {10, 0, 15, 0, 2, 1},    // the next slot, to the hundredth
        {10, 0, 59, 99, 3, 1},   // a later slot of the same minute
        {10, 1, 0, 0, 4, 2},     // a new minute is a new slot too
        {10, 1, 0, 50, 4, 2},    // nothing new
        {9, 59, 58, 0, 5, 3},    // set back into another slot and minute
        {10, 59, 58, 0, 5, 4},   // an hour on: the same slot of the hour, a new minute
        {10, 59, 58, 10, 5, 4},  // nothing new
        {10, 59, 57, 0, 5, 4},   // set back within the slot: nothing new
        {10, 59, 55, 0, 5, 4},   // the slot's first hundredth: nothing new
        {10, 59, 54, 99, 6, 4},  // set back into the slot before
    };
    Session.MinutesLeft = 60;
    for (const Step& st : steps) {
        gNow.Hour = st.hour;
        gNow.Minute = st.minute;
        gNow.Second = st.second;
        gNow.Hundredths = st.hundredths;
        CheckSession();
        SCOPED_TRACE(::testing::Message()
                     << st.hour << ":" << st.minute << ":" << st.second << "." << st.hundredths);
        EXPECT_EQ(gTicks, st.ticks);
        EXPECT_EQ(gMinutes, st.minutes);
    }
    EXPECT_EQ(Session.MinutesLeft, 56);
}

TEST_F(SupervisionTest, SeenSlotAndMinuteSetFromOutsideAreHonoured) {
    Session.MinutesLeft = 60;
    CheckSession();
    EXPECT_EQ(gMinutes, 1);
    // Same clock, but the supervision is told it saw another minute and slot.
    Supervision.LastMinute = static_cast<uint16_t>(Supervision.LastMinute - 1);
    CheckSession();
    EXPECT_EQ(gMinutes, 2);
    EXPECT_EQ(gTicks, 1);
    Supervision.LastTick = static_cast<uint16_t>(Supervision.LastTick + 1);
    CheckSession();
    EXPECT_EQ(gTicks, 2);
    EXPECT_EQ(gMinutes, 2);
}

TEST_F(SupervisionTest, SysopKeysAreHandledAndNeverReturned) {
    Session.MinutesLeft = 30;
    InjectLocalScanCode(0x3C);  // F2
    InjectLocalScanCode(0x48);  // cursor up: swallowed
    InjectLocalKey('x');
    EXPECT_EQ(GetKey(), 'x');
    EXPECT_TRUE(Status.StatusLineOn);
    EXPECT_EQ(Status.StatusPage, 2);
    InjectLocalScanCode(0x44);  // F10
    InjectLocalScanCode(0x20);  // Alt-D in a local session keeps the display on
    InjectLocalKey('y');
    EXPECT_EQ(GetKey(), 'y');
    EXPECT_FALSE(Status.StatusLineOn);
    EXPECT_TRUE(Output.LocalDisplay);
}

TEST_F(SupervisionTest, LocalWaitEndsOnlyByTheTimeLimit) {
    Session.MinutesLeft = 8;
    IdleHook = IdleAMinute;
    EXPECT_EQ(HaltCode([] { GetKey(); }), 2);
    EXPECT_EQ(gIdles, 7);
}

TEST_F(SupervisionTest, RemoteCallerIsWarnedThenDroppedForInactivity) {
    CallerWithKeys& caller = RemoteCaller();
    CheckSession();  // the starting minute
    IdleHook = IdleAMinute;
    EXPECT_EQ(HaltCode([] { GetKey(); }), 3);
    EXPECT_EQ(gIdles, 5);
    EXPECT_EQ(caller.received, std::string(4, '\a'));
}

TEST_F(SupervisionTest, SysopKeysRestartTheCallersInactivityAllowance) {
    CallerWithKeys& caller = RemoteCaller();
    CheckSession();  // the starting minute
    // Three unanswered minutes, then the sysop presses F2: the caller gets a
    // whole new allowance of five ticks from there.
    IdleHook = [] {
        IdleAMinute();
        if (gIdles == 3) InjectLocalScanCode(0x3C);
    };
    EXPECT_EQ(HaltCode([] { GetKey(); }), 3);
    EXPECT_EQ(gIdles, 8);
    EXPECT_EQ(caller.received, std::string(4, '\a'));
    EXPECT_EQ(Status.StatusPage, 2);
}

struct SnoopCase {
    const char* name;
    bool localMode;
    bool displayBefore;
    bool displayAfter;
};

TEST_F(SupervisionTest, AltDTogglesTheLocalDisplayAndDrawsTheBar) {
    const SnoopCase cases[] = {
        {"remote, on to off", false, true, false},
        {"remote, off to on", false, false, true},
        {"local, stays on", true, true, true},
        {"local, off is set on", true, false, true},
    };
    for (const auto& c : cases) {
        ResetLocalScreen();
        ResetLocalKeyboard();
        Link.reset();
        Link = std::make_unique<CallerWithKeys>();
        Session.LocalMode = c.localMode;
        Session.MinutesLeft = 60;
        Output.LocalDisplay = c.displayBefore;
        Status.StatusLineOn = false;
        Status.StatusPage = 3;
        InjectLocalScanCode(0x20);
        InjectLocalKey('k');
        EXPECT_EQ(GetKey(), 'k') << c.name;
        EXPECT_EQ(Output.LocalDisplay, c.displayAfter) << c.name;
        // The bar is drawn even though the status line stays off.
        EXPECT_FALSE(Status.StatusLineOn) << c.name;
        EXPECT_EQ(Screen.Cells[(23 * 80) * 2 + 1], 0x70) << c.name;
        EXPECT_EQ(Screen.Cells[(24 * 80 + 79) * 2 + 1], 0x70) << c.name;
    }
}

TEST_F(SupervisionTest, PromptKeyShowsThePromptAndRubsItOut) {
    CallerWithKeys& caller = RemoteCaller();
    caller.input = {'k'};
    Session.TermMode = 1;
    ConGotoXY(5, 3);
    PromptKey("Go!", 14);
    EXPECT_EQ(caller.received, "\x1B[0;1;33;40mGo!\b \b\b \b\b \b");
    EXPECT_EQ(Output.CurForeground, 14);
    for (int c = 5; c <= 7; ++c) EXPECT_EQ(Screen.Cells[(2 * 80 + c - 1) * 2], ' ') << c;
    EXPECT_EQ(ConWhereX(), 5);
    EXPECT_EQ(ConWhereY(), 3);
}

TEST_F(SupervisionTest, CallerNulIsSwallowed) {
    RemoteCaller().input = {0, 'k'};
    EXPECT_EQ(GetKey(), 'k');
}

TEST_F(SupervisionTest, CarrierLossEndsWithCodeOneAndGoesLocal) {
    RemoteCaller().carrier = false;
    EXPECT_EQ(HaltCode(CheckSession), 1);
    EXPECT_TRUE(Session.LocalMode);
}

TEST_F(SupervisionTest, HangupSignalTakesTheCarrierLostPathOnce) {
    InstallSignalHandlers();
    Session.MinutesLeft = 60;
    std::raise(SIGHUP);
    EXPECT_EQ(HaltCode(CheckSession), 1);
    // The settlement that follows is not cut short by the same signal.
    EXPECT_EQ(HaltCode(CheckSession), -1);
}

TEST_F(SupervisionTest, ExitProcedureRestoresThePreviousOneAndCallsTheHook) {
    static int hookCalls = 0;
    static bool previousRan = false;
    ExitProc = [] { previousRan = true; };
    InstallDoorExitProc();
    ExitHook = [] { ++hookCalls; };
    Screen.TextAttr = 0x1F;
    const int code = RunProgram([] { Halt(0); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_TRUE(previousRan);
    EXPECT_EQ(Screen.TextAttr, 0x07);
    ExitHook = EmptyHook;
    ResetTermination();
}

}  // namespace
