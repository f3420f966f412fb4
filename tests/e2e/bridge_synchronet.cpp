// The bridge on Synchronet: the 52-line DOOR.SYS on a socket with the
// minutes carried back into line 42 ("Modify User Data"), DOOR32.SYS on
// standard input and output with MODUSER.DAT, a hang-up mid-hand, a session
// refused at start-up, and the door's drop directory refused when it is the
// BBS's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge_fixture.h"

namespace tv::e2e::bridge {
namespace {

TEST(BridgeSynchronet, DoorSysOnTheSocketCarriesTheMinutesIntoLine42) {
    BbsNode node;
    const auto lines = DoorSysLines(kMinutes, 30);
    node.WriteBbs("DOOR.SYS", Join(lines));
    auto c = RunBridge(node, {"--back", "door.sys", node.Bbs("DOOR.SYS")}, {"/N2", "/H3"});
    ASSERT_TRUE(link::AnswerStartupAsCaller(*c)) << c->Describe();
    ASSERT_TRUE(PlayAndQuit(*c)) << c->Describe();
    EXPECT_EQ(c->WaitExit(std::chrono::seconds(10)), 0) << c->Describe();
    const long delta = node.DoorTimeLimit() - kMinutes;
    EXPECT_NE(delta, 0);
    EXPECT_EQ(node.ReadBbs("DOOR.SYS"), WithBank(lines, std::max(0L, 30 + delta)));
    // Synchronet's socket carries no telnet: the door was run without it.
    EXPECT_EQ(c->Wire().find("\xFF\xFB"), std::string::npos);
    EXPECT_EQ(c->Wire().find("\xFF\xFD"), std::string::npos);
    // The door's drop files went to its own directory; the password went nowhere.
    EXPECT_EQ(node.BbsEntries(), std::vector<std::string>{"DOOR.SYS"});
    for (const char* f : {"node/DORINFO1.DEF", "node/EXITINFO.BBS", "bridge.log"})
        EXPECT_EQ(node.Game().ReadFile(f).find("HUNTER2"), std::string::npos) << f;
}

TEST(BridgeSynchronet, AHangUpMidHandStillSettlesAndWritesBack) {
    BbsNode node;
    const auto lines = DoorSysLines(kMinutes, 30);
    node.WriteBbs("DOOR.SYS", Join(lines));
    auto c = RunBridge(node, {"--back", "door.sys", node.Bbs("DOOR.SYS")}, {"/H3"});
    ASSERT_TRUE(link::AnswerStartupAsCaller(*c)) << c->Describe();
    ASSERT_TRUE(DealAHand(*c)) << c->Describe();
    EXPECT_EQ(HangUpLikeMaximus(*c), 1) << c->Describe();  // carrier lost, settled
    const long delta = node.DoorTimeLimit() - kMinutes;
    EXPECT_EQ(delta, -10);  // the bet of 5 coins at 2 minutes each
    EXPECT_EQ(node.ReadBbs("DOOR.SYS"), WithBank(lines, 20));
}

TEST(BridgeSynchronet, ALossLargerThanTheBankLeavesItAtZero) {
    BbsNode node;
    const auto lines = DoorSysLines(kMinutes, 4);
    node.WriteBbs("DOOR.SYS", Join(lines));
    auto c = RunBridge(node, {"--back", "door.sys", node.Bbs("DOOR.SYS")}, {"/H3"});
    ASSERT_TRUE(link::AnswerStartupAsCaller(*c)) << c->Describe();
    ASSERT_TRUE(DealAHand(*c)) << c->Describe();
    EXPECT_EQ(HangUpLikeMaximus(*c), 1) << c->Describe();
    EXPECT_EQ(node.ReadBbs("DOOR.SYS"), WithBank(lines, 0));
}

TEST(BridgeSynchronet, ASessionRefusedAtStartUpWritesNothingBack) {
    BbsNode node;
    const std::string before = Join(DoorSysLines(4, 30));  // too little time to play
    node.WriteBbs("DOOR.SYS", before);
    auto c = RunBridge(node, {"--back", "door.sys", node.Bbs("DOOR.SYS")}, {"/H3"});
    ASSERT_TRUE(c->WaitText("You do not have enough time left to play Tollvane!")) << c->Describe();
    EXPECT_EQ(c->WaitExit(std::chrono::seconds(10)), 9) << c->Describe();
    EXPECT_EQ(node.ReadBbs("DOOR.SYS"), before);
    EXPECT_EQ(node.BbsEntries(), std::vector<std::string>{"DOOR.SYS"});
}

// DOOR32.SYS with the caller on standard input and output, played and
// quit: MODUSER.DAT gets the change on line 9 and DOOR32.SYS stays as it
// was. Whether standard error is a file of its own or the caller's line
// too, no report of the bridge reaches the caller (on the caller's line it
// goes to the system log).
void PlayDoor32WithModUser(bool stderrOnCallerLine) {
    BbsNode node;
    const std::string door32 =
        "0\n0\n38400\nSynchronet BBS 3.20a\n7\nMary Caller\nMaryc\n50\n60\n1\n2\n";
    node.WriteBbs("DOOR32.SYS", door32);
    DoorSetup d = node.Game().Local();
    d.Exe = BridgePath();
    d.Args = {"--back", "moduser", node.Bbs("DOOR32.SYS"), "--", DoorPath(), "TLVN.CFG", "/N2"};
    d.Link = Caller::Stdio;  // /STDIO goes on the end, the door's switch
    d.StderrOnCallerLine = stderrOnCallerLine;
    Door door(d);
    DoorCaller c{door};
    ASSERT_TRUE(link::AnswerStartupAsCaller(c)) << door.Describe();
    ASSERT_TRUE(PlayAndQuit(c)) << door.Describe();
    EXPECT_EQ(door.WaitExit(), 0) << door.Describe();
    door.Pump(100);
    const long delta = node.DoorTimeLimit() - 60;
    EXPECT_NE(delta, 0);
    EXPECT_EQ(node.ReadBbs("MODUSER.DAT"), "\n\n\n\n\n\n\n\n" + std::to_string(delta) + "\n");
    EXPECT_EQ(node.ReadBbs("DOOR32.SYS"), door32);
    EXPECT_EQ(door.CallerBytes().find("tlvn-bridge"), std::string::npos) << door.Describe();
}

TEST(BridgeSynchronet, Door32OnStandardInputAndOutputWithModUser) {
    PlayDoor32WithModUser(false);
}

TEST(BridgeSynchronet, ReportsStayOffAStandardErrorThatIsTheCallersLine) {
    PlayDoor32WithModUser(true);
}

TEST(BridgeSynchronet, TheBbsDropDirectoryIsNotTheDoors) {
    BbsNode node;
    node.Game().WriteConfig(
        {"2", "100", "500", "5", "15", "20", "25", "30", "35", "50", "70", "90"});
    // Line 1 names the BBS's own directory.
    std::string cfg = node.Game().ReadFile("TLVN.CFG");
    cfg = "bbs" + cfg.substr(cfg.find("\r\n"));
    node.Game().WriteFile("TLVN.CFG", cfg);
    const std::string before = Join(DoorSysLines(kMinutes, 30));
    node.WriteBbs("DOOR.SYS", before);
    auto c = RunBridge(node, {"--back", "door.sys", node.Bbs("DOOR.SYS")}, {"/H3"});
    EXPECT_EQ(c->WaitExit(std::chrono::seconds(10)), 244);
    EXPECT_NE(ReadFileBytes(node.Game().Path("bridge.log")).find("BBS's own drop directory"),
              std::string::npos);
    EXPECT_EQ(node.BbsEntries(), std::vector<std::string>{"DOOR.SYS"});
    EXPECT_EQ(node.ReadBbs("DOOR.SYS"), before);
}

}  // namespace
}  // namespace tv::e2e::bridge
