// The bridge on Synchronet with the door's forced deposits: a quit before a
// system event and above the maximum winnings moves minutes into
// THEBANK.EXT, and with --back door.sys they land in the caller's minute
// bank (line 42) instead, and leave THEBANK.EXT as it was.
//
// The clock starts at a known moment (12:00 on 14 March 2026) and the
// DOOR.SYS gives the next event at 12:40, so the deposit is known.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge_fixture.h"

namespace tv::e2e::bridge {
namespace {

// DOOR.SYS as Synchronet writes it for a native door (52 lines, LF only),
// with the next event on line 37 and the minute bank on line 42.
std::vector<std::string> DoorSysLines(const std::string& event, long bank) {
    std::vector<std::string> l(52, "0");
    const std::pair<int, std::string> set[] = {{1, "COM0:"},
                                               {2, "38400"},
                                               {4, "2"},
                                               {10, "MARY CALLER"},
                                               {11, "SPRINGFIELD"},
                                               {14, "HUNTER2SECRET"},
                                               {15, "50"},
                                               {18, "3600"},
                                               {19, "60"},
                                               {20, "GR"},
                                               {21, "24"},
                                               {26, "7"},
                                               {35, "SAM SYSOP"},
                                               {36, "MARYC"},
                                               {37, event},
                                               {42, std::to_string(bank)}};
    for (const auto& [line, text] : set) l[line - 1] = text;
    return l;
}

// The figure after a label of the deposit screens.
long Figure(const Screen& s, const std::string& label) {
    const int r = s.Find(label);
    return r ? ToNumber(s.Field(r, 1 + int(label.size()), 80 - int(label.size())))
             : long(INT32_MIN);
}

const char* const kDeposited = "Time automatically deposited into your bank account.. ";

TEST(BridgeSynchronetBank, ForcedDepositsGoIntoTheMinuteBankNotTheBankFile) {
    BbsNode node;
    // Maximum winnings of 20: after the event's deposit a second one.
    node.Game().WriteConfig(
        {"2", "100", "20", "5", "15", "20", "25", "30", "35", "50", "70", "90"});
    // The time-bank door's file as a DOS program left it, Ctrl-Z and all.
    const std::string bankFile = node.Game().BankDir() + "/THEBANK.EXT";
    const std::string bankBefore = "ANN LEE:   10\r\n\x1A";
    node.Game().WriteFile(bankFile, bankBefore);
    const auto lines = DoorSysLines("12:40", 90);
    node.WriteBbs("DOOR.SYS", tv::testing::JoinLines(lines, "\n"));

    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    link::SpawnSetup sp;
    sp.Args = {BridgePath(), "--back",   "door.sys", node.Bbs("DOOR.SYS"),
               "--",         DoorPath(), "TLVN.CFG", "/H3"};
    sp.Cwd = node.Game().Dir();
    sp.PassFd = sv[1];
    sp.LogFile = node.Game().Path("bridge.log");
    sp.Faketime = true;
    sp.FaketimeSpec = "@2026-03-14 12:00:00";
    link::CallerSession c(sp, sv[0]);
    const Screen& s = c.CallerScreen();

    ASSERT_TRUE(link::AnswerStartupAsCaller(c)) << c.Describe();
    ASSERT_TRUE(c.WaitUntil([&] { return ReadGameFields(s).Coins == "30"; }, "30 coins"));
    c.Send("Q");
    ASSERT_TRUE(c.WaitText("Adjusted time limit:")) << c.Describe();
    ASSERT_TRUE(c.WaitText("Press [any key] to continue")) << c.Describe();
    c.Send(" ");
    ASSERT_TRUE(c.WaitText("Your adjusted time limit")) << c.Describe();
    c.Pump(100);
    // 40 minutes to the event, less the door's five-minute margin.
    EXPECT_TRUE(s.Contains("There is a SYSTEM EVENT in 35 minutes:")) << c.Describe();
    const long forEvent = Figure(s, kDeposited);
    EXPECT_GT(forEvent, 0);
    c.Send(" ");
    ASSERT_TRUE(c.WaitText("You have exceeded the maximum allowed winnings of")) << c.Describe();
    ASSERT_TRUE(c.WaitText("Your adjusted time limit")) << c.Describe();
    c.Pump(100);
    const long forMaximum = Figure(s, kDeposited);
    EXPECT_EQ(forMaximum, 15);  // from 35 down to 20
    c.Send(" ");
    EXPECT_EQ(c.WaitExit(kEventWait), 0) << c.Describe();

    // The door lowered its time limit by the deposits (and the minutes the
    // clock ran); the deposits come back into the minute bank.
    const long delta = node.DoorTimeLimit() - kMinutes;
    EXPECT_EQ(node.DoorTimeLimit(), 20);
    std::vector<std::string> expected = lines;
    expected[41] = std::to_string(std::max(0L, 90 + delta + forEvent + forMaximum));
    EXPECT_EQ(node.ReadBbs("DOOR.SYS"), tv::testing::JoinLines(expected, "\n"));
    // THEBANK.EXT no longer holds them: it is as it was.
    EXPECT_EQ(node.Game().ReadFile(bankFile), bankBefore);
    EXPECT_NE(ReadFileBytes(node.Game().Path("bridge.log"))
                  .find(std::to_string(forEvent + forMaximum) + " deposited by the door"),
              std::string::npos)
        << ReadFileBytes(node.Game().Path("bridge.log"));
}

}  // namespace
}  // namespace tv::e2e::bridge
