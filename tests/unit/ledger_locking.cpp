// Nodes that share the game directory: several processes read and save the
// ledger at once, and start-up's date check runs among them. No caller's
// line or count may be lost.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "game/ledger.h"
#include "settle_fixture.h"

namespace tv {
namespace {

using testing::GameDirTest;

constexpr int kNodes = 6;
constexpr int kSessions = 40;

// Runs `body` in `n` child processes at once; each child's exit status is
// 0 when the body returned normally.
template <typename Fn>
void RunNodes(int n, Fn&& body) {
    std::vector<pid_t> pids;
    for (int i = 0; i < n; ++i) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int rc = 0;
            try {
                body(i);
            } catch (...) {
                rc = 3;
            }
            ::_exit(rc);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "node status " << status;
    }
}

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

}  // namespace
}  // namespace tv
