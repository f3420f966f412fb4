// The supervision's clock reads on the system clock: a check reads the clock
// only when time can have moved on for the caller or the sysop, that is once
// after each write to the link or each wait, not on every output operation.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "output_test_support.h"
#include "platform/clock.h"
#include "platform/link_factory.h"
#include "platform/output_queue.h"
#include "session/session_info.h"
#include "term/output.h"
#include "term/supervision.h"

namespace {

using namespace tv;

class ClockReadsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tvtest::ResetKitForOutputTests();
        // The system clock, and a supervision that has seen this minute and
        // slot: the checks below neither count a minute nor end the run.
        SetClockSource({});
        const DosDateTime now = GetDosDateTime();
        tv::testing::SupervisionHasSeen(now);
        Session.MinutesLeft = 100;
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        door_ = sv[0];
        caller_ = sv[1];
        setenv("RV_TELNET", "OFF", 1);
        Link = MakeHandleLink(door_);
        ASSERT_TRUE(Link->Attach());
        Session.LocalMode = false;
        CheckSession();  // the look the start of the run owes
    }
    void TearDown() override {
        Link.reset();
        unsetenv("RV_TELNET");
        close(door_);
        close(caller_);
        tvtest::ResetKitForOutputTests();
        SetClockSource({});
    }
    int door_ = -1, caller_ = -1;
};

TEST_F(ClockReadsTest, ALongOutputReadsTheClockOncePerWriteNotOncePerSend) {
    constexpr std::size_t kTotal = 64 * 1024;
    const uint64_t before = SystemClockReads();
    // A display file's worth of output in small pieces, each one send with
    // its checks, as piece-by-piece sending makes it.
    for (std::size_t sent = 0; sent < kTotal; sent += 16) SendString(std::string(16, 'x'));
    Link->Flush();
    const uint64_t reads = SystemClockReads() - before;
    EXPECT_LE(reads, kTotal / OutputQueue::kDefaultBound + 1);
    // Everything reached the caller.
    std::string got;
    char buf[65536];
    while (got.size() < kTotal) {
        const ssize_t n = recv(caller_, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, std::string(kTotal, 'x'));
}

TEST_F(ClockReadsTest, AWaitMakesTheNextCheckLookAtTheClockOnce) {
    const uint64_t before = SystemClockReads();
    for (int i = 0; i < 100; ++i) CheckSession();
    EXPECT_EQ(SystemClockReads(), before);  // nothing happened in between
    Delay(0);
    CheckSession();
    CheckSession();
    EXPECT_EQ(SystemClockReads(), before + 1);
}

TEST_F(ClockReadsTest, TheWaitAfterACheckIsTimedByTheCheckOwnReading) {
    Delay(0);
    CheckSession();
    const uint64_t before = SystemClockReads();
    const int ms = MsToNextSlot();
    EXPECT_EQ(SystemClockReads(), before);
    EXPECT_EQ(Supervision.SeenMs + ms, Supervision.SlotEndMs);
    EXPECT_GE(ms, 1);
    EXPECT_LE(ms, 5000);
    // After a wait the time has moved on: the clock is looked at again.
    Delay(0);
    const int fresh = MsToNextSlot();
    EXPECT_EQ(SystemClockReads(), before + 1);
    EXPECT_GE(fresh, 1);
    EXPECT_LE(fresh, 5000);
}

}  // namespace
