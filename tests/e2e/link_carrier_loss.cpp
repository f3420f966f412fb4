// The caller goes away: a hang-up in the middle of a hand, the BBS's SIGHUP
// or SIGTERM. The door ends with exit code 1, writes nothing more to the
// connection, and still settles the session.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "harness.h"
#include "link_caller.h"

namespace tv::e2e {
namespace {

using link::CallerSession;

struct Started {
    std::unique_ptr<DemoNode> node;
    std::unique_ptr<CallerSession> session;
};

// The door on a socket pair as /H3, headless, with a drop file for COM0.
Started StartRemote() {
    Started s;
    s.node = std::make_unique<DemoNode>();
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    link::SpawnSetup sp;
    sp.Args = {DoorPath(), "TLVN.CFG", "/H3"};
    sp.Cwd = s.node->Dir();
    sp.PassFd = sv[1];
    sp.ChildFd = 3;
    sp.LogFile = s.node->Path("door.log");
    s.session = std::make_unique<CallerSession>(sp, sv[0]);
    return s;
}

// Plays up to the hold prompt of the first hand; true when it is up and
// everything the door sent before its key wait has arrived.
bool UpToTheHoldPrompt(CallerSession& c) {
    if (!link::AnswerStartupAsCaller(c)) return false;
    c.Send("T");
    if (!c.WaitUntil(
            [&] {
                return ReadGameFields(c.CallerScreen()).Message ==
                       "SPACE to hold card, ENTER to draw";
            },
            "the deal"))
        return false;
    c.Pump(300);
    return true;
}

TEST(CarrierLoss, AHangupInTheMiddleOfAHandEndsWithCode1AndNothingMoreIsSent) {
    Started s = StartRemote();
    CallerSession& c = *s.session;
    ASSERT_TRUE(UpToTheHoldPrompt(c));
    const std::size_t before = c.Wire().size();
    // The caller's side closes: the door reads end of file.
    c.ShutdownWrite();
    EXPECT_EQ(c.WaitExit(kEventWait), 1) << c.Describe();
    EXPECT_TRUE(c.Eof());
    EXPECT_EQ(c.Wire().size(), before) << c.Wire().substr(before);
    // The session was settled: the hand played is in the ledger.
    EXPECT_TRUE(s.node->Exists("TLVN.TRN")) << c.Describe();
}

struct SignalCase {
    const char* name;
    int sig;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class HangupSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(HangupSignal, TakesTheCarrierLostPathWithoutAnotherByte) {
    Started s = StartRemote();
    CallerSession& c = *s.session;
    ASSERT_TRUE(UpToTheHoldPrompt(c));
    const std::size_t before = c.Wire().size();
    kill(c.Pid(), GetParam().sig);
    // The BBS kills the door five seconds after its SIGHUP: the end comes
    // well before that.
    EXPECT_EQ(c.WaitExit(std::chrono::seconds(4)), 1) << c.Describe();
    EXPECT_EQ(c.Wire().size(), before) << c.Wire().substr(before);
    EXPECT_TRUE(s.node->Exists("TLVN.TRN")) << c.Describe();
}

INSTANTIATE_TEST_SUITE_P(Signals, HangupSignal,
                         ::testing::Values(SignalCase{"SIGHUP", SIGHUP},
                                           SignalCase{"SIGTERM", SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CarrierLoss, AClosedConnectionAtTheMenuEndsWithCode1) {
    DemoNode node;
    DoorSetup d = node.Local();
    d.Args = {"TLVN.CFG"};
    d.Link = Caller::Handle;
    Door door(d);
    link::HarnessCaller caller{door};
    ASSERT_TRUE(link::AnswerStartupAsCaller(caller));
    door.HangUp();
    EXPECT_EQ(door.WaitExit(kEventWait), 1) << door.Describe();
}

}  // namespace
}  // namespace tv::e2e
