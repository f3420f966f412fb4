// The bridge on WWIV, with what WWIV 5.9 wrote for a chain on the real
// board (tests/fixtures/boards/wwiv): door32.sys with the time in seconds
// and its software on line 4, dorinfo1.def with the board's name, chain.txt
// naming the data directory, and the caller's record in user.lst (user 2,
// security level 50: 50 minutes a call, WWIV's data/sl.json). The chain
// runs from the BBS's own directory with the short form, the raw client
// socket (telnet included) as /H. A win goes into the caller's time bank
// (banktime, offset 732) as far as WWIV's bank keeps it, a loss into
// today's time (timeontoday, seconds at offset 868); extratime, which WWIV
// adds to every call of the day, stays as it was.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <string>

#include "bridge_fixture.h"

namespace tv::e2e::bridge {
namespace {

constexpr std::size_t kRecord = 2 * 1024;  // Jane Caller, user 2
constexpr std::size_t kBank = kRecord + 732;
constexpr std::size_t kToday = kRecord + 868;
constexpr std::size_t kExtra = kRecord + 872;

float FloatAt(const std::string& b, std::size_t at) {
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = bits << 8 | static_cast<uint8_t>(b[at + i]);
    return std::bit_cast<float>(bits);
}

long U16(const std::string& b, std::size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}

// WWIV's directories: bbs/ the BBS root the chain runs from, bbs/data/
// user.lst and sl.json, bbs/e/1/temp/ the instance's drop files.
struct WwivBoard {
    explicit WwivBoard(BbsNode& node) : node_(node) {
        std::filesystem::create_directories(Temp());
        std::filesystem::create_directories(Data());
        for (const char* f : {"door32.sys", "dorinfo1.def", "door.sys"})
            node.Game().WriteFile(Temp() + "/" + f, BoardFixture("wwiv", f));
        // chain.txt line 18 names the data directory.
        std::string chain = BoardFixture("wwiv", "chain.txt");
        const std::string real = "/tmp/tollvane-labs/wwiv/bbs/data";
        chain.replace(chain.find(real), real.size(), Data());
        node.Game().WriteFile(Temp() + "/chain.txt", chain);
        node.Game().WriteFile(Data() + "/user.lst", BoardFixture("wwiv", "user.lst"));
        node.Game().WriteFile(Data() + "/sl.json", BoardFixture("wwiv", "sl.json"));
        LayOutForBoard(node, "wwiv");
    }
    std::string Root() const { return node_.BbsDir(); }
    std::string Data() const { return Root() + "/data"; }
    std::string Temp() const { return Root() + "/e/1/temp"; }
    std::string UserList() const { return node_.Game().ReadFile(Data() + "/user.lst"); }
    std::unique_ptr<link::CallerSession> Run() {
        return SpawnBridge(node_, {node_.Game().Dir(), Temp() + "/door32.sys", "/H3"},
                           /*telnet=*/true, Root());
    }

  private:
    BbsNode& node_;
};

TEST(BridgeWwiv, AResultGoesIntoTheBankOrTodaysTimeAndNothingElse) {
    BbsNode node;
    WwivBoard wwiv(node);
    const std::string before = wwiv.UserList();
    ASSERT_EQ(U16(before, kBank), 0);
    ASSERT_EQ(FloatAt(before, kToday), 184.0f);
    const ino_t inode = Inode(wwiv.Data() + "/user.lst");
    node.StartClockAtAMinute();
    auto c = wwiv.Run();
    ASSERT_TRUE(link::AnswerStartupAsCaller(*c)) << c->Describe();
    // 2880 seconds are 48 minutes: 24 coins.
    EXPECT_EQ(CoinsOnceDrawn(*c), 24);
    ASSERT_TRUE(PlayAndQuit(*c)) << c->Describe();
    // The closing line names the board (dorinfo1.def line 1), not the software.
    EXPECT_TRUE(c->WaitText("returning to MY WWIV BBS")) << c->Describe();
    EXPECT_EQ(c->WaitExit(kEventWait), 0) << c->Describe();
    const long delta = node.DoorTimeLimit() - 48;
    ASSERT_NE(delta, 0);
    const std::string after = wwiv.UserList();
    ASSERT_EQ(after.size(), before.size());
    if (delta > 0) {
        // The bank keeps up to the caller's 50 minutes a call; the rest is today's.
        EXPECT_EQ(U16(after, kBank), std::min(delta, 50L));
        EXPECT_EQ(FloatAt(after, kToday),
                  184.0f - static_cast<float>((delta - std::min(delta, 50L)) * 60));
    } else {
        EXPECT_EQ(U16(after, kBank), 0);
        EXPECT_EQ(FloatAt(after, kToday), 184.0f - static_cast<float>(delta * 60));
    }
    EXPECT_EQ(FloatAt(after, kExtra), FloatAt(before, kExtra));
    std::string expected = before;
    std::memcpy(expected.data() + kBank, after.data() + kBank, 2);
    std::memcpy(expected.data() + kToday, after.data() + kToday, 4);
    EXPECT_TRUE(after == expected) << "bytes outside banktime and timeontoday changed";
    EXPECT_EQ(Inode(wwiv.Data() + "/user.lst"), inode);
}

TEST(BridgeWwiv, AHangUpMidHandChargesTheBetToTodaysTime) {
    BbsNode node;
    WwivBoard wwiv(node);
    node.StartClockAtAMinute();
    auto c = wwiv.Run();
    ASSERT_TRUE(link::AnswerStartupAsCaller(*c)) << c->Describe();
    ASSERT_TRUE(DealAHand(*c)) << c->Describe();
    EXPECT_EQ(HangUpLikeMaximus(*c), 1) << c->Describe();
    const std::string after = wwiv.UserList();
    EXPECT_EQ(FloatAt(after, kToday), 184.0f + 600.0f);
    EXPECT_EQ(U16(after, kBank), 0);
    EXPECT_EQ(FloatAt(after, kExtra), 0.0f);
}

TEST(BridgeWwiv, AUserListWithoutTheCallersRecordStopsBeforeTheDoor) {
    BbsNode node;
    WwivBoard wwiv(node);
    const std::string before = wwiv.UserList().substr(0, 2 * 1024);  // records 0 and 1 only
    node.Game().WriteFile(wwiv.Data() + "/user.lst", before);
    auto c = wwiv.Run();
    EXPECT_EQ(c->WaitExit(kEventWait), 243);
    EXPECT_EQ(wwiv.UserList(), before);
    EXPECT_FALSE(node.Game().Exists("node/EXITINFO.BBS"));
    // The caller is told in one plain line, the sysop in the error log.
    EXPECT_TRUE(c->WaitText("Tollvane is not available right now; the sysop has been told."))
        << c->Describe();
    const std::string log = node.Game().ReadFile("TLVN_ERR.LOG");
    EXPECT_NE(log.find("tlvn-bridge: " + wwiv.Data() + "/user.lst: too short"), std::string::npos)
        << log;
}

}  // namespace
}  // namespace tv::e2e::bridge
