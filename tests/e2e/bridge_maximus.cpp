// The bridge on Maximus NG: door32.sys naming the session's descriptor
// (the bridge adds /H from it) and the word ANSI, the raw telnet stream,
// the minutes carried into timeremaining (offset 110) of the node's
// lastus.bbs in place, and the hang-up Maximus makes: SIGTERM, then SIGKILL
// 250 ms later.
#include <gtest/gtest.h>

#include <string>

#include "bridge_fixture.h"

namespace tv::e2e::bridge {
namespace {

std::string MaximusDoor32(long minutes) {
    return "2\n3\n115200\nMaximus 3.03\n12\nMax Caller\nMaxc\n100\n" + std::to_string(minutes) +
           "\nANSI\n1\n";
}

// Each byte outside offsets 110 and 111 keeps its pattern value, so comparing the whole file also
// catches a stray write. The minutes go in low byte first: 60 is stored as 3C 00.
std::string LastUs(uint16_t timeRemaining) {
    std::string b = PatternBytes(1200);
    PutU16(b, 110, timeRemaining);
    return b;
}

TEST(BridgeMaximus, TheMinutesGoIntoTimeRemainingInPlace) {
    BbsNode node;
    node.WriteBbs("door32.sys", MaximusDoor32(kMinutes));
    const std::string before = LastUs(kMinutes);
    node.WriteBbs("lastus.bbs", before);
    // Taken before the run: a file replaced by a rename would hold the right bytes under another
    // inode.
    const ino_t inode = Inode(node.Bbs("lastus.bbs"));
    // No /H on the door's command line: the bridge takes it from line 2.
    auto c =
        RunBridge(node, {"--back", "maximus=" + node.Bbs("lastus.bbs"), node.Bbs("door32.sys")}, {},
                  /*telnet=*/true);
    ASSERT_TRUE(link::AnswerStartupAsCaller(*c)) << c->Describe();
    ASSERT_TRUE(PlayAndQuit(*c)) << c->Describe();
    EXPECT_EQ(c->WaitExit(kEventWait), 0) << c->Describe();
    // The clock is not pinned here and the hands' outcome varies, so the expected change comes
    // from the door's own record. PlayAndQuit plays on until the coins differ, up to 20 hands,
    // which keeps the change from being zero.
    const long delta = node.DoorTimeLimit() - kMinutes;
    EXPECT_NE(delta, 0);
    std::string expected = before;
    PutU16(expected, 110, static_cast<uint16_t>(kMinutes + delta));
    EXPECT_TRUE(node.ReadBbs("lastus.bbs") == expected);
    EXPECT_EQ(Inode(node.Bbs("lastus.bbs")), inode);
}

TEST(BridgeMaximus, SigtermThenSigkillMidHandStillSettlesAndWritesBack) {
    BbsNode node;
    node.WriteBbs("door32.sys", MaximusDoor32(kMinutes));
    const std::string before = LastUs(kMinutes);
    node.WriteBbs("lastus.bbs", before);
    // With no minute passing, the bet alone decides the result: 5 coins at 2 minutes each take 10,
    // so 60 becomes 50.
    node.StartClockAtAMinute();
    auto c = RunBridge(
        node, {"--back", "maximus=" + node.Bbs("lastus.bbs"), node.Bbs("door32.sys")}, {}, true);
    ASSERT_TRUE(link::AnswerStartupAsCaller(*c)) << c->Describe();
    ASSERT_TRUE(DealAHand(*c)) << c->Describe();
    // An exit code of 1 also shows that the bridge ended within the 250 ms, as the helper returns
    // -1 once it needs SIGKILL.
    EXPECT_EQ(HangUpLikeMaximus(*c), 1) << c->Describe();
    std::string expected = before;
    PutU16(expected, 110, kMinutes - 10);
    EXPECT_TRUE(node.ReadBbs("lastus.bbs") == expected);
}

TEST(BridgeMaximus, ASessionRefusedAtStartUpWritesNothingBack) {
    BbsNode node;
    // Three minutes are too few to play, so the door refuses before any bet.
    node.WriteBbs("door32.sys", MaximusDoor32(3));
    const std::string before = LastUs(3);
    node.WriteBbs("lastus.bbs", before);
    auto c = RunBridge(
        node, {"--back", "maximus=" + node.Bbs("lastus.bbs"), node.Bbs("door32.sys")}, {}, true);
    ASSERT_TRUE(c->WaitText("You do not have enough time left to play Tollvane!")) << c->Describe();
    EXPECT_EQ(c->WaitExit(kEventWait), 9);
    EXPECT_TRUE(node.ReadBbs("lastus.bbs") == before);
}

TEST(BridgeMaximus, AMalformedDropFileStopsWithOneLineAndNothingWritten) {
    BbsNode node;
    node.WriteBbs("door32.sys", "2\n3\n115200\nMaximus 3.03\n12\nMax\nMaxc\nhigh\n60\nANSI\n1\n");
    const std::string before = LastUs(60);
    node.WriteBbs("lastus.bbs", before);
    auto c = RunBridge(
        node, {"--back", "maximus=" + node.Bbs("lastus.bbs"), node.Bbs("door32.sys")}, {}, true);
    EXPECT_EQ(c->WaitExit(kEventWait), 242);
    // Comparing the whole log proves that this one line is all that was written to it.
    EXPECT_EQ(ReadFileBytes(node.Game().Path("bridge.log")),
              "tlvn-bridge: " + node.Bbs("door32.sys") + " line 8: not a number\n");
    EXPECT_TRUE(node.ReadBbs("lastus.bbs") == before);
    // The bridge stopped before it wrote the door's own drop file.
    EXPECT_FALSE(node.Game().Exists("node/DORINFO1.DEF"));
}

}  // namespace
}  // namespace tv::e2e::bridge
