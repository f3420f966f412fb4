// The link of this run and its place in the idle wait and the shutdown.
#include "platform/link_factory.h"

#include "platform/halt.h"
#include "platform/idle.h"
#include "platform/link_fd.h"

namespace tv {

std::unique_ptr<CallerLink> Link;

namespace {

// Longest time the exit spends handing the last output to a slow caller.
constexpr int kExitDrainMs = 2000;

}  // namespace

void RegisterLinkActions(CallerLink& link, bool (*callerGone)()) {
    auto* fd = dynamic_cast<FdLink*>(&link);
    if (!fd) return;
    SetLinkWaitFd(fd->WaitFd(), fd->BeforeWait());
    SetLinkWaitSeen([fd](short revents) { fd->AfterWait(revents); });
    AddBeforeWaitAction([fd, callerGone] {
        // After a lost carrier nothing more is written and the idle wait no
        // longer watches the dead descriptor.
        const short events = callerGone() ? 0 : fd->BeforeWait();
        SetLinkWaitFd(events ? fd->WaitFd() : -1, events);
    });
    AddShutdownAction([fd, callerGone] {
        if (!callerGone()) fd->DrainAtExit(kExitDrainMs);
        fd->Restore();
        SetLinkWaitFd(-1, 0);
        SetLinkWaitSeen({});
    });
}

}  // namespace tv
