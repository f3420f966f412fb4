// Running the door as a child and forwarding the BBS's signals to it.
#include "bridge/child_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// fork(), with the child first run on this CPU: a child placed on another
// one waits for it to wake (half a millisecond and more in a virtual
// machine), while this process is about to wait for the child anyway.
// Both then have the CPUs this process was given again.
pid_t ForkOnThisCpu() {
    cpu_set_t given;
    CPU_ZERO(&given);
    const int cpu = sched_getcpu();
    bool pinned = cpu >= 0 && sched_getaffinity(0, sizeof given, &given) == 0;
    if (pinned) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pinned = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    const pid_t pid = fork();
    if (pinned) sched_setaffinity(0, sizeof given, &given);
    return pid;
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

// In the door's process, before it runs: the hang-up it must hear should
// the process that waits for it die, and the signals as a new program
// finds them: each one this process handles at its default (one it
// ignores stays ignored, as across exec), the forwarded ones at their
// default however they were set, and the mask `old` with the forwarded
// ones let through (the write-back process blocks them).
void PrepareDoorProcess(pid_t parent, const sigset_t& old, const sigset_t& wait) {
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != parent) raise(SIGHUP);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (const int s : kForwarded) sigaction(s, &dfl, nullptr);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    sigprocmask(SIG_UNBLOCK, &wait, nullptr);
}

// Every handled signal back at its default, as exec leaves them.
void DefaultHandledSignals() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction now {};
        if (s == SIGKILL || s == SIGSTOP || sigaction(s, nullptr, &now) != 0) continue;
        const bool handled = (now.sa_flags & SA_SIGINFO) != 0 ||
                             (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN);
        if (handled) sigaction(s, &dfl, nullptr);
    }
}

// Closes every descriptor marked close-on-exec (a file or lock the bridge
// still holds), as exec would; the others (the caller's connection, the
// standard streams) stay open.
void CloseCloseOnExec() {
    std::vector<int> fds;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(d);
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
            const int fd = std::atoi(e->d_name);
            if (fd != own) fds.push_back(fd);
        }
        ::closedir(d);
    } else {
        for (int fd = 0; fd < 1024; ++fd) fds.push_back(fd);
    }
    for (const int fd : fds) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) != 0) ::close(fd);
    }
}

// The program's name (the last part of argv[0]) as the process's own, which
// ps and top show, as exec would have set it.
void NameProcess(const std::string& argv0) {
    const std::size_t slash = argv0.rfind('/');
    const std::string name = slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
    prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
}

// Runs `entry` in a process of its own, set up as a new program would be,
// and waits for it as RunChild does for an exec'd one.
ChildOutcome RunEntry(const std::vector<std::string>& argv, ProgramEntry entry) {
    ChildOutcome out;
    sigset_t old{};
    const sigset_t wait = BlockForwarded(old);
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = ForkOnThisCpu();
    if (pid < 0) {
        out.Error = std::string("fork: ") + std::strerror(errno);
        sigprocmask(SIG_SETMASK, &old, nullptr);
        return out;
    }
    if (pid == 0) {
        DefaultHandledSignals();
        PrepareDoorProcess(parent, old, wait);
        CloseCloseOnExec();
        NameProcess(argv[0]);
        std::vector<std::string> copy = argv;
        std::vector<char*> av;
        for (std::string& a : copy) av.push_back(a.data());
        av.push_back(nullptr);
        // As the program's main returning: its exit handlers and stdio
        // flushed by exit.
        std::exit(entry(static_cast<int>(copy.size()), av.data()));
    }
    out.Started = true;
    ForwardUntilEnd(pid, wait, out);
    return out;
}

}  // namespace

int RunApart(const std::function<int()>& body) {
    sigset_t old{};
    const sigset_t wait = BlockForwarded(old);
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = ForkOnThisCpu();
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

ChildOutcome RunChild(const std::vector<std::string>& argv, ProgramEntry entry) {
    if (entry != nullptr) return RunEntry(argv, entry);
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
        // hang-up and settles; it hears the forwarded signals itself.
        PrepareDoorProcess(parent, old, wait);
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
