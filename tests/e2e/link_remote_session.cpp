// A remote session as a BBS starts it: the door on the caller's connection
// (/H<fd> on a socket pair), the caller's screen judged by libvterm. The
// RIPscrip query and its answer, the ANSI question over the link, a hand
// played from the caller's keyboard, and the local screen mirroring it.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "link_caller.h"

namespace tv::e2e {
namespace {

using link::HarnessCaller;

const std::string kRipQuery = "\x1b[0;0;30;40m \x1b[0;0;30;40m\x1b[!";
const std::string kRipReset =
    "!|1K|*|w0000270O12|1\x1b"
    "0000$COFF$|#|#|#\r\n";
const char* kClubQuestion = "Do you see a CLUB character between the arrows?";

DoorSetup RemoteDoor(const DemoNode& node) {
    DoorSetup d = node.Local();
    d.Args = {"TLVN.CFG"};  // parameter 1 comes first, the link switch after it
    d.Link = Caller::Handle;
    return d;
}

std::size_t Count(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

TEST(RemoteSession, AnUnansweredRipQueryMeansNoRip) {
    DemoNode node;
    Door door(RemoteDoor(node));
    // The query goes out first, in black on black, so a terminal that does
    // not know it shows nothing.
    ASSERT_TRUE(door.WaitUntil(
        [&] { return door.CallerBytes().find("\x1b[!") != std::string::npos; }, "the RIP query"));
    const std::string& raw = door.CallerBytes();
    EXPECT_NE(raw.find(kRipQuery), std::string::npos) << raw.substr(0, 200);
    EXPECT_EQ(raw.find(kClubQuestion), std::string::npos);
    // No answer: after the wait the session goes on without the reset line.
    ASSERT_TRUE(door.WaitCaller(kClubQuestion));
    EXPECT_EQ(door.CallerBytes().find("!|1K|"), std::string::npos);
    // Nothing of the query shows on the caller's screen.
    EXPECT_EQ(door.CallerScreen().Find("[!"), 0);
    door.HangUp();
    EXPECT_EQ(door.WaitExit(), 1);
}

TEST(RemoteSession, ARipTerminalGetsTheResetLineOnceBeforeAnyOtherScreen) {
    DemoNode node;
    Door door(RemoteDoor(node));
    ASSERT_TRUE(door.WaitUntil(
        [&] { return door.CallerBytes().find("\x1b[!") != std::string::npos; }, "the RIP query"));
    door.SendCaller("RIPSCRIP015400");
    ASSERT_TRUE(door.WaitCaller(kClubQuestion));
    const std::string raw = door.CallerBytes();
    EXPECT_EQ(Count(raw, kRipReset), 1u);
    const std::size_t query = raw.find(kRipQuery), reset = raw.find(kRipReset),
                      club = raw.find("Some communications programs");
    ASSERT_NE(reset, std::string::npos);
    EXPECT_LT(query, reset);
    EXPECT_LT(reset, club);
    // Only a line end lies between the query and the reset line.
    EXPECT_EQ(raw.substr(query + kRipQuery.size(), reset - query - kRipQuery.size()), "\r\n");
    // The rest of the terminal's answer (the version digits) was taken away
    // and did not answer the club question.
    door.Pump(300);
    EXPECT_FALSE(door.CallerScreen().Contains("Press any key"));
    EXPECT_TRUE(door.CallerScreen().Contains(kClubQuestion));
    door.HangUp();
    EXPECT_EQ(door.WaitExit(), 1);
}

TEST(RemoteSession, TheAnsiQuestionIsAnsweredOverTheLink) {
    NodeSetup ns;
    ns.Drop = {"--name", "Test Caller", "--port", "COM0", "--graphics", "0"};
    DemoNode node(ns);
    Door door(RemoteDoor(node));
    ASSERT_TRUE(door.WaitCaller("This game requires ANSI emulation.  Continue? (Y,n):"));
    door.SendCaller("x");     // neither Y nor N: asked again silently
    door.SendCaller("\r\n");  // Enter, as a telnet client sends it, counts as Y
    ASSERT_TRUE(door.WaitCaller(kClubQuestion));
    const int row = door.CallerScreen().Find("This game requires ANSI emulation.");
    ASSERT_GT(row, 0);
    EXPECT_EQ(Trim(door.CallerScreen().Row(row + 1)), "Y");
    // The sysop's screen shows the same.
    ASSERT_TRUE(door.WaitSysop(kClubQuestion));
    door.HangUp();
    EXPECT_EQ(door.WaitExit(), 1);
}

TEST(RemoteSession, AnsweringNoEndsWithCode9) {
    NodeSetup ns;
    ns.Drop = {"--name", "Test Caller", "--port", "COM0", "--graphics", "0"};
    DemoNode node(ns);
    Door door(RemoteDoor(node));
    ASSERT_TRUE(door.WaitCaller("Continue? (Y,n):"));
    door.SendCaller("n");
    EXPECT_EQ(door.WaitExit(), 9);
}

TEST(RemoteSession, AHandPlayedFromTheCallersKeyboard) {
    DemoNode node;
    Door door(RemoteDoor(node));
    HarnessCaller caller{door};
    ASSERT_TRUE(link::AnswerStartupAsCaller(caller, "\r\n"));
    const Screen& s = door.CallerScreen();
    const long coins = link::CoinsOnceDrawn(caller);
    ASSERT_GE(coins, 6);
    door.SendCaller("T");
    ASSERT_TRUE(door.WaitUntil(
        [&] { return ReadGameFields(s).Message == "SPACE to hold card, ENTER to draw"; },
        "the deal"));
    EXPECT_EQ(ToNumber(ReadGameFields(s).Coins), coins - 5);
    door.SendCaller(" ");                     // hold the first card
    door.SendCaller(std::string("\r\0", 2));  // Enter as CR NUL: one CR
    long paid = -1;
    ASSERT_TRUE(door.WaitUntil(
        [&] {
            const GameFields f = ReadGameFields(s);
            if (f.Message.empty() || f.Message == "SPACE to hold card, ENTER to draw") return false;
            paid = ToNumber(f.Coins) - (coins - 5);
            return s.Text(19, 63, 2) == "  " && paid >= 0;
        },
        "the result of the hand"));
    EXPECT_EQ(ToNumber(ReadGameFields(s).TurnsTaken), 1);
    // The sysop sees the caller's game.
    ASSERT_TRUE(door.WaitUntil(
        [&] { return ReadGameFields(door.Sysop()).Coins == ReadGameFields(s).Coins; },
        "the same coins on the sysop's screen"));
    door.SendCaller("Q");
    ASSERT_TRUE(door.WaitCaller("Adjusted time limit:"));
    door.SendCaller(" ");
    EXPECT_EQ(door.WaitExit(), 0) << door.Describe();
}

}  // namespace
}  // namespace tv::e2e
