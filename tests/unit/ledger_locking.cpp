// Nodes that share the game directory: several processes read and save the
// ledger at once, and start-up's date check runs among them. No caller's
// line or count may be lost.
#include <gtest/gtest.h>

#include <map>

#include "game/ledger.h"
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

}  // namespace
}  // namespace tv
