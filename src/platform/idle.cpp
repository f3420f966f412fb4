// Waiting without spinning: one poll() on the keyboard, the caller link and
// a self-pipe written by the hang-up signal handlers.
#include "platform/idle.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/sysop_terminal.h"

namespace tv {

namespace {

volatile sig_atomic_t g_hangup = 0;
volatile sig_atomic_t g_hangupCount = 0;
int g_wakeRead = -1;
volatile int g_wakeWrite = -1;

int g_wakeWithin = -1;
int g_linkFd = -1;
short g_linkEvents = 0;

std::function<void(short)>& LinkWaitSeen() {
    static std::function<void(short)> seen;
    return seen;
}

std::vector<std::function<void()>>& BeforeWaitActions() {
    static std::vector<std::function<void()>> actions;
    return actions;
}

extern "C" void OnHangupSignal(int) {
    const int saved = errno;
    g_hangup = 1;
    g_hangupCount = g_hangupCount + 1;
    const int fd = g_wakeWrite;
    if (fd >= 0) {
        const char b = 1;
        // A full pipe already holds a wake-up; nothing more is needed.
        [[maybe_unused]] ssize_t n = write(fd, &b, 1);
    }
    errno = saved;
}

void DrainWakePipe() {
    if (g_wakeRead < 0) return;
    char buf[64];
    while (read(g_wakeRead, buf, sizeof buf) > 0) {
    }
}

}  // namespace

void InstallSignalHandlers(bool interruptEnds) {
    if (g_wakeRead < 0) {
        int p[2];
        if (pipe2(p, O_NONBLOCK | O_CLOEXEC) == 0) {
            g_wakeRead = p[0];
            g_wakeWrite = p[1];
        }
    }
    struct sigaction sa {};
    sa.sa_handler = OnHangupSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked call returns at once
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGINT, interruptEnds ? &sa : &ign, nullptr);
    sigaction(SIGPIPE, &ign, nullptr);
}

void IgnoreInterruptSignal() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGINT, &ign, nullptr);
}

bool HangupRequested() {
    return g_hangup != 0;
}

void ClearHangupRequest() {
    g_hangup = 0;
    DrainWakePipe();
}

unsigned HangupSignalCount() {
    return static_cast<unsigned>(g_hangupCount);
}

bool SleepUnlessSignalled(int ms) {
    const unsigned before = HangupSignalCount();
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long gone =
            (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
        if (gone >= ms) return true;
        pollfd fd{g_wakeRead, POLLIN, 0};
        // Without the pipe (handlers not installed) this is a plain sleep.
        poll(&fd, g_wakeRead >= 0 ? 1 : 0, static_cast<int>(ms - gone));
        MarkClockDue();
        // A byte left from an earlier signal wakes poll() too; only a new
        // signal ends the sleep.
        DrainWakePipe();
        if (HangupSignalCount() != before) {
            // Leave the wake-up for the next WaitForEvent.
            const char b = 1;
            if (g_wakeWrite >= 0) [[maybe_unused]]
                ssize_t n = write(g_wakeWrite, &b, 1);
            return false;
        }
    }
}

void AddBeforeWaitAction(std::function<void()> action) {
    if (action) BeforeWaitActions().push_back(std::move(action));
}

void RunBeforeWaitActions() {
    // By index: an action may register another one while it runs.
    auto& actions = BeforeWaitActions();
    for (std::size_t i = 0; i < actions.size(); ++i) actions[i]();
}

void SetLinkWaitFd(int fd, short events) {
    g_linkFd = fd;
    g_linkEvents = fd >= 0 ? events : 0;
}

void WakeWithin(int ms) {
    if (ms < 0) ms = 0;
    if (g_wakeWithin < 0 || ms < g_wakeWithin) g_wakeWithin = ms;
}

void WaitForEvent(int timeoutMs) {
    RunBeforeWaitActions();
    if (g_wakeWithin >= 0) {
        if (timeoutMs < 0 || g_wakeWithin < timeoutMs) timeoutMs = g_wakeWithin;
        g_wakeWithin = -1;
    }
    // A signal that came before this call left a byte in the pipe, so
    // poll() returns at once for it; keys already decoded need no poll.
    if (LocalKeysBuffered()) return;
    pollfd fds[3];
    nfds_t n = 0;
    const int kb = KeyboardFd();
    if (kb >= 0) fds[n++] = pollfd{kb, POLLIN, 0};
    // POLLHUP and POLLERR are always reported, so a dropped link wakes too.
    const nfds_t linkAt = n;
    if (g_linkFd >= 0) fds[n++] = pollfd{g_linkFd, g_linkEvents, 0};
    const nfds_t pipeAt = n;
    if (g_wakeRead >= 0) fds[n++] = pollfd{g_wakeRead, POLLIN, 0};
    const int r = poll(fds, n, timeoutMs);
    MarkClockDue();
    // A wait that ends at its time costs the poll alone: the pipe is emptied
    // only when it holds a wake-up (or a signal cut the poll short), and the
    // link hears what the poll saw on it.
    if (r < 0 || (pipeAt < n && fds[pipeAt].revents != 0)) DrainWakePipe();
    if (r >= 0 && g_linkFd >= 0 && LinkWaitSeen()) LinkWaitSeen()(fds[linkAt].revents);
}

void SetLinkWaitSeen(std::function<void(short revents)> seen) {
    LinkWaitSeen() = std::move(seen);
}

int MsToNextFiveSecondSlot() {
    const DosDateTime t = GetDosDateTime();
    const int secs = t.Minute * 60 + t.Second;
    const int intoSlot = (secs % 5) * 1000 + t.Hundredths * 10;
    const int ms = 5000 - intoSlot;
    return ms < 1 ? 1 : ms;
}

}  // namespace tv
