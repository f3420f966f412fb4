// A BBS that hangs up while the door starts: SIGTERM (or SIGHUP) at each
// wait of the start-up ends the door at once with exit code 1, as during
// play. The clock runs at a twentieth of its speed, so a wait that ran on
// to its own end (the RIP answer's four clock seconds) would outlast the
// test's patience many times over.
#include <gtest/gtest.h>

#include <csignal>

#include "harness.h"

namespace tv::e2e {
namespace {

enum class At { RipAnswer, ClubQuestion, OpeningScreen };

struct StartCase {
    At at;
    const char* name;
    int signal;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class StartupHangup : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartupHangup, EndsAtOnce) {
    const StartCase& c = GetParam();
    DemoNode node;
    DoorSetup d = node.Local();
    d.Link = Caller::Handle;
    d.Args = {"TLVN.CFG"};
    d.CallerAnswers = false;  // no RIP or cursor answer: every wait runs its course
    d.Faketime = true;
    d.FaketimeSpec = "+0 x0.05";
    Door door(d);
    Screen& s = door.Sysop();
    switch (c.at) {
        case At::RipAnswer:
            // The query goes out in black on black before the wait.
            ASSERT_TRUE(door.WaitUntil(
                [&] { return door.CallerBytes().find("\x1B[!") != std::string::npos; },
                "the RIP query"))
                << door.Describe();
            door.Pump(200);
            break;
        case At::ClubQuestion:
            door.SendCaller("RIPSCRIP015400\r");
            ASSERT_TRUE(door.WaitSysop("Do you see a CLUB character between the arrows?",
                                       std::chrono::seconds(60)))
                << door.Describe();
            break;
        case At::OpeningScreen:
            door.SendCaller("RIPSCRIP015400\r");
            ASSERT_TRUE(door.WaitSysop("Do you see a CLUB character between the arrows?",
                                       std::chrono::seconds(60)))
                << door.Describe();
            door.SendCaller("Y");
            ASSERT_TRUE(door.WaitUntil([&] { return !s.Contains("Do you see a CLUB character"); },
                                       "the opening screen"))
                << door.Describe();
            break;
    }
    door.Signal(c.signal);
    EXPECT_EQ(door.WaitExit(kEventWait), 1) << door.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Waits, StartupHangup,
    ::testing::Values(StartCase{At::RipAnswer, "RipAnswerSigterm", SIGTERM},
                      StartCase{At::RipAnswer, "RipAnswerSighup", SIGHUP},
                      StartCase{At::ClubQuestion, "ClubQuestionSigterm", SIGTERM},
                      StartCase{At::OpeningScreen, "OpeningScreenSigterm", SIGTERM}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tv::e2e
