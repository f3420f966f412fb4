// The serial-link operations over a link that stalls: the one-minute rule of
// the single-byte send (exit code 7), its bound on the wait for an empty
// transmit buffer, the block write that waits for room instead of spinning,
// a hang-up during a stalled send, and the local session that never touches
// the link.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "door/kit_startup.h"
#include "platform/caller_link.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/idle.h"
#include "session/session_info.h"
#include "support_clock.h"
#include "term/fossil.h"
#include "term/supervision.h"

using namespace tv;

namespace {

DosDateTime gNow;

void AdvanceSeconds(int n) {
    long t = ((gNow.Hour * 60L) + gNow.Minute) * 60 + gNow.Second + n;
    gNow.Second = static_cast<int>(t % 60);
    gNow.Minute = static_cast<int>((t / 60) % 60);
    gNow.Hour = static_cast<int>((t / 3600) % 24);
}

// A link whose sends fail until it has been offered `takeOnOffer` bytes.
// Every wait for room lets one clock second pass, as the real wait does.
class StallingLink : public CallerLink {
  public:
    int takeOnOffer = 0;  // the offer that succeeds; 0 = never
    int offers = 0;
    int waits = 0;
    int calls = 0;  // any call at all
    int flowControlCalls = 0;
    bool transmitEmpty = true;
    bool emptyAfterFlush = false;
    bool carrier = true;
    std::size_t blockTakes = 0;  // bytes a block send takes
    int waitsPerSecond = 1;
    std::string sent;

    bool Attach() override { return ++calls, true; }
    void EnableFlowControl() override {
        ++calls;
        ++flowControlCalls;
    }
    LinkStatus Status() override {
        ++calls;
        return {false, transmitEmpty, carrier};
    }
    int Receive() override { return ++calls, -1; }
    bool SendByte(uint8_t b) override {
        ++calls;
        ++offers;
        if (takeOnOffer == 0 || offers < takeOnOffer) return false;
        sent.push_back(static_cast<char>(b));
        return true;
    }
    std::size_t SendBlock(const uint8_t* d, std::size_t n) override {
        ++calls;
        const std::size_t k = std::min(n, blockTakes);
        sent.append(reinterpret_cast<const char*>(d), k);
        return k;
    }
    bool Flush() override {
        ++calls;
        if (emptyAfterFlush) transmitEmpty = true;
        return transmitEmpty;
    }
    void WaitWritable(int ms) override {
        ++calls;
        ++waits;
        EXPECT_GT(ms, 0);
        EXPECT_LE(ms, 1000);
        if (waits % waitsPerSecond == 0) AdvanceSeconds(1);
    }
    int WaitFd() const override { return -1; }
    void Restore() override {}
};

class MinuteRuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSessionInfo();
        Kit = KitState{};
        Supervision = SupervisionState{};
        ClearHangupRequest();
        InstallDoorExitProc();
        ExitProc = nullptr;
        Session.LocalMode = false;
        Session.MinutesLeft = 60;
        gNow = tv::testing::ClockTime(2026, 1, 1, 14, 30, 10);
        SetClockSource([] { return gNow; });
        SetDelayFunction([](int) {});
        auto l = std::make_unique<StallingLink>();
        link = l.get();
        Link = std::move(l);
    }
    void TearDown() override {
        Link.reset();
        ResetSessionInfo();
        Kit = KitState{};
        SetClockSource(nullptr);
        SetDelayFunction(nullptr);
        ClearHangupRequest();
    }
    // The exit code SendChar ends the program with, or -1 when it returns.
    static int SendCharCode(uint8_t b) {
        try {
            SendChar(b);
        } catch (const HaltRequest& h) {
            return h.code;
        }
        return -1;
    }
    StallingLink* link = nullptr;
};

// How many offers the link refuses, and whether the minute rule ends the
// program: the clock text changes once per refused offer.
struct StallCase {
    int takeOnOffer;  // 0: never takes
    int exitCode;     // -1: SendChar returns
};

void PrintTo(const StallCase& c, std::ostream* os) {
    if (c.takeOnOffer == 0)
        *os << "never taken";
    else
        *os << "taken at offer " << c.takeOnOffer;
}

class StallTableTest : public MinuteRuleTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StallTableTest, ClockChangesDecide) {
    link->takeOnOffer = GetParam().takeOnOffer;
    EXPECT_EQ(SendCharCode('\r'), GetParam().exitCode);
    if (GetParam().exitCode == 7 && GetParam().takeOnOffer == 0) {
        // More than sixty changes of the clock text, then the verdict.
        EXPECT_EQ(link->offers, 62);
        EXPECT_EQ(link->waits, 61);
    }
}

INSTANTIATE_TEST_SUITE_P(Offers, StallTableTest,
                         ::testing::Values(StallCase{1, -1},   // taken at once
                                           StallCase{2, -1},   // after one second
                                           StallCase{61, -1},  // after sixty changes
                                           StallCase{62, 7},   // taken, but after 61 changes
                                           StallCase{0, 7}));  // never taken

TEST_F(MinuteRuleTest, ClockTextChangesAreCountedNotOffers) {
    // Waits that end before the second changes (room appeared and went)
    // do not shorten the minute: a clock moving every other wait doubles them.
    link->takeOnOffer = 0;
    link->waitsPerSecond = 2;
    EXPECT_EQ(SendCharCode('x'), 7);
    EXPECT_EQ(link->waits, 122);
}

TEST_F(MinuteRuleTest, TheWaitForAnEmptyTransmitBufferIsBoundedToo) {
    link->takeOnOffer = 1;
    link->transmitEmpty = false;  // the earlier output never leaves
    EXPECT_EQ(SendCharCode('A'), 7);
    EXPECT_EQ(link->offers, 0);  // the byte itself was never offered
    EXPECT_EQ(link->waits, 61);
}

TEST_F(MinuteRuleTest, EarlierOutputIsWrittenBeforeTheByte) {
    link->takeOnOffer = 1;
    link->transmitEmpty = false;
    link->emptyAfterFlush = true;
    EXPECT_EQ(SendCharCode('A'), -1);
    EXPECT_EQ(link->waits, 0);
    EXPECT_EQ(link->sent, "A");
}

TEST_F(MinuteRuleTest, OutBufferedSkipsTheTransmitWait) {
    Kit.OutBuffered = true;
    link->takeOnOffer = 1;
    link->transmitEmpty = false;
    EXPECT_EQ(SendCharCode('B'), -1);
    EXPECT_EQ(link->sent, "B");
    EXPECT_EQ(link->waits, 0);
}

TEST_F(MinuteRuleTest, AHangupDuringAStalledSendTakesTheCarrierLostPath) {
    InstallSignalHandlers();
    link->takeOnOffer = 0;
    raise(SIGHUP);
    EXPECT_EQ(SendCharCode('C'), 1);
    EXPECT_TRUE(Session.LocalMode);
    EXPECT_LT(link->waits, 2);
}

TEST_F(MinuteRuleTest, ACarrierDropDuringAStalledSendEndsWithCode1) {
    link->takeOnOffer = 0;
    link->carrier = false;
    EXPECT_EQ(SendCharCode('D'), 1);
    EXPECT_TRUE(Session.LocalMode);
}

TEST_F(MinuteRuleTest, ABlockWriteThatTakesNothingWaitsForRoomOnce) {
    link->blockTakes = 0;
    EXPECT_EQ(BlockWrite("\x1B[2J"), 0u);
    EXPECT_EQ(link->waits, 1);
    link->blockTakes = 2;
    EXPECT_EQ(BlockWrite("\x1B[2J"), 2u);
    EXPECT_EQ(link->waits, 1);  // progress: no wait
    EXPECT_EQ(BlockWrite(""), 0u);
    EXPECT_EQ(link->waits, 1);  // an empty text is not a stall
}

TEST_F(MinuteRuleTest, FlowControlIsSwitchedOnUnlessOutputIsBuffered) {
    struct FlowCase {
        bool outBuffered;
        int flowControlCalls;
    };
    for (const FlowCase c : {FlowCase{false, 1}, FlowCase{true, 0}}) {
        Kit.OutBuffered = c.outBuffered;
        link->flowControlCalls = 0;
        EXPECT_TRUE(OpenComPort()) << c.outBuffered;
        EXPECT_TRUE(Fossil.FossilActive) << c.outBuffered;
        EXPECT_EQ(link->flowControlCalls, c.flowControlCalls) << c.outBuffered;
    }
}

TEST_F(MinuteRuleTest, ALocalSessionNeverTouchesTheLink) {
    Session.LocalMode = true;
    link->takeOnOffer = 0;
    link->transmitEmpty = false;
    link->carrier = false;
    EXPECT_FALSE(CharWaiting());
    EXPECT_TRUE(CarrierPresent());
    EXPECT_TRUE(TransmitEmpty());
    EXPECT_EQ(ReceiveChar(), 0);
    EXPECT_EQ(SendCharCode('x'), -1);
    EXPECT_EQ(BlockWrite("hello"), 5u);
    EnableFlowControl();
    FossilInit(0);
    EXPECT_TRUE(Fossil.FossilActive);
    EXPECT_TRUE(OpenComPort());
    EXPECT_EQ(link->calls, 0);
}

}  // namespace
