// What one session did, counted as it goes, for the line the session record
// gets at the end (session_record.h).
#pragma once
#include <array>
#include <cstdint>

#include "platform/clock.h"

namespace tv {

struct SessionTally {
    DosDateTime Started{};              // when the door started
    bool Admitted = false;              // the caller got past the start-up checks
    int16_t MinutesIn = 0;              // the caller's minutes when admitted
    bool OddMinute = false;             // start-up rounded an odd minute count up
    int16_t BeforeSettle = 0;           // minutes just before the settlement's write-back
    int16_t AfterSettle = 0;            // and just after it
    int32_t Hands = 0;                  // hands dealt (the bet taken)
    int64_t CoinsPaid = 0;              // coins the payouts added
    std::array<int32_t, 10> Classes{};  // finished hands by final class, [0] nothing
    int32_t DepositEvent = 0;           // minutes put in the time bank before an event
    int32_t DepositMax = 0;             // and above the maximum winnings
    bool Settled = false;               // the settlement ran: a line is due
    bool Written = false;               // the line has been written (or tried)
};

}  // namespace tv
