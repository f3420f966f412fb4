// The bridge on WWIV: door32.sys with the time in seconds, the raw client
// socket (telnet included) as /H, and the minutes carried into extratime
// (seconds, a float at offset 872) of the caller's 1024-byte record in
// user.lst, in place.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "bridge_fixture.h"

namespace tv::e2e::bridge {
namespace {

constexpr long kUser = 3;
constexpr std::size_t kExtra = kUser * 1024 + 872;

// WWIV writes line 1 as 0 on Linux, and line 9 in seconds.
std::string WwivDoor32(long seconds) {
    return "0\r\n0\r\n38400\r\nWWIV BBS\r\n" + std::to_string(kUser) +
           "\r\nWalt Wwiv\r\nWalt\r\n30\r\n" + std::to_string(seconds) + "\r\n1\r\n1\r\n";
}

std::string UserList(float extratime) {
    std::string b = PatternBytes(6 * 1024);
    const uint32_t bits = std::bit_cast<uint32_t>(extratime);
    for (int i = 0; i < 4; ++i) b[kExtra + i] = static_cast<char>(bits >> (8 * i));
    return b;
}

float ExtraTime(const std::string& b) {
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = bits << 8 | static_cast<uint8_t>(b[kExtra + i]);
    return std::bit_cast<float>(bits);
}

TEST(BridgeWwiv, TheMinutesGoIntoExtratimeOfTheCallersRecord) {
    BbsNode node;
    node.WriteBbs("door32.sys", WwivDoor32(kMinutes * 60 + 30));
    const std::string before = UserList(120.0f);
    node.WriteBbs("user.lst", before);
    const ino_t inode = Inode(node.Bbs("user.lst"));
    auto c = RunBridge(node, {"--back", "wwiv=" + node.Bbs("user.lst"), node.Bbs("door32.sys")},
                       {"/H3"}, /*telnet=*/true);
    ASSERT_TRUE(link::AnswerStartupAsCaller(*c)) << c->Describe();
    ASSERT_TRUE(PlayAndQuit(*c)) << c->Describe();
    EXPECT_EQ(c->WaitExit(std::chrono::seconds(10)), 0) << c->Describe();
    // 3630 seconds are 60 minutes.
    const long delta = node.DoorTimeLimit() - kMinutes;
    EXPECT_NE(delta, 0);
    const std::string after = node.ReadBbs("user.lst");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(ExtraTime(after), 120.0f + static_cast<float>(delta * 60));
    std::string expected = before;
    std::memcpy(expected.data() + kExtra, after.data() + kExtra, 4);
    EXPECT_TRUE(after == expected) << "bytes outside extratime changed";
    EXPECT_EQ(Inode(node.Bbs("user.lst")), inode);
}

TEST(BridgeWwiv, AHangUpMidHandChargesTheBet) {
    BbsNode node;
    node.WriteBbs("door32.sys", WwivDoor32(kMinutes * 60));
    node.WriteBbs("user.lst", UserList(0.0f));
    auto c = RunBridge(node, {"--back", "wwiv=" + node.Bbs("user.lst"), node.Bbs("door32.sys")},
                       {"/H3"}, true);
    ASSERT_TRUE(link::AnswerStartupAsCaller(*c)) << c->Describe();
    ASSERT_TRUE(DealAHand(*c)) << c->Describe();
    EXPECT_EQ(HangUpLikeMaximus(*c), 1) << c->Describe();
    EXPECT_EQ(ExtraTime(node.ReadBbs("user.lst")), -600.0f);
}

TEST(BridgeWwiv, AUserListWithoutTheCallersRecordStopsBeforeTheDoor) {
    BbsNode node;
    node.WriteBbs("door32.sys", WwivDoor32(3600));
    const std::string before = PatternBytes(3 * 1024);  // records 0 to 2 only
    node.WriteBbs("user.lst", before);
    auto c = RunBridge(node, {"--back", "wwiv=" + node.Bbs("user.lst"), node.Bbs("door32.sys")},
                       {"/H3"}, true);
    EXPECT_EQ(c->WaitExit(std::chrono::seconds(10)), 243);
    EXPECT_EQ(node.ReadBbs("user.lst"), before);
    EXPECT_FALSE(node.Game().Exists("node/EXITINFO.BBS"));
}

}  // namespace
}  // namespace tv::e2e::bridge
