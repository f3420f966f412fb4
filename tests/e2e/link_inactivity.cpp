// An unanswered key wait with the clock sped up sixty times: in a remote
// session the caller hears one bell at the fourth minute tick and three at
// the fifth, and the door ends with exit code 3; in a local session only
// the time limit ends the wait.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "harness.h"
#include "link_caller.h"

namespace tv::e2e {
namespace {

TEST(Inactivity, ARemoteCallerIsWarnedOnceAndDroppedAtTheFifthTick) {
    DemoNode node;
    DoorSetup d = node.Local();
    d.Args = {"TLVN.CFG"};
    d.Link = Caller::Handle;
    d.Faketime = true;  // "+0 x60": a minute passes in a second
    Door door(d);
    link::HarnessCaller caller{door};
    ASSERT_TRUE(link::AnswerStartupAsCaller(caller));
    ASSERT_EQ(door.CallerScreen().Bells(), 0);
    // The warning: one bell while the door still waits.
    ASSERT_TRUE(door.WaitUntil([&] { return door.CallerScreen().Bells() >= 1; }, "the warning bell",
                               std::chrono::seconds(15)));
    EXPECT_EQ(door.CallerScreen().Bells(), 1);
    EXPECT_FALSE(door.Exited());
    // The drop: three more bells, then exit code 3.
    EXPECT_EQ(door.WaitExit(kEventWait), 3) << door.Describe();
    EXPECT_EQ(door.CallerScreen().Bells(), 4);
}

TEST(Inactivity, ALocalSessionIsOnlyEndedByTheTimeLimit) {
    NodeSetup ns;
    // Eight minutes: well past the five-minute inactivity limit.
    ns.Drop = {"--name", "Test Caller", "--port", "COM0", "--minutes", "8"};
    DemoNode node(ns);
    DoorSetup d = node.Local();
    d.Args = {"TLVN.CFG"};
    d.Faketime = true;
    d.FaketimeSpec = "+0 x120";
    Door door(d);
    ASSERT_TRUE(AnswerStartup(door));
    EXPECT_EQ(door.WaitExit(kEventWait), 2) << door.Describe();
}

}  // namespace
}  // namespace tv::e2e
