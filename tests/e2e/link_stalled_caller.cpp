// A caller who stops reading: the door's output piles up until the
// connection and the door's own queue are full. The door must not hang; it
// ends by the time limit (exit code 2) or by the stalled-send rule (exit
// code 7), with the clock sped up.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <string>

#include "harness.h"
#include "link_caller.h"

namespace tv::e2e {
namespace {

TEST(StalledCaller, TheDoorEndsByTheTimeLimitOrTheStallRuleNeverHangs) {
    NodeSetup ns;
    ns.Drop = {"--name", "Test Caller", "--port", "COM0", "--minutes", "6"};
    DemoNode node(ns);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    const int small = 4096;
    setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    link::SpawnSetup sp;
    sp.Args = {DoorPath(), "TLVN.CFG", "/H3"};
    sp.Cwd = node.Dir();
    sp.PassFd = sv[1];
    sp.LogFile = node.Path("door.log");
    sp.Faketime = true;
    link::CallerSession c(sp, sv[0]);
    ASSERT_TRUE(link::AnswerStartupAsCaller(c));
    // Redraw after redraw, and nobody reads them.
    c.Send(std::string(300, 'R'));
    const int code = c.WaitExit(std::chrono::seconds(30), /*read=*/false);
    EXPECT_TRUE(code == 2 || code == 7) << "exit code " << code << "\n" << c.Describe();
}

}  // namespace
}  // namespace tv::e2e
