// Waiting and the clock: what wakes the idle wait, the hooks run before
// every wait, the five-second slot and the injected clock and pause.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/idle.h"
#include "platform/sysop_terminal.h"
#include "support_clock.h"

namespace tv {
namespace {

int g_beforeWaits = 0;

class IdleTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        AddBeforeWaitAction([] { ++g_beforeWaits; });
        InstallSignalHandlers();
    }
    void SetUp() override {
        ResetLocalKeyboard();
        ClearHangupRequest();
        SetClockSource({});
        SetDelayFunction({});
        SetLinkWaitFd(-1, 0);
        g_beforeWaits = 0;
    }
    void TearDown() override {
        ResetLocalKeyboard();
        ClearHangupRequest();
        SetClockSource({});
        SetDelayFunction({});
        SetLinkWaitFd(-1, 0);
    }
};

// The waits below have no time limit: a wait that failed to wake would
// hang the test instead of passing it.

TEST_F(IdleTest, BufferedKeysReturnAtOnce) {
    InjectLocalKey('x');
    WaitForEvent(-1);
    EXPECT_EQ(g_beforeWaits, 1);
}

TEST_F(IdleTest, LinkInputWakes) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    SetLinkWaitFd(p[0], POLLIN);
    ASSERT_EQ(write(p[1], "k", 1), 1);
    WaitForEvent(-1);
    EXPECT_EQ(g_beforeWaits, 1);
    close(p[0]);
    close(p[1]);
}

TEST_F(IdleTest, LinkHangUpWakesWithoutInputEvents) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    SetLinkWaitFd(p[0], 0);  // only POLLHUP and POLLERR
    close(p[1]);
    WaitForEvent(-1);
    EXPECT_EQ(g_beforeWaits, 1);
    close(p[0]);
}

TEST_F(IdleTest, HangupSignalIsNotedAndWakes) {
    EXPECT_FALSE(HangupRequested());
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) {
        ClearHangupRequest();
        ASSERT_EQ(raise(sig), 0);
        EXPECT_TRUE(HangupRequested()) << sig;
        WaitForEvent(-1);  // the signal that came before the wait still wakes it
    }
    ClearHangupRequest();
    EXPECT_FALSE(HangupRequested());
    // SIGPIPE is ignored.
    ASSERT_EQ(raise(SIGPIPE), 0);
    EXPECT_FALSE(HangupRequested());
}

TEST_F(IdleTest, TimeoutReturns) {
    WaitForEvent(1);
    WaitForEvent(0);
    EXPECT_EQ(g_beforeWaits, 2);
}

TEST_F(IdleTest, DelayRunsTheHooksThenTheInjectedPause) {
    std::vector<int> pauses;
    SetDelayFunction([&](int ms) {
        EXPECT_EQ(g_beforeWaits, static_cast<int>(pauses.size()) + 1);
        pauses.push_back(ms);
    });
    Delay(2000);
    Delay(0);
    EXPECT_EQ(pauses, (std::vector<int>{2000, 0}));
    SetDelayFunction({});
    Delay(1);  // the real pause
    EXPECT_EQ(g_beforeWaits, 3);
}

DosDateTime At(int h, int m, int s, int hs) {
    return testing::ClockTime(2026, 3, 14, h, m, s, hs);
}

TEST_F(IdleTest, MillisecondsToTheNextFiveSecondSlot) {
    const struct {
        int m, s, hs, ms;
    } cases[] = {
        {0, 0, 0, 5000}, {0, 0, 1, 4990},   {0, 4, 99, 10},    {0, 3, 50, 1500},
        {1, 2, 0, 3000}, {59, 59, 0, 1000}, {59, 55, 0, 5000}, {7, 9, 99, 10},
    };
    for (const auto& c : cases) {
        SetClockSource([&] { return At(13, c.m, c.s, c.hs); });
        EXPECT_EQ(MsToNextFiveSecondSlot(), c.ms) << c.m << ":" << c.s << "." << c.hs;
    }
}

TEST_F(IdleTest, InjectedClockAndBack) {
    SetClockSource([] { return At(23, 59, 58, 42); });
    const DosDateTime t = GetDosDateTime();
    EXPECT_EQ(t.Hour, 23);
    EXPECT_EQ(t.Hundredths, 42);
    SetClockSource({});
    const DosDateTime now = GetDosDateTime();
    EXPECT_GE(now.Year, 2024);
    EXPECT_GE(now.Month, 1);
    EXPECT_LE(now.Month, 12);
    EXPECT_GE(now.Hundredths, 0);
    EXPECT_LE(now.Hundredths, 99);
    EXPECT_GE(now.DayOfWeek, 0);
    EXPECT_LE(now.DayOfWeek, 6);
}

TEST_F(IdleTest, TheLocalTimeIsTheZonesAtEveryReading) {
    // Across the turns of the minute and the zone's own changes of offset
    // (2026-03-29 and 2026-10-25, 01:00 UTC, in Berlin), forwards, backwards
    // and in jumps, a reading is the time the zone's rules give.
    if (access("/usr/share/zoneinfo/Europe/Berlin", R_OK) != 0)
        GTEST_SKIP() << "the zone Europe/Berlin is not installed (tzdata)";
    const char* before = std::getenv("TZ");
    const std::string saved = before ? before : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    std::vector<int64_t> times;
    for (const int64_t change : {1774746000000LL, 1792890000000LL}) {
        for (int64_t ms = change - 61000; ms <= change + 61000; ms += 250) times.push_back(ms);
        for (int64_t ms = change + 3000; ms >= change - 3000; ms -= 999) times.push_back(ms);
        times.push_back(change + 3 * 3600000LL + 59999);
        times.push_back(change - 86400000LL);
    }
    for (const int64_t ms : times) {
        const DosDateTime got = ReadingAt(ms).Local;
        const time_t secs = static_cast<time_t>(ms / 1000);
        tm want{};
        localtime_r(&secs, &want);
        ASSERT_EQ(got.Day, want.tm_mday) << ms;
        ASSERT_EQ(got.Hour, want.tm_hour) << ms;
        ASSERT_EQ(got.Minute, want.tm_min) << ms;
        ASSERT_EQ(got.Second, want.tm_sec) << ms;
        ASSERT_EQ(got.Hundredths, static_cast<int>(ms % 1000) / 10) << ms;
        ASSERT_EQ(got.DayOfWeek, want.tm_wday) << ms;
    }
    if (before) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
}  // namespace tv
