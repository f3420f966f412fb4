// The DOS clock from the system clock, and plain pauses.
#include "platform/clock.h"

#include <cerrno>
#include <ctime>
#include <utility>

#include "platform/idle.h"

namespace tv {

namespace {

std::function<DosDateTime()>& ClockSource() {
    static std::function<DosDateTime()> source;
    return source;
}

bool g_clockDue = true;
uint64_t g_clockReads = 0;

std::function<void(int)>& DelayFunction() {
    static std::function<void(int)> fn;
    return fn;
}

int64_t Milliseconds(const timespec& ts) {
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000L;
}

// The local minute worked out last: within it the time of day moves on
// with the wall clock, so the zone's rules are asked again only for a
// reading outside it. The zone's offset changes only at the turn of a
// minute, where a reading falls outside the minute known.
struct LocalMinute {
    bool Known = false;
    int64_t StartMs = 0;  // where the minute begins, as Milliseconds()
    DosDateTime At;       // its date, hour and minute
};
LocalMinute g_minute;

DosDateTime LocalDateTime(const timespec& ts) {
    const int64_t ms = Milliseconds(ts);
    if (g_minute.Known && ms >= g_minute.StartMs && ms < g_minute.StartMs + 60000) {
        DosDateTime t = g_minute.At;
        t.Second = static_cast<int>((ms - g_minute.StartMs) / 1000);
        t.Hundredths = static_cast<int>(ts.tv_nsec / 10000000L);
        return t;
    }
    tm local{};
    time_t secs = ts.tv_sec;
    localtime_r(&secs, &local);
    DosDateTime t;
    t.Year = local.tm_year + 1900;
    t.Month = local.tm_mon + 1;
    t.Day = local.tm_mday;
    t.DayOfWeek = local.tm_wday;
    t.Hour = local.tm_hour;
    t.Minute = local.tm_min;
    // A leap second reads as second 59, as the DOS clock never shows 60.
    t.Second = local.tm_sec > 59 ? 59 : local.tm_sec;
    t.Hundredths = static_cast<int>(ts.tv_nsec / 10000000L);
    // A leap second (second 60) is left out of the minute known, so the
    // minute after it is worked out afresh.
    if (local.tm_sec <= 59) {
        g_minute.Known = true;
        g_minute.StartMs = (static_cast<int64_t>(secs) - local.tm_sec) * 1000;
        g_minute.At = t;
    }
    return t;
}

// Days from 1 January 1970 to the date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// An injected time as milliseconds, read as if it were UTC.
int64_t Milliseconds(const DosDateTime& t) {
    const int64_t days = DaysFromCivil(t.Year, t.Month, t.Day);
    const int64_t secs = ((days * 24 + t.Hour) * 60 + t.Minute) * 60 + t.Second;
    return secs * 1000 + t.Hundredths * 10;
}

void SleepMs(int ms) {
    timespec want{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    timespec left{};
    while (nanosleep(&want, &left) != 0) {
        if (errno != EINTR || HangupRequested()) return;
        want = left;
    }
}

}  // namespace

DosDateTime GetDosDateTime() {
    return ReadClock().Local;
}

int64_t ClockMs() {
    if (ClockSource()) return Milliseconds(ClockSource()());
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    ++g_clockReads;
    return Milliseconds(ts);
}

ClockReading ReadingAt(int64_t ms) {
    if (ClockSource()) return ReadClock();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    ts.tv_nsec = static_cast<long>(ms - static_cast<int64_t>(ts.tv_sec) * 1000) * 1000000L;
    ClockReading r;
    r.Local = LocalDateTime(ts);
    r.Ms = ms;
    return r;
}

ClockReading ReadClock() {
    ClockReading r;
    if (ClockSource()) {
        r.Local = ClockSource()();
        r.Ms = Milliseconds(r.Local);
        return r;
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    ++g_clockReads;
    r.Local = LocalDateTime(ts);
    r.Ms = Milliseconds(ts);
    return r;
}

void SetClockSource(std::function<DosDateTime()> source) {
    ClockSource() = std::move(source);
}

void MarkClockDue() {
    g_clockDue = true;
}

bool TakeClockDue() {
    if (ClockSource()) return true;
    const bool due = g_clockDue;
    g_clockDue = false;
    return due;
}

bool ClockDue() {
    return ClockSource() || g_clockDue;
}

uint64_t SystemClockReads() {
    return g_clockReads;
}

void Delay(int ms) {
    RunBeforeWaitActions();
    MarkClockDue();
    if (DelayFunction()) {
        DelayFunction()(ms);
        return;
    }
    if (ms > 0) SleepMs(ms);
}

void SetDelayFunction(std::function<void(int ms)> fn) {
    DelayFunction() = std::move(fn);
}

}  // namespace tv
