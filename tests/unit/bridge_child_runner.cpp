// The bridge runs the door as a child and passes the BBS's hang-up signals
// on to it: each of SIGHUP, SIGTERM and SIGINT sent to the bridge reaches
// the door, which ends in its own way, and the bridge reports how it ended.
// The door the bridge carries runs in a forked process instead of being
// loaded again, and finds it as a program loaded afresh would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "bridge/child_runner.h"
#include "support_files.h"
#include "support_temp_dir.h"

namespace tv::bridge {
namespace {

// A stand-in door: it says which signal it got by its exit code (41 SIGHUP,
// 42 SIGTERM, 43 SIGINT), after leaving a file to say its handlers are set.
const char* kDoor =
    "trap 'exit 41' HUP; trap 'exit 42' TERM; trap 'exit 43' INT; : > ready; "
    "while :; do sleep 0.02; done";

// The same stand-in run in the bridge's own process.
void ExitBySignal(int sig) {
    ::_exit(sig == SIGHUP ? 41 : sig == SIGTERM ? 42 : 43);
}

int StandInDoor(int, char**) {
    struct sigaction on {};
    on.sa_handler = ExitBySignal;
    for (const int s : {SIGHUP, SIGTERM, SIGINT}) ::sigaction(s, &on, nullptr);
    ::close(::open("ready", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    for (;;) {
        const timespec pause{0, 20 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

struct SignalCase {
    const char* Name;
    int Signal;
    int DoorExit;
    bool InProcess;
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
        const ChildOutcome out = GetParam().InProcess
                                     ? RunChild({"tollvane", "TLVN.CFG"}, StandInDoor)
                                     : RunChild({"/bin/sh", "-c", kDoor});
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
                         ::testing::Values(SignalCase{"Sighup", SIGHUP, 41, false},
                                           SignalCase{"Sigterm", SIGTERM, 42, false},
                                           SignalCase{"Sigint", SIGINT, 43, false},
                                           SignalCase{"SighupInProcess", SIGHUP, 41, true},
                                           SignalCase{"SigtermInProcess", SIGTERM, 42, true},
                                           SignalCase{"SigintInProcess", SIGINT, 43, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(BridgeChild, ADoorThatCannotBeRunIsReportedNotStarted) {
    const ChildOutcome out = RunChild({"/nonexistent/tollvane", "TLVN.CFG"});
    EXPECT_FALSE(out.Started);
    EXPECT_NE(out.Error.find("/nonexistent/tollvane"), std::string::npos) << out.Error;
}

// What the door run in the bridge's process must find as exec would leave
// it, each a bit of its exit code when it does not.
int gHeld = -1;   // a descriptor the bridge holds, close-on-exec
int gGiven = -1;  // one the BBS gave, left open for the door

void Handled(int) {}

int CheckedDoor(int argc, char** argv) {
    int wrong = 0;
    if (argc != 3 || std::strcmp(argv[0], "/games/tollvane") != 0 ||
        std::strcmp(argv[2], "/H3") != 0 || argv[3] != nullptr)
        wrong |= 1;
    if (::fcntl(gHeld, F_GETFD) != -1 || errno != EBADF) wrong |= 2;
    if (::fcntl(gGiven, F_GETFD) == -1) wrong |= 4;
    struct sigaction now {};
    ::sigaction(SIGUSR1, nullptr, &now);
    if (now.sa_handler != SIG_DFL) wrong |= 8;  // a handler goes
    ::sigaction(SIGUSR2, nullptr, &now);
    if (now.sa_handler != SIG_IGN) wrong |= 16;  // an ignored signal stays so
    sigset_t mask;
    ::sigprocmask(SIG_SETMASK, nullptr, &mask);
    if (sigismember(&mask, SIGHUP) || sigismember(&mask, SIGTERM) || sigismember(&mask, SIGINT) ||
        sigismember(&mask, SIGCHLD))
        wrong |= 32;                                 // the door hears the forwarded signals
    if (!sigismember(&mask, SIGWINCH)) wrong |= 64;  // the mask it was given
    char name[32] = {};
    ::prctl(PR_GET_NAME, name, 0, 0, 0);
    if (std::strcmp(name, "tollvane") != 0) wrong |= 128;
    return wrong == 0 ? 7 : 100 + wrong;
}

TEST(BridgeChild, TheDoorRunInProcessStartsAsALoadedProgramWould) {
    tv::testing::TempDir dir("tv_bridge_child");
    const pid_t bridge = ::fork();
    ASSERT_GE(bridge, 0);
    if (bridge == 0) {
        gHeld = ::open("held", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        gGiven = ::open("given", O_RDWR | O_CREAT, 0644);
        struct sigaction on {};
        on.sa_handler = Handled;
        ::sigaction(SIGUSR1, &on, nullptr);
        ::signal(SIGUSR2, SIG_IGN);
        sigset_t winch;
        sigemptyset(&winch);
        sigaddset(&winch, SIGWINCH);
        ::sigprocmask(SIG_BLOCK, &winch, nullptr);
        // Written but not yet flushed: it must reach the file once, not
        // once more from the door's copy of the buffer.
        std::FILE* out = std::fopen("stdio", "w");
        std::fputs("once", out);
        const ChildOutcome run = RunChild({"/games/tollvane", "TLVN.CFG", "/H3"}, CheckedDoor);
        std::fclose(out);
        ::_exit(!run.Started ? 99 : run.Exited ? run.ExitCode : 200 + run.Signal);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(bridge, &status, 0), bridge);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7) << "the door found a difference (bits of its code - 100)";
    EXPECT_EQ(tv::testing::ReadFile("stdio"), "once");
}

}  // namespace
}  // namespace tv::bridge
