// The DOS clock: the local date and time with hundredths, from the system
// clock. Tests inject a clock of their own; pauses can be injected too.
#pragma once
#include <cstdint>
#include <functional>

namespace tv {

struct DosDateTime {
    int Year = 2000;     // full year, e.g. 2026
    int Month = 1;       // 1-12
    int Day = 1;         // 1-31
    int DayOfWeek = 0;   // 0 = Sunday
    int Hour = 0;        // 0-23
    int Minute = 0;      // 0-59
    int Second = 0;      // 0-59
    int Hundredths = 0;  // 0-99
};

// The current local date and time (or the injected clock's).
DosDateTime GetDosDateTime();

// Milliseconds of the wall clock: one cheap read, for comparing against a
// deadline. With an injected clock, its time counted from 1970 as if it
// were UTC. The local time moves on by the same amount, as the zone's offset
// from UTC is a whole number of seconds.
int64_t ClockMs();

// One reading of the clock in both forms.
struct ClockReading {
    DosDateTime Local;
    int64_t Ms = 0;  // as ClockMs()
};
ClockReading ReadClock();

// The reading at `ms` (a ClockMs() value) without a second look at the
// clock; with an injected clock, the injected clock's reading.
ClockReading ReadingAt(int64_t ms);

// Tests: replace the clock; an empty function restores the system clock.
void SetClockSource(std::function<DosDateTime()> source);

// Whether the clock is worth reading again. The time can only have moved on
// for anyone outside the program across a wait (poll, sleep) or a write to
// the caller or the sysop's terminal; between two of those the program's
// checks run in one instant as far as the caller and the sysop can tell.
// The waits and writes mark the clock due; TakeClockDue() answers once for
// each mark (and always with an injected clock, which a test moves as it
// likes).
void MarkClockDue();
bool TakeClockDue();
// Whether a mark waits to be taken, without taking it (always with an
// injected clock).
bool ClockDue();
// Reads of the system clock by ClockMs() and ReadClock() so far (tests and
// benchmarks).
uint64_t SystemClockReads();

// A plain pause of `ms` milliseconds. Flushes the caller output and redraws
// the local console first (the wait hooks of idle.h), then sleeps with
// nanosleep(). Tests can replace the sleeping part.
void Delay(int ms);
void SetDelayFunction(std::function<void(int ms)> fn);

}  // namespace tv
