// Key input and session supervision: minutes left, inactivity, carrier,
// the status-line refresh and the sysop keys; the kit's exit procedure.
#pragma once
#include <cstdint>

#include "platform/text_types.h"

namespace tv {

using Hook = void (*)();

struct SupervisionState {
    uint8_t InactivityLimit = 5;
    uint8_t InactivityCount = 5;
    bool WaitingForKey = false;
    uint16_t LastTick = 0;    // five-second slot of the hour seen last
    uint16_t LastMinute = 0;  // minute of the day seen last
    // The five-second slot the last clock read fell in, as wall-clock
    // milliseconds [SlotStartMs, SlotEndMs), and the LastTick and LastMinute
    // that read left. A new slot or minute can only begin at the slot's end,
    // so while the clock stays inside it and the two are unchanged, a check
    // needs nothing more than one cheap clock read.
    int64_t SlotStartMs = 0;
    int64_t SlotEndMs = 0;
    uint16_t SlotTick = 0;
    uint16_t SlotMinute = 0;
    // The wall-clock milliseconds of the check's last clock read.
    int64_t SeenMs = 0;
};
extern SupervisionState Supervision;

extern Hook IdleHook;
extern Hook TickHook;
extern Hook MinuteHook;
extern Hook LowTimeHook;
extern Hook ExitHook;
void EmptyHook();

void CheckSession();
// Milliseconds until the next five-second slot begins, for the wait that
// follows a check: from the check's own clock read while nothing has
// happened since (no wait, no write), else from a fresh look at the clock.
int MsToNextSlot();
void MinuteTick();
uint8_t GetKey();
void PromptKey(const Text& text, uint8_t fg);
// The kit's exit procedure: restores the previous one, sets light grey on
// black, calls ExitHook.
void DoorExitProc();
// Saves the current exit procedure and puts DoorExitProc in its place.
void InstallDoorExitProc();

}  // namespace tv
