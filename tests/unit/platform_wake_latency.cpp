// Short time slices: asked for under the normal policy only, with the nice
// value and the policy left as they were. Each case runs in a child process,
// so the test program's own scheduling stays as it was.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/wake_latency.h"

namespace tv {
namespace {

// Runs `body` in a child; its exit code (0 for all checks passed).
int InChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

bool KernelTellsSlices() {
    return CurrentSliceNs() != 0;
}

TEST(WakeLatency, NormalProcessGetsShortSlicesAtItsOwnNiceValue) {
    if (!KernelTellsSlices())
        GTEST_SKIP() << "this kernel does not report time slices (before 6.12)";
    const int code = InChild([] {
        // A BBS may start the door niced; asking must not undo that.
        if (setpriority(PRIO_PROCESS, 0, 5) != 0) return 1;
        if (!AskForShortSlices()) return 2;
        if (CurrentSliceNs() != kShortSliceNs) return 3;
        errno = 0;
        if (getpriority(PRIO_PROCESS, 0) != 5 || errno != 0) return 4;
        if (sched_getscheduler(0) != SCHED_OTHER) return 5;
        // A child started from then on has them too (the door under the bridge).
        return InChild([] { return CurrentSliceNs() == kShortSliceNs ? 0 : 6; });
    });
    EXPECT_EQ(code, 0);
}

TEST(WakeLatency, BatchOrIdleWorkIsLeftAsItIs) {
    for (const int policy : {SCHED_BATCH, SCHED_IDLE}) {
        const int code = InChild([policy] {
            const sched_param none{};
            if (sched_setscheduler(0, policy, &none) != 0) return 1;
            if (AskForShortSlices()) return 2;
            return sched_getscheduler(0) == policy ? 0 : 3;
        });
        EXPECT_EQ(code, 0) << "policy " << policy;
    }
}

}  // namespace
}  // namespace tv
