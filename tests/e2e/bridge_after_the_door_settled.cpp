// What the door settled reaches the BBS's file whatever comes after the
// settlement: the bridge killed outright (SIGKILL, as a BBS does to a
// bridge that is slow to end) at each step from the door's settlement to
// the write-back, and a run-time error of the door after play (a game
// directory that turns read-only mid-session: the settlement's ledger
// write is refused, exit code 5, the number a refusal at start-up has too).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "bridge_fixture.h"
#include "support_immutable.h"

namespace tv::e2e::bridge {
namespace {

constexpr long kBank = 200;  // no loss reaches line 42's floor at 0

long Line42(const BbsNode& node) {
    const std::string door = node.ReadBbs("DOOR.SYS");
    std::size_t at = 0;
    for (int line = 1; line < 42; ++line) at = door.find('\n', at) + 1;
    return ToNumber(door.substr(at, door.find('\n', at) - at));
}

// Another program holds a lock on the whole file until it is let go.
class HeldLock {
  public:
    explicit HeldLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &l) == 0;
    }
    ~HeldLock() { Release(); }
    bool Held() const { return held_; }
    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
    bool held_ = false;
};

enum class KillAt { MidHand, AtTheSummary, DuringTheWriteBack };

struct KillCase {
    KillAt at;
    const char* name;
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

class BridgeKilled : public ::testing::TestWithParam<KillCase> {};

TEST_P(BridgeKilled, WhatTheDoorSettledStillReachesDoorSys) {
    const KillCase& k = GetParam();
    BbsNode node;
    node.WriteBbs("DOOR.SYS", Join(DoorSysLines(kMinutes, kBank)));
    auto c = RunBridge(node, {"--back", "door.sys", node.Bbs("DOOR.SYS")}, {"/H3"});
    ASSERT_TRUE(link::AnswerStartupAsCaller(*c)) << c->Describe();
    std::optional<HeldLock> lock;
    switch (k.at) {
        case KillAt::MidHand:
            // The bet is taken: the door settles 10 minutes fewer.
            ASSERT_TRUE(DealAHand(*c)) << c->Describe();
            break;
        case KillAt::AtTheSummary:
            // Settled; the door waits for the summary's key.
            ASSERT_TRUE(PlayAndQuit(*c, false)) << c->Describe();
            break;
        case KillAt::DuringTheWriteBack:
            // The door has ended; the write-back waits (a second at most)
            // for the lock another program holds on DOOR.SYS.
            lock.emplace(node.Bbs("DOOR.SYS"));
            ASSERT_TRUE(lock->Held());
            ASSERT_TRUE(PlayAndQuit(*c)) << c->Describe();
            c->Pump(300);
            break;
    }
    ::kill(c->Pid(), SIGKILL);
    c->WaitExit(std::chrono::seconds(5), false);
    if (lock) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        lock->Release();
    }
    // Every process of the session lets go of the caller's line once done.
    ASSERT_TRUE(c->WaitUntil([&] { return c->Eof(); }, "the line closed")) << c->Describe();
    const long settled = node.DoorTimeLimit() - kMinutes;
    if (k.at == KillAt::MidHand) {
        EXPECT_EQ(settled, -10);
    }
    EXPECT_NE(settled, 0);
    EXPECT_EQ(Line42(node), kBank + settled) << c->Describe();
}

INSTANTIATE_TEST_SUITE_P(Steps, BridgeKilled,
                         ::testing::Values(KillCase{KillAt::MidHand, "MidHand"},
                                           KillCase{KillAt::AtTheSummary, "AtTheSummary"},
                                           KillCase{KillAt::DuringTheWriteBack,
                                                    "DuringTheWriteBack"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BridgeDoorError, AReadOnlyGameDirectoryMidSessionStillWritesBack) {
    BbsNode node;
    node.WriteBbs("DOOR.SYS", Join(DoorSysLines(kMinutes, kBank)));
    node.StartClockAtAMinute();
    auto c = RunBridge(node, {"--back", "door.sys", node.Bbs("DOOR.SYS")}, {"/H3"});
    ASSERT_TRUE(link::AnswerStartupAsCaller(*c)) << c->Describe();
    ASSERT_TRUE(DealAHand(*c)) << c->Describe();
    // The drop directory (node/) stays writable; the ledger's cannot be
    // replaced any more.
    testing::Immutable readOnly(node.Game().Dir());
    if (!readOnly.Active()) {
        ::kill(c->Pid(), SIGTERM);
        c->WaitExit(kEventWait);
        GTEST_SKIP() << "no immutable directories here";
    }
    ::kill(c->Pid(), SIGTERM);
    const int code = c->WaitExit(kEventWait);
    EXPECT_EQ(code, 5) << c->Describe();
    EXPECT_EQ(node.DoorTimeLimit(), kMinutes - 10);
    EXPECT_EQ(Line42(node), kBank - 10) << c->Describe();
    const std::string log = node.Game().ReadFile(node.Game().Path("bridge.log"));
    EXPECT_NE(log.find("the door ended with exit code 5 after it settled the caller's "
                       "time; what it settled is written back"),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace tv::e2e::bridge
