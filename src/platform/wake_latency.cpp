// Short time slices from the fair scheduler, through sched_setattr (which
// the C library does not wrap).
#include "platform/wake_latency.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tv {

namespace {

// The kernel's struct sched_attr, first version (48 bytes).
struct SchedAttr {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;  // for the normal policy: the slice asked for
    uint64_t deadline;
    uint64_t period;
};

constexpr uint64_t kResetOnFork = 0x01;

bool GetAttr(SchedAttr& attr) {
    attr = SchedAttr{};
    return ::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0;
}

}  // namespace

bool AskForShortSlices() {
    SchedAttr attr{};
    if (!GetAttr(attr) || attr.policy != SCHED_OTHER) return false;
    // The same policy and nice value (setattr sets both), the slice alone
    // changed; no other flag is carried over (a clamp would need its values).
    attr.size = sizeof attr;
    attr.flags &= kResetOnFork;
    attr.runtime = kShortSliceNs;
    attr.deadline = 0;
    attr.period = 0;
    const int saved = errno;
    const bool taken = ::syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
    errno = saved;
    return taken && CurrentSliceNs() == kShortSliceNs;
}

unsigned long long CurrentSliceNs() {
    SchedAttr attr{};
    if (!GetAttr(attr) || attr.policy != SCHED_OTHER) return 0;
    return attr.runtime;
}

}  // namespace tv
