// Nodes that share the game directory: several processes read and save the
// ledger at once, and start-up's date check runs among them. No caller's
// line or count may be lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <thread>

#include "game/exit_handler.h"
#include "game/ledger.h"
#include "platform/file_lock.h"
#include "platform/idle.h"
#include "settle_fixture.h"

namespace tv {
namespace {

using testing::GameDirTest;
using testing::RunNodes;

constexpr int kNodes = 6;
constexpr int kSessions = 40;

TEST_F(GameDirTest, ConcurrentSessionsKeepEveryCallersCount) {
    RunNodes(kNodes, [](int node) {
        Session.UserName = "CALLER " + std::to_string(node);
        for (int s = 0; s < kSessions; ++s) {
            Game.TurnsToday = 0;
            CheckLedgerDate();
            ReadTurns();
            Game.TurnsToday = static_cast<int16_t>(Game.TurnsToday + 1);
            SaveTurns();
        }
    });
    auto ledger = Read("TLVN.TRN");
    ASSERT_TRUE(ledger.has_value());
    std::map<std::string, int> counts;
    for (const auto& line : testing::DosLines(*ledger)) {
        auto colon = line.find(':');
        ASSERT_NE(colon, std::string::npos) << line;
        EXPECT_EQ(counts.count(line.substr(0, colon)), 0u) << "two lines for " << line;
        counts[line.substr(0, colon)] = std::stoi(line.substr(colon + 1));
    }
    ASSERT_EQ(counts.size(), static_cast<std::size_t>(kNodes)) << *ledger;
    for (const auto& [name, count] : counts) EXPECT_EQ(count, kSessions) << name;
    EXPECT_FALSE(Exists("TLVNTURN.$$$"));
}

// Another node that holds a lock and never lets go (stopped, or stuck on a
// slow disk): a child process that takes the locks and waits to be killed.
// It gives up by itself after 10 seconds, so a wait that does not end on
// its own shows as a lock that was had.
class StuckNode {
  public:
    explicit StuckNode(std::vector<std::string> files) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            std::vector<std::optional<FileLock>> held;
            for (const auto& f : files) held.push_back(FileLock::Acquire(f));
            char ok = 1;
            [[maybe_unused]] ssize_t n = ::write(ready[1], &ok, 1);
            ::sleep(10);
            ::_exit(0);
        }
        ::close(ready[1]);
        char ok = 0;
        EXPECT_EQ(::read(ready[0], &ok, 1), 1);
        ::close(ready[0]);
    }
    ~StuckNode() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

  private:
    pid_t pid_ = -1;
};

TEST_F(GameDirTest, LockWaitIsBounded) {
    StuckNode other({"TLVN.LCK"});
    auto lock = FileLock::Acquire("TLVN.LCK");
    EXPECT_FALSE(lock.has_value());
    EXPECT_EQ(errno, EAGAIN);
}

TEST_F(GameDirTest, LockWaitEndsAtOnceOnAHangUp) {
    InstallSignalHandlers();
    ClearHangupRequest();
    StuckNode other({"TLVN.LCK"});
    std::thread bbs([] {
        ::usleep(200 * 1000);
        ::kill(::getpid(), SIGHUP);
    });
    auto lock = FileLock::Acquire("TLVN.LCK");
    const int err = errno;
    bbs.join();
    EXPECT_FALSE(lock.has_value());
    EXPECT_EQ(err, EINTR);
    EXPECT_TRUE(HangupRequested());
    ClearHangupRequest();
}

// The caller hangs up while another node holds the ledger's and the
// history's locks: the minutes are settled, the locks that could not be
// had are named, and the program ends with that failure.
TEST_F(GameDirTest, SettlementAfterAHangUpDoesNotWaitForAStuckNode) {
    SetUpCallerInPlay(40);
    Write("node/EXITINFO.BBS", std::string(testing::MakeExitInfo(60, 0).Raw()));
    InstallSignalHandlers();
    ::raise(SIGHUP);
    ASSERT_TRUE(HangupRequested());
    StuckNode other({"TLVN.LCK", "TLVNHST.LCK", "TLVN_ERR.LOG"});
    ExitProc = [] { GameExitHandler(); };
    const int code = RunProgram([] { Halt(1); });
    ClearHangupRequest();
    EXPECT_EQ(code, rterr::kAccessDenied);
    EXPECT_EQ(RecordLimit(), 80);
    EXPECT_EQ(Line12(), "80");
    EXPECT_TRUE(ScreenHas("\xFE Cannot lock TLVN.LCK")) << ScreenDump();
    EXPECT_TRUE(ScreenHas("\xFE Cannot lock TLVNHST.LCK")) << ScreenDump();
    EXPECT_TRUE(ScreenHas("\xFE Cannot lock TLVN_ERR.LOG")) << ScreenDump();
}

}  // namespace
}  // namespace tv
