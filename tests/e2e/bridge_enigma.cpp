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
    d.Faketime = true;  // no minute passes before the 273 coins are seen
    d.FaketimeSpec = kAtAMinuteStart;
    Door door(d);
    DoorCaller c{door};
    ASSERT_TRUE(link::AnswerStartupAsCaller(c)) << door.Describe();
    // 546 minutes at 2 minutes a coin.
    EXPECT_EQ(CoinsOnceDrawn(c), 273);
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
    EXPECT_EQ(c->WaitExit(kEventWait), 240);
    EXPECT_NE(ReadFileBytes(node.Game().Path("bridge.log")).find("/STDIO"), std::string::npos);
}

// What ENiGMA½ wrote on the real board (tests/fixtures/boards/enigma) for
// the recipe's menu entry, the door on standard input and output under the
// short form. DOOR32.SYS holds the whole user name (line 7) and real name
// (line 6); the settings give the door RV_CHARSET=UTF8 for ENiGMA's
// "encoding: utf8", which the door's environment on ENiGMA could not.
DoorSetup EnigmaDoor(BbsNode& node, const std::string& drop) {
    // tlvn-setup --board enigma: maximum winnings 32000, as nothing comes back.
    node.Game().WriteConfig(
        {"2", "100", "32000", "5", "15", "20", "25", "30", "35", "50", "70", "90"});
    LayOutForBoard(node, "enigma", "", "UTF8");
    DoorSetup d = node.Game().Local();
    d.Exe = BridgePath();
    d.Args = {node.Game().Dir(), node.Bbs(drop)};
    d.Cwd = node.BbsDir();
    d.Link = Caller::Stdio;
    d.CallerTerminal = Screen::Input::Utf8;
    d.Env.push_back({"TLVN_NOTICE_SECONDS", "0"});
    return d;
}

// Answers the club question and waits for the opening screen's welcome.
bool WelcomedAs(DoorCaller& c, const std::string& name) {
    if (!c.WaitUntil([&] { return c.CallerScreen().Contains("CLUB character between"); },
                     "the club question"))
        return false;
    c.Send("\r");
    return c.WaitUntil(
        [&] { return c.CallerScreen().Contains("Welcome to the tables, " + name + "!"); },
        "the welcome");
}

TEST(BridgeEnigma, TheRealBoardsDoor32GivesTheWholeNameAndUtf8) {
    BbsNode node;
    node.WriteBbs("door32.sys", BoardFixture("enigma", "door32.sys"));
    DoorSetup d = EnigmaDoor(node, "door32.sys");
    d.Faketime = true;  // no minute passes before the 273 coins are seen
    d.FaketimeSpec = kAtAMinuteStart;
    Door door(d);
    DoorCaller c{door};
    ASSERT_TRUE(WelcomedAs(c, "Jane Caller")) << door.Describe();
    // The club glyph went out as UTF-8, not as the control byte 05h.
    EXPECT_NE(door.CallerBytes().find("\xE2\x99\xA3"), std::string::npos);
    // The opening screen and the banner, each a key.
    for (int keys = 0; keys < 3 && !c.CallerScreen().Contains("Your Selection:"); ++keys) {
        c.Send(" ");
        for (int i = 0; i < 40 && !c.CallerScreen().Contains("Your Selection:"); ++i) c.Pump(50);
    }
    ASSERT_TRUE(c.CallerScreen().Contains("Your Selection:")) << door.Describe();
    // The opening screen and the banner, each a key.
    for (int keys = 0; keys < 3 && !c.CallerScreen().Contains("Your Selection:"); ++keys) {
        c.Send(" ");
        for (int i = 0; i < 40 && !c.CallerScreen().Contains("Your Selection:"); ++i) c.Pump(50);
    }
    ASSERT_TRUE(c.CallerScreen().Contains("Your Selection:")) << door.Describe();
    EXPECT_EQ(CoinsOnceDrawn(c), 273);
    ASSERT_TRUE(PlayAndQuit(c)) << door.Describe();
    EXPECT_EQ(door.WaitExit(), 0) << door.Describe();
    EXPECT_EQ(node.BbsEntries(), std::vector<std::string>{"door32.sys"});
}

// ENiGMA writes the user name up to its first space on both name lines of
// DORINFO1.DEF: "jane" and "jane" are one name, not "Jane Jane".
TEST(BridgeEnigma, EqualNameLinesInTheRealBoardsDorinfoAreOneName) {
    BbsNode node;
    node.WriteBbs("DORINFO1.DEF", BoardFixture("enigma", "DORINFO1.DEF"));
    Door door(EnigmaDoor(node, "DORINFO1.DEF"));
    DoorCaller c{door};
    EXPECT_TRUE(WelcomedAs(c, "Jane")) << door.Describe();
}

}  // namespace
}  // namespace tv::e2e::bridge
