// The link of this run and its place in the idle wait and the shutdown.
#include "platform/link_factory.h"

#include "platform/halt.h"
#include "platform/idle.h"
#include "platform/link_fd.h"
#include "session/session_info.h"

namespace tv {

std::unique_ptr<CallerLink> Link;

namespace {

// Longest time the exit spends handing the last output to a slow caller.
constexpr int kExitDrainMs = 2000;

}  // namespace

void RegisterLinkActions(CallerLink& link) {
    auto* fd = dynamic_cast<FdLink*>(&link);
    if (!fd) return;
    SetLinkWaitFd(fd->WaitFd(), fd->BeforeWait());
    AddBeforeWaitAction([fd] {
        // After a lost carrier nothing more is written and the idle wait no
        // longer watches the dead descriptor.
        const short events = Session.LocalMode ? 0 : fd->BeforeWait();
        SetLinkWaitFd(events ? fd->WaitFd() : -1, events);
    });
    AddShutdownAction([fd] {
        if (!Session.LocalMode) fd->DrainAtExit(kExitDrainMs);
        fd->Restore();
        SetLinkWaitFd(-1, 0);
    });
}

}  // namespace tv
