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

std::function<void(int)>& DelayFunction() {
    static std::function<void(int)> fn;
    return fn;
}

DosDateTime SystemDateTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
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
    return t;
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
    if (ClockSource()) return ClockSource()();
    return SystemDateTime();
}

void SetClockSource(std::function<DosDateTime()> source) {
    ClockSource() = std::move(source);
}

void Delay(int ms) {
    RunBeforeWaitActions();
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
