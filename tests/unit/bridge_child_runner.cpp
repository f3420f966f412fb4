// The bridge runs the door as a child and passes the BBS's hang-up signals
// on to it: each of SIGHUP, SIGTERM and SIGINT sent to the bridge reaches
// the door, which ends in its own way, and the bridge reports how it ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "bridge/child_runner.h"
#include "support_temp_dir.h"

namespace tv::bridge {
namespace {

// A stand-in door: it says which signal it got by its exit code (41 SIGHUP,
// 42 SIGTERM, 43 SIGINT), after leaving a file to say its handlers are set.
const char* kDoor =
    "trap 'exit 41' HUP; trap 'exit 42' TERM; trap 'exit 43' INT; : > ready; "
    "while :; do sleep 0.02; done";

struct SignalCase {
    const char* Name;
    int Signal;
    int DoorExit;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.Name;
}

class ForwardsSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ForwardsSignal, ToTheDoorAndReportsItsExit) {
    tv::testing::TempDir dir("tv_bridge_child");
    // The bridge in a process of its own, as the BBS runs it; it ends with
    // the door's exit code, or 100 + the signal that ended the door.
    const pid_t bridge = ::fork();
    ASSERT_GE(bridge, 0);
    if (bridge == 0) {
        const ChildOutcome out = RunChild({"/bin/sh", "-c", kDoor});
        ::_exit(!out.Started ? 99 : out.Exited ? out.ExitCode : 100 + out.Signal);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists("ready") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists("ready"));
    ::kill(bridge, GetParam().Signal);
    int status = 0;
    while (::waitpid(bridge, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
        ::kill(bridge, SIGKILL);
        ::waitpid(bridge, &status, 0);
        FAIL() << "the bridge did not end";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the bridge itself was ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), GetParam().DoorExit);
}

INSTANTIATE_TEST_SUITE_P(Bridge, ForwardsSignal,
                         ::testing::Values(SignalCase{"Sighup", SIGHUP, 41},
                                           SignalCase{"Sigterm", SIGTERM, 42},
                                           SignalCase{"Sigint", SIGINT, 43}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(BridgeChild, ADoorThatCannotBeRunIsReportedNotStarted) {
    const ChildOutcome out = RunChild({"/nonexistent/tollvane", "TLVN.CFG"});
    EXPECT_FALSE(out.Started);
    EXPECT_NE(out.Error.find("/nonexistent/tollvane"), std::string::npos) << out.Error;
}

}  // namespace
}  // namespace tv::bridge
