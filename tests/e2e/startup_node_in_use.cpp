// Two doors on one node's drop files (a BBS that gave the node to the next
// caller while the first door still ran): the second is refused with one
// line to its caller and exit code 9, and touches nothing of the first
// session's; the first plays on and settles as ever.
#include <gtest/gtest.h>

#include "harness.h"

namespace tv::e2e {
namespace {

TEST(NodeInUse, ASecondDoorOnTheNodeIsRefusedWithOneLine) {
    DemoNode node;
    DoorSetup d = node.Local();
    d.Link = Caller::Handle;
    d.Args = {"TLVN.CFG"};
    Door first(d);
    ASSERT_TRUE(AnswerStartup(first));
    const std::string exitinfo = node.ReadFile(node.DropDir() + "/EXITINFO.BBS");
    const std::string dorinfo = node.ReadFile(node.DropDir() + "/DORINFO1.DEF");

    Door second(d);
    EXPECT_EQ(second.WaitExit(), 9) << second.Describe();
    EXPECT_TRUE(second.CallerScreen().Contains(
        "Tollvane is already running on this node.  Please try again later."))
        << second.Describe();
    EXPECT_FALSE(second.CallerScreen().Contains("CLUB")) << second.Describe();
    EXPECT_EQ(node.ReadFile(node.DropDir() + "/EXITINFO.BBS"), exitinfo);
    EXPECT_EQ(node.ReadFile(node.DropDir() + "/DORINFO1.DEF"), dorinfo);
    EXPECT_FALSE(node.Exists("TLVN_ERR.LOG"));

    // The first session goes on and ends as ever.
    first.SendCaller("Q");
    ASSERT_TRUE(first.WaitCaller("Press [any key] to continue")) << first.Describe();
    first.SendCaller(" ");
    EXPECT_EQ(first.WaitExit(), 0) << first.Describe();
    // Once it has ended the node is free again.
    Door third(d);
    EXPECT_TRUE(AnswerStartup(third)) << third.Describe();
}

}  // namespace
}  // namespace tv::e2e
