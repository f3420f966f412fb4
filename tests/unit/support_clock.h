// The injected clock for the tests: times on the DOS clock, a clock that
// stands where it is set, and a supervision that has already seen the
// time, so that CheckSession neither counts a minute nor redraws.
#pragma once
#include <cstdint>

#include "platform/clock.h"
#include "term/supervision.h"

namespace tv::testing {

// A date and time on the DOS clock (the day of the week stays Sunday).
inline DosDateTime ClockTime(int year, int month, int day, int hour, int minute, int second,
                             int hundredths = 0) {
    DosDateTime t;
    t.Year = year;
    t.Month = month;
    t.Day = day;
    t.Hour = hour;
    t.Minute = minute;
    t.Second = second;
    t.Hundredths = hundredths;
    return t;
}

// The time the standing clock gives; tests may move it.
inline DosDateTime& StandingNow() {
    static DosDateTime now;
    return now;
}

// Sets the standing clock to `t` and makes it the injected clock.
inline void StandClockAt(const DosDateTime& t) {
    StandingNow() = t;
    SetClockSource([] { return StandingNow(); });
}

// Tells the supervision that it has seen the minute and the five-second
// slot of `t` already.
inline void SupervisionHasSeen(const DosDateTime& t) {
    Supervision.LastMinute = static_cast<uint16_t>(t.Hour * 60 + t.Minute);
    Supervision.LastTick = static_cast<uint16_t>((t.Minute * 60 + t.Second) / 5);
}

}  // namespace tv::testing
