// Waiting without spinning. The door blocks in poll() on the keyboard, the
// caller link and a signal pipe until input arrives or the next supervision
// deadline. SIGHUP and SIGTERM mean the caller is gone: they are noted here
// and the supervision takes the carrier-lost path at its next check.
#pragma once
#include <functional>

namespace tv {

// Installs the SIGHUP/SIGTERM handlers (and ignores SIGPIPE). SIGINT is
// taken as they are, or ignored from the start when `interruptEnds` is
// false (a remote session known at once).
void InstallSignalHandlers(bool interruptEnds = true);
// A remote session: SIGINT is ignored from now on. BBSes hang up with
// SIGHUP or SIGTERM; a Ctrl-C that reaches the door from the caller's line
// must not end it.
void IgnoreInterruptSignal();
// True once SIGHUP or SIGTERM has arrived.
bool HangupRequested();
// Tests: clear the flag.
void ClearHangupRequest();
// How many SIGHUP/SIGTERM signals have arrived so far.
unsigned HangupSignalCount();
// Sleeps in poll() on the signal pipe for up to `ms` milliseconds; returns
// false at once when a SIGHUP or SIGTERM arrives meanwhile, true when the
// time is up.
bool SleepUnlessSignalled(int ms);

// Work done before every wait: flush the caller output, redraw the console.
// The link and the console register themselves here.
void AddBeforeWaitAction(std::function<void()> action);
void RunBeforeWaitActions();

// Extra descriptor to wake on (the caller link). fd -1 removes it.
void SetLinkWaitFd(int fd, short events);
// Told, after every wait whose poll() watched the link's descriptor, the
// events the poll saw on it (0: no input and no hang-up as of the wake).
void SetLinkWaitSeen(std::function<void(short revents)> seen);

// Blocks until the keyboard or the link has input, a signal arrives, or
// `timeoutMs` passes (poll()). Runs the before-wait actions first.
void WaitForEvent(int timeoutMs);

// The next wait ends after at most `ms` milliseconds (once): input held
// back for a moment, such as a lone ESC, becomes a key on time.
void WakeWithin(int ms);

// Milliseconds until the next five-second slot of the wall clock.
int MsToNextFiveSecondSlot();

}  // namespace tv
