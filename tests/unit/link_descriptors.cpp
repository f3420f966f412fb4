// The three kinds of caller link over real descriptors: the socket handle
// (telnet framing, TCP_NODELAY, RV_TELNET=OFF), a terminal as serial line
// (raw mode restored at exit, hang-up-on-close cleared, CTS/RTS, carrier
// from the line) and stdio; and FossilInit choosing the link of the run.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/kit_startup.h"
#include "platform/halt.h"
#include "platform/idle.h"
#include "platform/link_factory.h"
#include "platform/link_fd.h"
#include "platform/link_serial.h"
#include "session/session_info.h"
#include "support_print.h"
#include "term/fossil.h"

using namespace tv;

namespace {

// What the door sends first on every telnet link: IAC WILL ECHO, IAC WILL SGA.
const std::string kTelnetOpening = "\xFF\xFB\x01\xFF\xFB\x03";

std::string ReadAll(int fd) {
    std::string got;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

void WriteAll(int fd, const std::string& s) {
    ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

// Everything the door would read as keys until nothing more waits.
std::string Keys(CallerLink& link) {
    std::string keys;
    link.Status();  // take in what arrived
    for (int b; (b = link.Receive()) >= 0;) keys.push_back(static_cast<char>(b));
    return keys;
}

void Send(CallerLink& link, const std::string& s) {
    ASSERT_EQ(link.SendBlock(reinterpret_cast<const uint8_t*>(s.data()), s.size()), s.size());
}

class EnvGuard {
  public:
    EnvGuard(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

struct SocketPair {
    int door = -1, caller = -1;
    SocketPair() {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0) door = sv[0], caller = sv[1];
    }
    ~SocketPair() {
        if (door >= 0) close(door);
        if (caller >= 0) close(caller);
    }
};

// --- socket handle ---------------------------------------------------------

struct TelnetSwitchCase {
    const char* setting;  // RV_TELNET, or null when unset
    bool framed;
};

void PrintTo(const TelnetSwitchCase& c, std::ostream* os) {
    *os << "RV_TELNET " << (c.setting ? tv::testing::Quoted(c.setting) : "unset");
}

class HandleTelnetTest : public ::testing::TestWithParam<TelnetSwitchCase> {};

TEST_P(HandleTelnetTest, FramingFollowsRvTelnet) {
    EnvGuard env("RV_TELNET", GetParam().setting);
    SocketPair sp;
    auto link = MakeHandleLink(sp.door);
    ASSERT_TRUE(link->Attach());
    Send(*link, "\xFF");
    link->Flush();
    WriteAll(sp.caller, "\xFF\xFD\x01Y\r\n");
    if (GetParam().framed) {
        // The door's opening request for character mode, then the data.
        EXPECT_EQ(ReadAll(sp.caller), kTelnetOpening + "\xFF\xFF");
        EXPECT_EQ(Keys(*link), "Y\r");
    } else {
        EXPECT_EQ(ReadAll(sp.caller), "\xFF");
        EXPECT_EQ(Keys(*link), "\xFF\xFD\x01Y\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, HandleTelnetTest,
                         ::testing::Values(TelnetSwitchCase{nullptr, true},
                                           TelnetSwitchCase{"ON", true},
                                           TelnetSwitchCase{"OFF", false},
                                           TelnetSwitchCase{"off", false}));

TEST(HandleLink, ACommandSplitAcrossReadsNeverReachesTheDoor) {
    EnvGuard env("RV_TELNET", nullptr);
    SocketPair sp;
    auto link = MakeHandleLink(sp.door);
    ASSERT_TRUE(link->Attach());
    WriteAll(sp.caller, "A\xFF\xFA\x18");
    EXPECT_EQ(Keys(*link), "A");
    WriteAll(sp.caller, std::string("\x00xterm\xFF", 7));
    EXPECT_EQ(Keys(*link), "");
    WriteAll(sp.caller, std::string("\xF0"
                                    "B\r\0",
                                    4));
    EXPECT_EQ(Keys(*link), "B\r");
}

TEST(HandleLink, TheRestOfAnAnswerIsSeenRightAfterTheLastByteWasTaken) {
    EnvGuard env("RV_TELNET", "OFF");
    SocketPair sp;
    auto link = MakeHandleLink(sp.door);
    ASSERT_TRUE(link->Attach());
    WriteAll(sp.caller, "RIPSCRIP0");
    ASSERT_TRUE(link->Status().ReceiveReady);
    for (int i = 0; i < 9; ++i) EXPECT_GE(link->Receive(), 0);
    WriteAll(sp.caller, "15400");
    // No wait in between: a loop that drains the answer still sees it.
    EXPECT_TRUE(link->Status().ReceiveReady);
    EXPECT_EQ(Keys(*link), "15400");
}

TEST(HandleLink, TcpGetsNoDelayAndTheDescriptorKeepsItsMode) {
    const int lsn = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(lsn, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(lsn, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(lsn, reinterpret_cast<sockaddr*>(&a), &len);
    listen(lsn, 1);
    const int caller = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const int door = accept(lsn, nullptr, nullptr);
    ASSERT_GE(door, 0);
    const int flagsBefore = fcntl(door, F_GETFL);
    {
        auto link = MakeHandleLink(door);
        ASSERT_TRUE(link->Attach());
        int nodelay = 0;
        socklen_t l = sizeof nodelay;
        getsockopt(door, IPPROTO_TCP, TCP_NODELAY, &nodelay, &l);
        EXPECT_NE(nodelay, 0);
        // The BBS's socket is not switched to non-blocking behind its back.
        EXPECT_EQ(fcntl(door, F_GETFL), flagsBefore);
        Send(*link, "hello");
        link->Flush();
        link->Restore();
    }
    char buf[16] = {};
    // A TCP socket carries telnet: the opening request comes first.
    const std::string want = kTelnetOpening + "hello";
    EXPECT_EQ(recv(caller, buf, want.size(), MSG_WAITALL), static_cast<ssize_t>(want.size()));
    EXPECT_EQ(std::string(buf, want.size()), want);
    // The link does not own the BBS's descriptor: it is still open.
    EXPECT_GE(fcntl(door, F_GETFD), 0);
    close(door);
    close(caller);
    close(lsn);
}

TEST(HandleLink, ResetOrEofIsCarrierLoss) {
    EnvGuard env("RV_TELNET", nullptr);
    SocketPair sp;
    auto link = MakeHandleLink(sp.door);
    ASSERT_TRUE(link->Attach());
    EXPECT_TRUE(link->Status().Carrier);
    close(sp.caller);
    sp.caller = -1;
    // Asked often enough, the status looks at the descriptor again.
    bool carrier = true;
    for (int i = 0; i < 200 && carrier; ++i) carrier = link->Status().Carrier;
    EXPECT_FALSE(carrier);
}

// The carrier asked alone (as every check of the supervision asks it) is
// looked at again only after a write or a wait, when the line can have
// changed for anyone: between them the answer stands, with no call made.
// A write that reaches the caller, a wait for room, and a wait whose poll
// saw the hang-up each make the next ask see it; a wait whose poll saw
// nothing on the line leaves it as it was.
TEST(HandleLink, TheCarrierIsLookedAtAgainAfterAWriteOrAWait) {
    EnvGuard env("RV_TELNET", "OFF");
    enum class After { Write, WaitForRoom, WaitThatSawTheHangup };
    for (const After after : {After::Write, After::WaitForRoom, After::WaitThatSawTheHangup}) {
        SocketPair sp;
        auto link = MakeHandleLink(sp.door);
        auto* fd = dynamic_cast<FdLink*>(link.get());
        ASSERT_NE(fd, nullptr);
        ASSERT_TRUE(link->Attach());
        EXPECT_TRUE(link->Carrier());  // looked at once, after the attach
        shutdown(sp.caller, SHUT_WR);  // the caller hangs up its side
        for (int i = 0; i < 500; ++i) ASSERT_TRUE(link->Carrier()) << "ask " << i;
        fd->BeforeWait();
        fd->AfterWait(0);  // a wait that saw nothing on the line
        EXPECT_TRUE(link->Carrier());
        switch (after) {
            case After::Write:
                Send(*link, "x");
                link->Flush();
                break;
            case After::WaitForRoom:
                Send(*link, "x");
                link->WaitWritable(10);
                break;
            case After::WaitThatSawTheHangup:
                fd->BeforeWait();
                fd->AfterWait(POLLIN | POLLRDHUP);
                break;
        }
        EXPECT_FALSE(link->Carrier());
        // Once lost, the carrier stays lost.
        EXPECT_FALSE(link->Status().Carrier);
    }
}

TEST(HandleLink, NotASocketOrTerminalIsNotPresent) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    EXPECT_FALSE(MakeHandleLink(p[0])->Attach());
    close(p[0]);
    close(p[1]);
    EXPECT_FALSE(MakeHandleLink(987)->Attach());  // not open
}

// --- serial line on a pseudo-terminal ----------------------------------------

struct Pty {
    int master = -1, slave = -1;
    std::string name;
    Pty() {
        char n[128];
        if (openpty(&master, &slave, n, nullptr, nullptr) == 0) name = n;
        termios t{};
        tcgetattr(slave, &t);
        t.c_cflag |= HUPCL;
        tcsetattr(slave, TCSANOW, &t);
    }
    ~Pty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    termios Modes() const {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
};

TEST(SerialLine, DeviceNameFollowsRvComdev) {
    {
        EnvGuard env("RV_COMDEV", nullptr);
        EXPECT_EQ(SerialDeviceName(0), "/dev/ttyS0");
        EXPECT_EQ(SerialDeviceName(1), "/dev/ttyS1");
    }
    EnvGuard env("RV_COMDEV", "/dev/ttyUSB0");
    EXPECT_EQ(SerialDeviceName(3), "/dev/ttyUSB0");
}

TEST(SerialLine, RawForTheRunRestoredAtExitAndNeverHangsUpOnClose) {
    Pty pty;
    ASSERT_FALSE(pty.name.empty());
    const termios before = pty.Modes();
    ASSERT_TRUE(before.c_lflag & ICANON);
    {
        auto link = MakeSerialLink(pty.name);
        ASSERT_TRUE(link->Attach());
        const termios raw = pty.Modes();
        EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
        EXPECT_FALSE(raw.c_oflag & OPOST);
        EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));
        EXPECT_FALSE(raw.c_cflag & HUPCL);
        // Speed and character format are the BBS's.
        EXPECT_EQ(cfgetospeed(&raw), cfgetospeed(&before));
        EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB | CSTOPB),
                  before.c_cflag & (CSIZE | PARENB | CSTOPB));

        // Bytes pass unchanged both ways: no CR/LF translation.
        Send(*link, "\r\n\x1B[2J");
        link->Flush();
        EXPECT_EQ(ReadAll(pty.master), "\r\n\x1B[2J");
        WriteAll(pty.master, "\r\x03");
        EXPECT_EQ(Keys(*link), "\r\x03");
        link->Restore();
    }
    const termios after = pty.Modes();
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_TRUE(after.c_lflag & ECHO);
    EXPECT_FALSE(after.c_cflag & HUPCL);  // closing the line never drops DTR
}

TEST(SerialLine, FlowControlIsCtsRts) {
    Pty pty;
    auto link = MakeSerialLink(pty.name);
    ASSERT_TRUE(link->Attach());
    link->EnableFlowControl();
    const termios t = pty.Modes();
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF));
    // A pseudo-terminal may not keep CRTSCTS; a real line does.
    link->Restore();
}

TEST(SerialLine, PresenceMeansItOpensAndIsATerminal) {
    EXPECT_FALSE(MakeSerialLink("/dev/null")->Attach());
    EXPECT_FALSE(MakeSerialLink("/nonexistent/ttyS9")->Attach());
}

TEST(SerialLine, HangupOfTheLineIsCarrierLoss) {
    Pty pty;
    auto link = MakeSerialLink(pty.name);
    ASSERT_TRUE(link->Attach());
    EXPECT_TRUE(link->Status().Carrier);
    close(pty.master);
    pty.master = -1;
    bool carrier = true;
    for (int i = 0; i < 200 && carrier; ++i) carrier = link->Status().Carrier;
    EXPECT_FALSE(carrier);
}

TEST(SerialLine, ATerminalHandedOverAsHandleGetsTheSerialRules) {
    Pty pty;
    {
        auto link = MakeHandleLink(pty.slave);
        ASSERT_TRUE(link->Attach());
        EXPECT_FALSE(pty.Modes().c_lflag & ICANON);
        Send(*link, "\xFF");  // no telnet doubling on a line
        link->Flush();
        EXPECT_EQ(ReadAll(pty.master), "\xFF");
        link->Restore();
    }
    EXPECT_TRUE(pty.Modes().c_lflag & ICANON);
    EXPECT_GE(fcntl(pty.slave, F_GETFD), 0);  // still open: it is the BBS's
}

// --- stdio -------------------------------------------------------------------

// Puts a descriptor on standard input and output for one test.
class StdioSwap {
  public:
    explicit StdioSwap(int fd) {
        savedIn_ = dup(0);
        savedOut_ = dup(1);
        dup2(fd, 0);
        dup2(fd, 1);
    }
    ~StdioSwap() {
        dup2(savedIn_, 0);
        dup2(savedOut_, 1);
        close(savedIn_);
        close(savedOut_);
    }

  private:
    int savedIn_, savedOut_;
};

TEST(StdioLink, TelnetOnlyWithRvTelnetOn) {
    for (const char* setting : {static_cast<const char*>(nullptr), "ON"}) {
        EnvGuard env("RV_TELNET", setting);
        SocketPair sp;
        std::string out, keys;
        {
            StdioSwap swap(sp.door);
            auto link = MakeStdioLink();
            ASSERT_TRUE(link->Attach());
            Send(*link, "\xFF");
            link->Flush();
            WriteAll(sp.caller, "\xFF\xFB\x01Q");
            keys = Keys(*link);
            link->Restore();
        }
        out = ReadAll(sp.caller);
        if (setting) {
            EXPECT_EQ(out, kTelnetOpening + "\xFF\xFF");
            EXPECT_EQ(keys, "Q");
        } else {
            EXPECT_EQ(out, "\xFF");
            EXPECT_EQ(keys, "\xFF\xFB\x01Q");
        }
    }
}

TEST(StdioLink, RawModeWhenStdinIsATerminalRestoredAtExit) {
    Pty pty;
    {
        StdioSwap swap(pty.slave);
        auto link = MakeStdioLink();
        ASSERT_TRUE(link->Attach());
        EXPECT_FALSE(pty.Modes().c_lflag & (ICANON | ECHO));
        EXPECT_TRUE(pty.Modes().c_cflag & HUPCL);  // not a line the door must keep up
        const int fl = fcntl(0, F_GETFL);
        EXPECT_TRUE(fl & O_NONBLOCK);
        link->Restore();
        EXPECT_FALSE(fcntl(0, F_GETFL) & O_NONBLOCK);
    }
    EXPECT_TRUE(pty.Modes().c_lflag & ICANON);
}

TEST(StdioLink, EndOfStandardInputIsCarrierLoss) {
    int p[2], q[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(pipe(q), 0);
    const int savedIn = dup(0), savedOut = dup(1);
    dup2(p[0], 0);
    dup2(q[1], 1);
    {
        auto link = MakeStdioLink();
        ASSERT_TRUE(link->Attach());
        EXPECT_TRUE(link->Status().Carrier);
        close(p[1]);
        bool carrier = true;
        for (int i = 0; i < 200 && carrier; ++i) carrier = link->Status().Carrier;
        EXPECT_FALSE(carrier);
        link->Restore();
    }
    dup2(savedIn, 0);
    dup2(savedOut, 1);
    for (int fd : {savedIn, savedOut, p[0], q[0], q[1]}) close(fd);
}

// --- FossilInit ------------------------------------------------------------

// FossilInit registers the link with the idle wait and the exit; the links
// made here stay alive (and their descriptors open) for the whole run.
std::vector<std::unique_ptr<CallerLink>>& Kept() {
    static std::vector<std::unique_ptr<CallerLink>> kept;
    return kept;
}
// A socket pair that stays open as long as the link registered on it.
SocketPair& KeptPair() {
    static std::vector<std::unique_ptr<SocketPair>> pairs;
    pairs.push_back(std::make_unique<SocketPair>());
    return *pairs.back();
}

// A remote session on the socket handle of `sp`, its link opened.
void OpenSocketHandleSession(SocketPair& sp) {
    ResetSessionInfo();
    Kit = KitState{};
    Kit.Link = LinkKind::SocketHandle;
    Kit.LinkHandle = sp.door;
    Session.LocalMode = false;
    ASSERT_TRUE(OpenComPort());
}

TEST(FossilInit, SocketHandleFromTheCommandLine) {
    SocketPair* sp = &KeptPair();
    ResetSessionInfo();
    Kit = KitState{};
    Kit.Link = LinkKind::SocketHandle;
    Kit.LinkHandle = sp->door;
    Session.LocalMode = false;
    EXPECT_TRUE(OpenComPort());
    EXPECT_EQ(Fossil.FossilInitFunction, 0x1C);
    EXPECT_NE(Fossil.FossilRevision, 0);
    ASSERT_TRUE(Link);
    EXPECT_EQ(Link->WaitFd(), sp->door);
    Kept().push_back(std::move(Link));
    ResetSessionInfo();
    Kit = KitState{};
}

// The link of the run is flushed before every wait and at exit; after a
// lost carrier the exit writes nothing.
struct ExitCase {
    const char* name;
    bool carrierLost;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class FossilExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(FossilExit, QueuedOutputAtTheExit) {
    SocketPair& sp = KeptPair();
    ResetTermination();
    OpenSocketHandleSession(sp);
    if (::testing::Test::HasFatalFailure()) return;
    // The telnet opening goes out at once, the rest is queued.
    EXPECT_EQ(ReadAll(sp.caller), kTelnetOpening);
    EXPECT_EQ(BlockWrite("\x1B[2J"), 4u);
    EXPECT_EQ(ReadAll(sp.caller), "");  // queued
    WaitForEvent(0);                    // every wait flushes first
    EXPECT_EQ(ReadAll(sp.caller), "\x1B[2J");
    EXPECT_EQ(BlockWrite("bye"), 3u);
    if (GetParam().carrierLost) Session.LocalMode = true;  // as the carrier-lost path leaves it
    RunProgram([] {});
    EXPECT_EQ(ReadAll(sp.caller), GetParam().carrierLost ? "" : "bye");
    Kept().push_back(std::move(Link));
    ResetTermination();
    ResetSessionInfo();
    Kit = KitState{};
}

INSTANTIATE_TEST_SUITE_P(Ends, FossilExit,
                         ::testing::Values(ExitCase{"Normal", false},
                                           ExitCase{"CarrierLost", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FossilInit, KeysAndEscapeSequencesThroughTheWait) {
    SocketPair& sp = KeptPair();
    OpenSocketHandleSession(sp);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(ReadAll(sp.caller), kTelnetOpening);
    auto arrive = [&](const std::string& bytes) {
        ASSERT_EQ(send(sp.caller, bytes.data(), bytes.size(), 0),
                  static_cast<ssize_t>(bytes.size()));
        WaitForEvent(1000);  // woken by the input
    };
    // A plain key is there at once.
    arrive("T");
    ASSERT_TRUE(CharWaiting());
    EXPECT_EQ(ReceiveChar(), 'T');
    // A cursor key split across two arrivals is swallowed whole.
    arrive("\x1b");
    EXPECT_FALSE(CharWaiting());
    arrive("[Cq");
    ASSERT_TRUE(CharWaiting());
    EXPECT_EQ(ReceiveChar(), 'q');
    // A lone ESC becomes a key of its own once its wait is over; the waits
    // end in time for it.
    arrive("\x1b");
    bool ready = false;
    for (int i = 0; i < 20 && !ready; ++i) {
        ready = CharWaiting();
        if (!ready) WaitForEvent(5000);
    }
    ASSERT_TRUE(ready);
    EXPECT_EQ(ReceiveChar(), 0x1B);
    EXPECT_FALSE(CharWaiting());
    Kept().push_back(std::move(Link));
    ResetSessionInfo();
    Kit = KitState{};
}

TEST(FossilInit, NoLinkThereMeansNotActiveButTheGameGoesOn) {
    ResetSessionInfo();
    Kit = KitState{};
    Kit.Link = LinkKind::SocketHandle;
    Kit.LinkHandle = 991;  // not open
    Session.LocalMode = false;
    EXPECT_FALSE(OpenComPort());
    EXPECT_EQ(Fossil.FossilInitFunction, 0x04);
    ASSERT_TRUE(Link);  // later calls still go to the link
    EXPECT_TRUE(Link->SendByte('x'));
    Kept().push_back(std::move(Link));
    ResetSessionInfo();
    Kit = KitState{};
}

}  // namespace
