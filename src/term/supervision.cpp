// Key input and session supervision. There is one thread of control: every
// output operation and every key wait calls CheckSession, which reads the
// clock, counts the minutes down, watches the caller's patience and the
// carrier, and keeps the sysop's status line fresh.
#include "term/supervision.h"

#include "console/status_line.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/idle.h"
#include "platform/screen.h"
#include "platform/sysop_terminal.h"
#include "session/session_info.h"
#include "term/fossil.h"
#include "term/output.h"

namespace tv {

SupervisionState Supervision;

void EmptyHook() {}

Hook IdleHook = EmptyHook;
Hook TickHook = EmptyHook;
Hook MinuteHook = EmptyHook;
Hook LowTimeHook = EmptyHook;
Hook ExitHook = EmptyHook;

namespace {

ExitProcedure SavedExitProc = nullptr;

// A hang-up signal takes the carrier-lost path once; the shutdown that
// follows must be able to write its files without being cut short again.
bool HangupHandled = false;

[[noreturn]] void CarrierLost() {
    Session.LocalMode = true;  // nothing more goes to the caller
    Halt(1);
}

void HandleSysopKey(uint8_t scan) {
    if (scan >= kScanF1 && scan < kScanF10) {
        SelectStatusPage(static_cast<uint8_t>(scan - 0x3A));
    } else if (scan == kScanF10) {
        SelectStatusPage(10);
    } else if (scan == kScanAltD) {
        Output.LocalDisplay = Session.LocalMode ? true : !Output.LocalDisplay;
        DrawStatusLine();
    }
    // Cursor keys and other two-byte keys are swallowed.
}

}  // namespace

void MinuteTick() {
    Session.MinutesLeft = Wrap16(Session.MinutesLeft - 1);
    MinuteHook();
    if (Status.StatusLineOn) DrawStatusLine();
    if (Session.MinutesLeft < 3) LowTimeHook();
    if (Session.MinutesLeft < 1) Halt(2);
    if (!Session.LocalMode && Supervision.WaitingForKey) {
        --Supervision.InactivityCount;
        if (Supervision.InactivityCount == 1) {
            SendChar(7);
        } else if (Supervision.InactivityCount == 0) {
            SendChar(7);
            SendChar(7);
            SendChar(7);
            Delay(1000);
            Halt(3);
        }
    }
}

namespace {

// The slot and minute work of CheckSession for one clock reading, and the
// slot that reading falls in, kept for the checks that follow.
void CheckClock(const ClockReading& now) {
    const auto slot = static_cast<uint16_t>((now.Local.Minute * 60 + now.Local.Second) / 5);
    // The zone's offset from UTC is a whole number of seconds, so the local
    // slot begins where the wall clock's milliseconds say.
    const int64_t intoSlot = (now.Local.Second % 5) * 1000 + ((now.Ms % 1000) + 1000) % 1000;
    Supervision.SlotStartMs = now.Ms - intoSlot;
    Supervision.SlotEndMs = Supervision.SlotStartMs + 5000;
    if (slot != Supervision.LastTick) {
        Supervision.LastTick = slot;
        TickHook();
        if (Status.StatusLineOn) DrawStatusLine();
    }
    const auto stamp = static_cast<uint16_t>(now.Local.Hour * 60 + now.Local.Minute);
    if (stamp != Supervision.LastMinute) {
        Supervision.LastMinute = stamp;
        MinuteTick();
    }
    Supervision.SlotTick = Supervision.LastTick;
    Supervision.SlotMinute = Supervision.LastMinute;
}

bool InKnownSlot(int64_t ms) {
    return ms >= Supervision.SlotStartMs && ms < Supervision.SlotEndMs &&
           Supervision.LastTick == Supervision.SlotTick &&
           Supervision.LastMinute == Supervision.SlotMinute;
}

}  // namespace

void CheckSession() {
    // The clock is looked at only when time can have moved on since the last
    // look (a wait or a write came between), and the calendar time is worked
    // out only when a new slot may have begun (or the clock was set to
    // another time).
    if (TakeClockDue()) {
        const int64_t ms = ClockMs();
        Supervision.SeenMs = ms;
        if (!InKnownSlot(ms)) CheckClock(ReadingAt(ms));
    }
    if (HangupRequested() && !HangupHandled) {
        HangupHandled = true;
        CarrierLost();
    }
    if (!Session.LocalMode && !CarrierPresent()) CarrierLost();
    if (!SysopTerminalHeadless()) SysopTerminalRedrawIfDue();
}

int MsToNextSlot() {
    if (ClockDue() || !InKnownSlot(Supervision.SeenMs)) return MsToNextFiveSecondSlot();
    return static_cast<int>(Supervision.SlotEndMs - Supervision.SeenMs);
}

namespace {

// Once the BBS has hung up (SIGHUP or SIGTERM) no key is waited for again:
// the hang-up may have been taken already by a step of the settlement that
// went on after it, and the end screens must not wait for a caller who is
// gone.
void EndWaitAfterHangup() {
    if (!HangupRequested()) return;
    HangupHandled = true;
    CarrierLost();
}

}  // namespace

uint8_t GetKey() {
    uint8_t key = 0;
    while (key == 0) {
        EndWaitAfterHangup();
        CheckSession();
        Supervision.InactivityCount = Supervision.InactivityLimit;
        for (;;) {
            Supervision.WaitingForKey = true;
            CheckSession();
            Supervision.WaitingForKey = false;
            if ((!Session.LocalMode && CharWaiting()) || LocalKeyPressed()) break;
            IdleHook();
            EndWaitAfterHangup();
        }
        if (LocalKeyPressed()) {
            key = ReadLocalKey();
            if (key == 0) {
                HandleSysopKey(ReadLocalKey());
                key = 0;
            }
        } else {
            CheckSession();
            key = ReceiveChar();
        }
    }
    return key;
}

void PromptKey(const Text& text, uint8_t fg) {
    PrintText(0, fg, 0, text);
    GetKey();
    for (std::size_t i = 0; i < text.size(); ++i) EraseChar(' ');
}

void InstallDoorExitProc() {
    SavedExitProc = ExitProc;
    ExitProc = DoorExitProc;
    HangupHandled = false;
}

void DoorExitProc() {
    ExitProc = SavedExitProc;
    ConTextColor(7);
    ConTextBackground(0);
    ExitHook();
}

}  // namespace tv
