// Running the door as a child and forwarding the BBS's signals to it.
#include "bridge/child_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bridge/exit_codes.h"

namespace tv::bridge {

namespace {

constexpr int kForwarded[] = {SIGHUP, SIGTERM, SIGINT};

// The forwarded signals and SIGCHLD, blocked; the old mask in `old`.
sigset_t BlockForwarded(sigset_t& old) {
    sigset_t wait{};
    sigemptyset(&wait);
    sigaddset(&wait, SIGCHLD);
    for (const int s : kForwarded) sigaddset(&wait, s);
    sigprocmask(SIG_BLOCK, &wait, &old);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &dfl, nullptr);
    return wait;
}

// Waits in sigwaitinfo for the child `pid` to end, sending it each
// forwarded signal that comes meanwhile. Fills Exited/ExitCode/Signal.
void ForwardUntilEnd(pid_t pid, const sigset_t& wait, ChildOutcome& out) {
    for (;;) {
        siginfo_t info{};
        const int sig = sigwaitinfo(&wait, &info);
        if (sig < 0) continue;  // EINTR
        if (sig != SIGCHLD) {
            kill(pid, sig);
            continue;
        }
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done != pid) continue;
        if (WIFEXITED(status)) {
            out.Exited = true;
            out.ExitCode = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            out.Signal = WTERMSIG(status);
        } else {
            continue;
        }
        return;
    }
}

}  // namespace

int RunApart(const std::function<int()>& body) {
    sigset_t old{};
    const sigset_t wait = BlockForwarded(old);
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return body();
    if (pid == 0) {
        // The BBS's kill of the bridge reaches this process as a hang-up,
        // which the door is told of in turn (the signals stay blocked here
        // and are taken by RunChild's wait).
        prctl(PR_SET_PDEATHSIG, SIGHUP);
        if (getppid() != parent) raise(SIGHUP);
        const int code = body();
        std::fflush(nullptr);
        _exit(code);
    }
    ChildOutcome out;
    ForwardUntilEnd(pid, wait, out);
    if (out.Exited) return out.ExitCode;
    std::fprintf(stderr, "tlvn-bridge: the write-back process was ended by signal %d\n",
                 out.Signal);
    return kExitDoorSignal;
}

ChildOutcome RunChild(const std::vector<std::string>& argv) {
    ChildOutcome out;
    std::vector<char*> av;
    for (const std::string& a : argv) av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);

    // The signals are taken by sigwaitinfo, never by a handler: blocked from
    // before the fork, so one that comes at any moment is forwarded.
    sigset_t old{};
    const sigset_t wait = BlockForwarded(old);

    // Tells the parent why exec failed; closed by a successful exec.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        out.Error = std::string("pipe: ") + std::strerror(errno);
        sigprocmask(SIG_SETMASK, &old, nullptr);
        return out;
    }
    const pid_t parent = getpid();
    // vfork: the child only resets a few signal settings and execs the door,
    // so nothing of the bridge's memory need be copied for it; the bridge
    // waits meanwhile (as it would on the report pipe).
    const pid_t pid = vfork();
    if (pid < 0) {
        out.Error = std::string("vfork: ") + std::strerror(errno);
        close(report[0]);
        close(report[1]);
        sigprocmask(SIG_SETMASK, &old, nullptr);
        return out;
    }
    if (pid == 0) {
        close(report[0]);
        // Should the bridge itself be killed, the door still hears the
        // hang-up and settles.
        prctl(PR_SET_PDEATHSIG, SIGHUP);
        if (getppid() != parent) raise(SIGHUP);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (const int s : kForwarded) sigaction(s, &dfl, nullptr);
        // The door hears these signals itself, however they were blocked
        // here (in the write-back process they already were).
        sigprocmask(SIG_SETMASK, &old, nullptr);
        sigprocmask(SIG_UNBLOCK, &wait, nullptr);
        execvp(av[0], av.data());
        const int err = errno;
        ssize_t ignored = write(report[1], &err, sizeof err);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    int err = 0;
    ssize_t n;
    do {
        n = read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof err)) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        out.Error = argv[0] + ": " + std::strerror(err);
        sigprocmask(SIG_SETMASK, &old, nullptr);
        return out;
    }
    out.Started = true;

    ForwardUntilEnd(pid, wait, out);
    // The signals stay blocked: one that comes now (a BBS that sends
    // SIGTERM after SIGHUP) must not end the bridge before the write-back.
    return out;
}

}  // namespace tv::bridge
