// The door behind the two other transports a BBS uses: standard input and
// output (/STDIO) through socat, on a socket pair and on a pseudo-terminal;
// and a telnet connection over loopback TCP handed over as /H<fd>, where
// the caller's telnet commands never reach the game and a 0xFF byte of a
// display file reaches the caller doubled.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <string>

#include "harness.h"
#include "link_caller.h"

namespace tv::e2e {
namespace {

// Quits from the menu and sees the summary to its end: the connection
// closes after the last key.
void QuitAndSeeTheSummary(link::CallerSession& c, const std::string& enter) {
    c.Send("Q");
    ASSERT_TRUE(c.WaitText("Adjusted time limit:"));
    ASSERT_TRUE(c.WaitText("Press [any key] to continue"));
    c.Send(enter);
    ASSERT_TRUE(c.WaitUntil([&] { return c.Eof(); }, "the end of the connection"));
}

struct StdioCase {
    const char* name;
    const char* execOptions;  // socat EXEC options
};

void PrintTo(const StdioCase& c, std::ostream* os) {
    *os << c.name;
}

class StdioThroughSocat : public ::testing::TestWithParam<StdioCase> {};

TEST_P(StdioThroughSocat, AWholeSessionOnStandardInputAndOutput) {
    DemoNode node;
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    link::SpawnSetup sp;
    sp.Args = {"/usr/bin/socat", "FD:3",
               std::string("EXEC:") + DoorPath() + " TLVN.CFG /N2 /STDIO" + GetParam().execOptions};
    sp.Cwd = node.Dir();
    sp.PassFd = sv[1];
    sp.LogFile = node.Path("door.log");
    link::CallerSession c(sp, sv[0]);
    ASSERT_TRUE(link::AnswerStartupAsCaller(c)) << c.Describe();
    // Keys pass unchanged: a lower-case r redraws the whole screen.
    c.Send("r");
    ASSERT_TRUE(c.WaitText("S E L E C T I O N  M E N U"));
    QuitAndSeeTheSummary(c, " ");
    EXPECT_EQ(c.WaitExit(kEventWait), 0) << c.Describe();
    // Nothing of the sysop's console went to the caller.
    EXPECT_EQ(c.Wire().find("\x1b[?1049h"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Transports, StdioThroughSocat,
                         ::testing::Values(StdioCase{"SocketPair", ""},
                                           StdioCase{"PseudoTerminal", ",pty"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A BBS that runs the door on one pseudo-terminal for standard input,
// output and error: the sysop's messages (here the configuration's) must
// not reach the caller, who owns that terminal.
TEST(StdioSharedTerminal, SysopMessagesStayOffTheCallersLine) {
    DemoNode node;
    node.WriteConfig({"0", "100", "500", "5", "15", "20", "25", "30", "35", "50", "70", "90"});
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    link::SpawnSetup sp;
    sp.Args = {"/usr/bin/socat", "FD:3",
               std::string("EXEC:") + DoorPath() + " TLVN.CFG /STDIO,pty,stderr"};
    sp.Cwd = node.Dir();
    sp.PassFd = sv[1];
    sp.LogFile = node.Path("door.log");
    link::CallerSession c(sp, sv[0]);
    ASSERT_TRUE(link::AnswerStartupAsCaller(c)) << c.Describe();
    EXPECT_EQ(c.Wire().find("Coin value error"), std::string::npos);
    QuitAndSeeTheSummary(c, " ");
    EXPECT_EQ(c.WaitExit(kEventWait), 0) << c.Describe();
}

TEST(TelnetOverTcp, CommandsAreTakenOutAndIacGoesOutDoubled) {
    DemoNode node;
    // An opening screen holding 0xFF, the code page's blank glyph.
    node.WriteFile("TLVNOPEN.ANS",
                   "Before\xFF"
                   "After \xFF\xFF end\r\nPress any key\r\n");
    link::TcpPair tcp = link::ConnectLoopback();
    ASSERT_GE(tcp.door, 0);
    link::SpawnSetup sp;
    sp.Args = {DoorPath(), "TLVN.CFG", "/H5"};
    sp.Cwd = node.Dir();
    sp.PassFd = tcp.door;
    sp.ChildFd = 5;
    sp.LogFile = node.Path("door.log");
    link::CallerSession c(sp, tcp.caller);
    c.SetTelnet(true);
    // What a telnet client sends at the start: option offers and requests,
    // and a terminal-type subnegotiation.
    c.Send("\xFF\xFB\x18\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x1F");
    c.Send(std::string("\xFF\xFA\x18\x00XTERM\xFF\xF0", 11));
    ASSERT_TRUE(c.WaitText("Do you see a CLUB character between the arrows?"));
    // Enter as CR LF: one key, Y.
    c.Send("\r\n");
    ASSERT_TRUE(c.WaitText("Before"));
    EXPECT_NE(c.Wire().find("Before\xFF\xFF"
                            "After \xFF\xFF\xFF\xFF end"),
              std::string::npos);
    const int row = c.CallerScreen().Find("Before");
    ASSERT_GT(row, 0);
    EXPECT_EQ(c.CallerScreen().Text(row, 1, 19),
              "Before" + Utf8(0xA0) + "After " + Utf8(0xA0) + Utf8(0xA0) + " end");
    // The rest of the session with telnet line ends.
    c.Send(" ");
    ASSERT_TRUE(c.WaitText("Press [any key] to continue"));
    c.Send(" ");
    ASSERT_TRUE(c.WaitText("Your Selection:"));
    QuitAndSeeTheSummary(c, "\r\n");
    EXPECT_EQ(c.WaitExit(kEventWait), 0) << c.Describe();
}

}  // namespace
}  // namespace tv::e2e
