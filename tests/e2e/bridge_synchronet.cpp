// The bridge on Synchronet: the 52-line DOOR.SYS on a socket with the
// minutes carried back into line 42 ("Modify User Data"), the door given no
// more than the minute bank can take back, DOOR.SYS on standard input and
// output with MODUSER.DAT, a hang-up mid-hand, an empty bank refused at
// start-up, and the door's drop directory refused when it is the BBS's own.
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
    node.StartClockAtAMinute();  // no minute passes before the 15 coins are seen
    auto c = RunBridge(node, {"--back", "door.sys", node.Bbs("DOOR.SYS")}, {"/N2", "/H3"});
    ASSERT_TRUE(link::AnswerStartupAsCaller(*c)) << c->Describe();
    // 60 minutes left, but a loss can take back only the bank's 30: the
    // caller stakes 30 (15 coins).
    EXPECT_EQ(CoinsOnceDrawn(*c), 15);
    ASSERT_TRUE(PlayAndQuit(*c)) << c->Describe();
    EXPECT_EQ(c->WaitExit(kEventWait), 0) << c->Describe();
    const long delta = node.DoorTimeLimit() - 30;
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
    node.StartClockAtAMinute();
    auto c = RunBridge(node, {"--back", "door.sys", node.Bbs("DOOR.SYS")}, {"/H3"});
    ASSERT_TRUE(link::AnswerStartupAsCaller(*c)) << c->Describe();
    ASSERT_TRUE(DealAHand(*c)) << c->Describe();
    EXPECT_EQ(HangUpLikeMaximus(*c), 1) << c->Describe();  // carrier lost, settled
    const long delta = node.DoorTimeLimit() - 30;
    EXPECT_EQ(delta, -10);  // the bet of 5 coins at 2 minutes each
    EXPECT_EQ(node.ReadBbs("DOOR.SYS"), WithBank(lines, 20));
}

// A loss can never be larger than the bank: with 4 minutes in it, or none
// (the real board's empty bank), the caller has too little to stake,
// whatever the time left, and reads so; the door is not run.
TEST(BridgeSynchronet, ABankTooSmallToStakeIsRefusedAndNothingWritten) {
    for (const long bank : {4L, 0L}) {
        SCOPED_TRACE("bank " + std::to_string(bank));
        BbsNode node;
        const std::string before = Join(DoorSysLines(kMinutes, bank));
        node.WriteBbs("DOOR.SYS", before);
        auto c = RunBridge(node, {"--back", "door.sys", node.Bbs("DOOR.SYS")}, {"/H3"});
        ASSERT_TRUE(c->WaitText("You do not have enough time left to play Tollvane!"))
            << c->Describe();
        EXPECT_EQ(c->WaitExit(kEventWait), 9) << c->Describe();
        EXPECT_EQ(node.ReadBbs("DOOR.SYS"), before);
        EXPECT_FALSE(node.Game().Exists("node/DORINFO1.DEF"));
        EXPECT_NE(ReadFileBytes(node.Game().Path("bridge.log")).find("too few to play"),
                  std::string::npos);
    }
}

TEST(BridgeSynchronet, ASessionRefusedAtStartUpWritesNothingBack) {
    BbsNode node;
    const std::string before = Join(DoorSysLines(4, 30));  // too little time to play
    node.WriteBbs("DOOR.SYS", before);
    auto c = RunBridge(node, {"--back", "door.sys", node.Bbs("DOOR.SYS")}, {"/H3"});
    ASSERT_TRUE(c->WaitText("You do not have enough time left to play Tollvane!")) << c->Describe();
    EXPECT_EQ(c->WaitExit(kEventWait), 9) << c->Describe();
    EXPECT_EQ(node.ReadBbs("DOOR.SYS"), before);
    EXPECT_EQ(node.BbsEntries(), std::vector<std::string>{"DOOR.SYS"});
}

// DOOR.SYS with the caller on standard input and output, played and
// quit: MODUSER.DAT gets the change on line 9 and DOOR.SYS stays as it
// was. Whether standard error is a file of its own or the caller's line
// too, no report of the bridge reaches the caller (on the caller's line it
// goes to the system log).
void PlayDoor32WithModUser(bool stderrOnCallerLine) {
    BbsNode node;
    const std::string doorSys = Join(DoorSysLines(kMinutes, 90));
    node.WriteBbs("DOOR.SYS", doorSys);
    DoorSetup d = node.Game().Local();
    d.Exe = BridgePath();
    d.Args = {"--back", "moduser", node.Bbs("DOOR.SYS"), "--", DoorPath(), "TLVN.CFG", "/N2"};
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
    EXPECT_EQ(node.ReadBbs("DOOR.SYS"), doorSys);
    EXPECT_EQ(door.CallerBytes().find("tlvn-bridge"), std::string::npos) << door.Describe();
}

TEST(BridgeSynchronet, DoorSysOnStandardInputAndOutputWithModUser) {
    PlayDoor32WithModUser(false);
}

TEST(BridgeSynchronet, ReportsStayOffAStandardErrorThatIsTheCallersLine) {
    PlayDoor32WithModUser(true);
}

// MODUSER.DAT alone tells no minute bank: with DOOR32.SYS a loss could not
// be bounded, so the session does not start.
TEST(BridgeSynchronet, ModUserWithoutTheMinuteBankIsRefused) {
    BbsNode node;
    node.WriteBbs("DOOR32.SYS",
                  "0\n0\n38400\nSynchronet BBS 3.20a\n7\nMary Caller\nMaryc\n50\n60\n1\n2\n");
    auto c = RunBridge(node, {"--back", "moduser", node.Bbs("DOOR32.SYS")}, {"/H3"});
    EXPECT_EQ(c->WaitExit(kEventWait), 243);
    EXPECT_NE(ReadFileBytes(node.Game().Path("bridge.log")).find("GAP (extended)"),
              std::string::npos);
    EXPECT_EQ(node.BbsEntries(), std::vector<std::string>{"DOOR32.SYS"});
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
    EXPECT_EQ(c->WaitExit(kEventWait), 244);
    EXPECT_NE(ReadFileBytes(node.Game().Path("bridge.log")).find("BBS's own drop directory"),
              std::string::npos);
    EXPECT_EQ(node.BbsEntries(), std::vector<std::string>{"DOOR.SYS"});
    EXPECT_EQ(node.ReadBbs("DOOR.SYS"), before);
}

// DOOR.SYS as Synchronet 3.22 wrote it on the real board for a native
// program with the drop file type "GAP (extended)", I/O method socket
// (tests/fixtures/boards/synchronet; the password replaced): COM1: on line
// 1 for the socket, 419 minutes left on line 19, 180 in the minute bank on
// line 42, and 00:00 on line 37, its way of saying no event (the time of
// the epoch where the clock is UTC). The BBS runs the short form from its
// own directory.
std::string RealDoorSysWithBank(long bank) {
    const std::string bytes = BoardFixture("synchronet", "DOOR.SYS");
    std::vector<std::string> lines;
    for (std::size_t at = 0, lf; (lf = bytes.find('\n', at)) != std::string::npos; at = lf + 1)
        lines.push_back(bytes.substr(at, lf - at));
    lines[41] = std::to_string(bank);
    return Join(lines);
}

TEST(BridgeSynchronet, TheRealBoardsDoorSysWithTheShortForm) {
    BbsNode node;
    LayOutForBoard(node, "synchronet");
    const std::string before = BoardFixture("synchronet", "DOOR.SYS");
    ASSERT_EQ(before, RealDoorSysWithBank(180));
    node.WriteBbs("DOOR.SYS", before);
    node.StartClockAtAMinute();
    auto c =
        SpawnBridge(node, {node.Game().Dir(), node.Bbs("DOOR.SYS"), "/H3"}, false, node.BbsDir());
    ASSERT_TRUE(link::AnswerStartupAsCaller(*c)) << c->Describe();
    // The bank's 180 minutes are the stake, not the 419 left.
    EXPECT_EQ(CoinsOnceDrawn(*c), 90);
    // No phantom event at 00:00.
    EXPECT_NE(c->Wire().find("Next System Event is in 1440 minutes."), std::string::npos);
    ASSERT_TRUE(PlayAndQuit(*c)) << c->Describe();
    EXPECT_TRUE(c->WaitText("returning to SYNCHRONET")) << c->Describe();
    EXPECT_EQ(c->WaitExit(kEventWait), 0) << c->Describe();
    const long delta = node.DoorTimeLimit() - 180;
    EXPECT_EQ(node.ReadBbs("DOOR.SYS"), RealDoorSysWithBank(std::max(0L, 180 + delta)));
    // The node number came from line 4: node 1's configuration and directory.
    EXPECT_TRUE(node.Game().Exists("node/EXITINFO.BBS"));
    EXPECT_EQ(node.BbsEntries(), std::vector<std::string>{"DOOR.SYS"});
}

// The same file with no connection switch: the door would open the serial
// port COM1 names while the caller waits on the BBS's socket.
TEST(BridgeSynchronet, NoSerialPortBehindTheBridge) {
    BbsNode node;
    LayOutForBoard(node, "synchronet");
    node.WriteBbs("DOOR.SYS", BoardFixture("synchronet", "DOOR.SYS"));
    auto c = SpawnBridge(node, {node.Game().Dir(), node.Bbs("DOOR.SYS")}, false, node.BbsDir());
    EXPECT_EQ(c->WaitExit(kEventWait), 240);
    const std::string log = ReadFileBytes(node.Game().Path("bridge.log"));
    EXPECT_NE(log.find("line 1 names COM1 and the door has no /H<n> or /STDIO"), std::string::npos)
        << log;
    EXPECT_FALSE(node.Game().Exists("node/EXITINFO.BBS"));
}

// A door that cannot be run is one plain line to the caller and the reason,
// once, to standard error and the game directory's error log.
TEST(BridgeSynchronet, AFailureIsOneLineToTheCallerAndOneToTheSysop) {
    BbsNode node;
    node.WriteBbs("DOOR.SYS", BoardFixture("synchronet", "DOOR.SYS"));
    auto c =
        SpawnBridge(node, {node.Game().Dir(), node.Bbs("DOOR.SYS"), "/H3"}, false, node.BbsDir());
    EXPECT_EQ(c->WaitExit(kEventWait), 244);
    c->Pump(50);
    EXPECT_EQ(c->Wire(), "\r\nTollvane is not available right now; the sysop has been told.\r\n");
    const std::string reason = node.Game().Dir() + "/tlvn-bridge.cfg: No such file or directory";
    const std::string log = ReadFileBytes(node.Game().Path("bridge.log"));
    EXPECT_EQ(log, "tlvn-bridge: " + reason +
                       " (the bridge's settings; tlvn-setup --board BOARD writes them)\n");
    const std::string errors = node.Game().ReadFile("TLVN_ERR.LOG");
    EXPECT_NE(errors.find("\r\ntlvn-bridge: " + reason), std::string::npos) << errors;
    EXPECT_EQ(errors.find(reason), errors.rfind(reason)) << errors;
}

}  // namespace
}  // namespace tv::e2e::bridge
