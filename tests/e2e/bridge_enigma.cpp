// The bridge on ENiGMA: its DORINFOx.DEF with a node letter and the fixed
// 546 minutes, CR LF, the door on standard input and output; ENiGMA reads
// no time back, so nothing is written into its directory.
#include <gtest/gtest.h>

#include <string>

#include "bridge_fixture.h"

namespace tv::e2e::bridge {
namespace {

TEST(BridgeEnigma, ANodeLetterDorinfoPlaysAndNothingIsWrittenBack) {
    BbsNode node;
    const std::string dorinfo =
        "ENiGMA BBS\r\nSam\r\nSysop\r\nCOM1\r\n57600 BAUD,N,8,1\r\n0\r\nEve\r\nEnigma\r\n"
        "Somewhere\r\n1\r\n10\r\n546\r\n";
    node.WriteBbs("DORINFOB.DEF", dorinfo);  // node 12
    // Winnings up to 1000 minutes, so 546 takes no forced deposit.
    node.Game().WriteConfig(
        {"2", "100", "1000", "5", "15", "20", "25", "30", "35", "50", "70", "90"});
    DoorSetup d = node.Game().Local();
    d.Exe = BridgePath();
    d.Args = {node.Bbs("DORINFOB.DEF"), "--", DoorPath(), "TLVN.CFG", "/N12"};
    d.Link = Caller::Stdio;
    Door door(d);
    DoorCaller c{door};
    ASSERT_TRUE(link::AnswerStartupAsCaller(c)) << door.Describe();
    // 546 minutes at 2 minutes a coin.
    EXPECT_EQ(ToNumber(ReadGameFields(door.CallerScreen()).Coins), 273);
    ASSERT_TRUE(PlayAndQuit(c)) << door.Describe();
    EXPECT_EQ(door.WaitExit(), 0) << door.Describe();
    EXPECT_NE(node.DoorTimeLimit(), 546);  // the door settled into its own record
    EXPECT_EQ(node.BbsEntries(), std::vector<std::string>{"DORINFOB.DEF"});
    EXPECT_EQ(node.ReadBbs("DORINFOB.DEF"), dorinfo);
}

TEST(BridgeEnigma, Door32WithoutADescriptorNeedsTheDoorsOwnSwitch) {
    BbsNode node;
    node.WriteBbs("DOOR32.SYS",
                  "2\r\n-1\r\n57600\r\nENiGMA-BBS\r\n1\r\nEve\r\neve\r\n10\r\n546\r\n"
                  "1\r\n2\r\n");
    auto c = RunBridge(node, {node.Bbs("DOOR32.SYS")}, {});
    EXPECT_EQ(c->WaitExit(std::chrono::seconds(10)), 240);
    EXPECT_NE(ReadFileBytes(node.Game().Path("bridge.log")).find("/STDIO"), std::string::npos);
}

}  // namespace
}  // namespace tv::e2e::bridge
