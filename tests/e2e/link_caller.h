// A caller on a connection of the test's own making, for the link tests
// that need more than the shared harness gives: a loopback TCP connection,
// small socket buffers (a caller who stops reading), the door behind socat,
// a half-closed connection. The door runs headless in the node directory;
// its standard output and error go to a file there for failure messages.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace tv::e2e::link {

using Clock = std::chrono::steady_clock;

// Telnet on the wire: a doubled 0xFF is one data byte; the door's option
// commands (IAC WILL ECHO, IAC WILL SGA and its answers) are taken out.
inline std::string UndoubleIac(std::string_view wire) {
    std::string out;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        if (static_cast<uint8_t>(wire[i]) != 0xFF || i + 1 >= wire.size()) {
            out.push_back(wire[i]);
            continue;
        }
        const auto verb = static_cast<uint8_t>(wire[i + 1]);
        if (verb == 0xFF) {
            out.push_back(wire[i]);
            ++i;
        } else if (verb >= 0xFB && verb <= 0xFE) {
            i += 2;  // IAC, verb, option
        } else {
            ++i;  // a two-byte command
        }
    }
    return out;
}

// Both ends of a loopback TCP connection.
struct TcpPair {
    int door = -1, caller = -1;
};
inline TcpPair ConnectLoopback() {
    TcpPair p;
    const int lsn = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (lsn < 0 || bind(lsn, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(lsn, reinterpret_cast<sockaddr*>(&a), &len) != 0 || listen(lsn, 1) != 0) {
        ADD_FAILURE() << "loopback listen: " << std::strerror(errno);
        if (lsn >= 0) close(lsn);
        return p;
    }
    p.caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(p.caller, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        ADD_FAILURE() << "loopback connect: " << std::strerror(errno);
    p.door = accept4(lsn, nullptr, nullptr, SOCK_CLOEXEC);
    close(lsn);
    return p;
}

struct SpawnSetup {
    std::vector<std::string> Args;  // argv, [0] is the program
    std::string Cwd;
    std::vector<std::pair<std::string, std::string>> Env;
    int PassFd = -1;  // handed to the child as descriptor ChildFd
    int ChildFd = 3;
    bool Faketime = false;
    std::string FaketimeSpec = "+0 x60";
    std::string LogFile;  // the child's stdout and stderr
};

// A process started with one descriptor of the test's choosing and the
// caller's end of the connection kept by the test.
class CallerSession {
  public:
    CallerSession(const SpawnSetup& s, int callerFd) : caller_(callerFd), log_(s.LogFile) {
        std::vector<std::string> env;
        static const char* const kDrop[] = {"RV_DEBUG",  "OUTBUFF",    "RASEM",    "RV_COMDEV",
                                            "RV_TELNET", "LD_PRELOAD", "FAKETIME", "ASAN_OPTIONS"};
        for (char** e = environ; *e; ++e) {
            std::string_view entry(*e);
            const std::string_view name = entry.substr(0, entry.find('='));
            bool drop = false;
            for (const char* d : kDrop) drop |= name == d;
            for (auto& x : s.Env) drop |= name == x.first;
            if (!drop) env.emplace_back(entry);
        }
        for (auto& x : s.Env) env.push_back(x.first + "=" + x.second);
        if (s.Faketime) {
            env.push_back(std::string("LD_PRELOAD=") + FaketimeLibrary());
            env.push_back("FAKETIME=" + s.FaketimeSpec);
            env.push_back("FAKETIME_NO_CACHE=1");
            env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
        }
        std::vector<char*> av, ev;
        for (auto& a : s.Args) av.push_back(const_cast<char*>(a.c_str()));
        av.push_back(nullptr);
        for (auto& e : env) ev.push_back(const_cast<char*>(e.c_str()));
        ev.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            const int devnull = open("/dev/null", O_RDONLY);
            dup2(devnull, 0);
            const int out = open(s.LogFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            if (s.PassFd >= 0) {
                if (s.PassFd == s.ChildFd)
                    fcntl(s.ChildFd, F_SETFD, 0);
                else
                    dup2(s.PassFd, s.ChildFd);
            }
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != s.ChildFd || s.PassFd < 0) close(fd);
            if (chdir(s.Cwd.c_str()) != 0) _exit(126);
            signal(SIGPIPE, SIG_DFL);
            execve(av[0], av.data(), ev.data());
            _exit(127);
        }
        if (s.PassFd >= 0) close(s.PassFd);
        fcntl(caller_, F_SETFL, fcntl(caller_, F_GETFL) | O_NONBLOCK);
    }
    ~CallerSession() {
        if (pid_ > 0 && !exit_) {
            kill(-pid_, SIGKILL);
            kill(pid_, SIGKILL);
            int st;
            waitpid(pid_, &st, 0);
        }
        if (caller_ >= 0) close(caller_);
    }
    CallerSession(const CallerSession&) = delete;
    CallerSession& operator=(const CallerSession&) = delete;

    pid_t Pid() const { return pid_; }
    // The bytes the caller received, as received (telnet doubling and all).
    const std::string& Wire() const { return wire_; }
    // The caller's screen, fed with the bytes after telnet undoubling when
    // the connection is telnet.
    Screen& CallerScreen() { return screen_; }
    void SetTelnet(bool on) { telnet_ = on; }

    void Send(std::string_view bytes) {
        std::size_t done = 0;
        const auto deadline = Clock::now() + kEventWait;
        while (done < bytes.size() && Clock::now() < deadline) {
            const ssize_t n = write(caller_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) break;
            pollfd p{caller_, POLLOUT, 0};
            poll(&p, 1, 20);
        }
        if (done < bytes.size()) ADD_FAILURE() << "the door takes no input";
    }
    // The caller stops sending (half close): the door sees end of file.
    void ShutdownWrite() { shutdown(caller_, SHUT_WR); }
    void Close() {
        if (caller_ >= 0) close(caller_);
        caller_ = -1;
    }

    // Reads what arrived within `ms`.
    void Pump(int ms) {
        if (caller_ < 0 || eof_) {
            if (ms > 0) poll(nullptr, 0, ms);
            return;
        }
        pollfd p{caller_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return;
        char buf[65536];
        for (;;) {
            const ssize_t n = read(caller_, buf, sizeof buf);
            if (n > 0) {
                const std::string_view chunk(buf, static_cast<std::size_t>(n));
                wire_.append(chunk);
                pendingScreen_.append(chunk);
                // A doubled 0xFF may be split between two reads.
                std::size_t keep = 0;
                if (telnet_ && !pendingScreen_.empty() &&
                    static_cast<uint8_t>(pendingScreen_.back()) == 0xFF) {
                    std::size_t run = 0;
                    for (auto it = pendingScreen_.rbegin();
                         it != pendingScreen_.rend() && static_cast<uint8_t>(*it) == 0xFF; ++it)
                        ++run;
                    keep = run % 2;
                }
                const std::string ready = pendingScreen_.substr(0, pendingScreen_.size() - keep);
                screen_.Feed(telnet_ ? UndoubleIac(ready) : ready);
                pendingScreen_.erase(0, pendingScreen_.size() - keep);
                continue;
            }
            if (n == 0) eof_ = true;
            return;
        }
    }
    bool Eof() const { return eof_; }

    bool Exited() {
        if (exit_) return true;
        int st = 0;
        if (pid_ > 0 && waitpid(pid_, &st, WNOHANG) == pid_)
            exit_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return exit_.has_value();
    }
    std::optional<int> ExitCode() const { return exit_; }

    bool WaitUntil(const std::function<bool()>& pred, std::string_view what,
                   std::chrono::milliseconds timeout = kEventWait) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            if (pred()) return true;
            if (Clock::now() >= deadline) break;
            if (Exited()) {
                for (int i = 0; i < 10; ++i) Pump(10);
                if (pred()) return true;
                ADD_FAILURE() << "the door ended (code " << *exit_ << ") while waiting for " << what
                              << "\n"
                              << Describe();
                return false;
            }
            Pump(20);
        }
        ADD_FAILURE() << "timed out waiting for " << what << "\n" << Describe();
        return false;
    }
    bool WaitText(std::string_view text, std::chrono::milliseconds timeout = kEventWait) {
        return WaitUntil([&] { return screen_.Contains(text); },
                         "\"" + std::string(text) + "\" on the caller's screen", timeout);
    }
    // Waits for the end; `read` false leaves the caller's bytes unread (a
    // caller who stopped reading). Returns the exit code or -1.
    int WaitExit(std::chrono::milliseconds timeout, bool read = true) {
        const auto deadline = Clock::now() + timeout;
        while (!Exited()) {
            if (Clock::now() >= deadline) {
                ADD_FAILURE() << "the door did not end within " << timeout.count() << " ms\n"
                              << Describe();
                return -1;
            }
            if (read)
                Pump(20);
            else
                poll(nullptr, 0, 20);
        }
        if (read)
            for (int i = 0; i < 10 && !eof_; ++i) Pump(10);
        return *exit_;
    }

    std::string Describe() const {
        return "caller's screen:\n" + screen_.Dump() + "door's output:\n" +
               ReadFileBytes(log_).substr(0, 4000);
    }

  private:
    pid_t pid_ = -1;
    int caller_ = -1;
    std::string log_;
    bool telnet_ = false;
    bool eof_ = false;
    std::string wire_, pendingScreen_;
    Screen screen_{Screen::Input::Cp437};
    std::optional<int> exit_;
};

// The coins field once it is drawn. The door draws the coins after the
// selection menu, and the caller may be shown the menu before them (the
// screen can reach the caller in more than one piece on a loaded machine).
template <class Session>
long CoinsOnceDrawn(Session& c) {
    const Screen& s = c.CallerScreen();
    c.WaitUntil([&] { return ToNumber(ReadGameFields(s).Coins) != INT32_MIN; }, "the coins");
    return ToNumber(ReadGameFields(s).Coins);
}

// The start-up over the link as a caller answers it: the ANSI question if
// it comes (Y), the club question (Y), a key at the opening screen and one
// at the banner. True once the selection menu is up on the caller's screen.
template <class Session>
bool AnswerStartupAsCaller(Session& s, const std::string& enter = "\r") {
    const char* kAnsi = "This game requires ANSI emulation.";
    const char* kClub = "Do you see a CLUB character between the arrows?";
    Screen& scr = s.CallerScreen();
    if (!s.WaitUntil([&] { return scr.Contains(kAnsi) || scr.Contains(kClub); },
                     "the ANSI or the club question"))
        return false;
    if (!scr.Contains(kClub)) {
        s.Send(enter);
        if (!s.WaitUntil([&] { return scr.Contains(kClub); }, "the club question")) return false;
    }
    s.Send(enter);
    if (!s.WaitUntil([&] { return !scr.Contains(kClub); }, "the opening screen")) return false;
    s.Send(" ");
    if (!s.WaitUntil([&] { return scr.Contains("Press [any key] to continue"); }, "the banner"))
        return false;
    s.Send(" ");
    return s.WaitUntil(
        [&] {
            return scr.Contains("S E L E C T I O N  M E N U") && scr.Contains("Your Selection:");
        },
        "the selection menu");
}

}  // namespace tv::e2e::link

namespace tv::e2e::link {

// The shared harness's door seen from its caller link.
struct HarnessCaller {
    Door& door;
    Screen& CallerScreen() { return door.CallerScreen(); }
    void Send(std::string_view bytes) { door.SendCaller(bytes); }
    bool WaitUntil(const std::function<bool()>& pred, std::string_view what,
                   std::chrono::milliseconds timeout = kEventWait) {
        return door.WaitUntil(pred, what, timeout);
    }
};

}  // namespace tv::e2e::link
