// What the bridge knows of each board: the short form's command line and
// its settings file, WWIV's time accounting for a result, and WWIV's time
// per logon from its sl.json.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bridge/back_channel.h"
#include "bridge/bridge_settings.h"
#include "bridge/options.h"
#include "bridge/wwiv_time.h"
#include "support_files.h"
#include "support_temp_dir.h"

namespace tv::bridge {
namespace {

using tv::testing::WriteFile;

Options Parse(std::vector<std::string> args, std::string& error) {
    std::vector<char*> argv = {const_cast<char*>("tlvn-bridge")};
    for (std::string& a : args) argv.push_back(a.data());
    Options o;
    error = ParseOptions(static_cast<int>(argv.size()), argv.data(), o);
    return o;
}

TEST(BridgeShortForm, TheGameDirectoryTheDropFileAndTheDoorsSwitches) {
    std::string error;
    Options o = Parse({"/srv/tollvane", "/sbbs/node1/DOOR.SYS", "/H7"}, error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(o.ShortForm);
    EXPECT_EQ(o.Settings, "/srv/tollvane");
    EXPECT_EQ(o.DropFile, "/sbbs/node1/DOOR.SYS");
    EXPECT_EQ(o.Switches, std::vector<std::string>{"/H7"});

    o = Parse({"--quiet", "--back", "moduser", "/g", "door.sys", "/STDIO", "/N3"}, error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(o.Quiet);
    EXPECT_EQ(o.Back, "moduser");
    EXPECT_EQ(o.Switches, (std::vector<std::string>{"/STDIO", "/N3"}));

    // The long form is as it was.
    o = Parse({"DOOR.SYS", "--", "/opt/tollvane/tollvane", "NODE1.CFG", "/H3"}, error);
    EXPECT_EQ(error, "");
    EXPECT_FALSE(o.ShortForm);
    EXPECT_EQ(o.Door.size(), 3u);

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"DOOR.SYS"}, {"/g", "DOOR.SYS", "extra"}, {"--board"}}) {
        Parse(bad, error);
        EXPECT_NE(error, "") << bad[0];
    }
}

TEST(BridgeShortForm, TheSettingsFileAsTlvnSetupWritesItAndItsFaults) {
    tv::testing::TempDir dir("tv_bridge_settings");
    ASSERT_TRUE(WriteFile("tlvn-bridge.cfg",
                          "# tlvn-bridge settings for this game directory, written by "
                          "tlvn-setup.\n"
                          "board=enigma\ndoor=/usr/bin/tollvane\nback=none\ncharset=UTF8\n"));
    BridgeSettings s;
    EXPECT_EQ(ReadBridgeSettings(".", s), "");
    EXPECT_EQ(s.Bbs, Board::Enigma);
    EXPECT_EQ(s.Door, "/usr/bin/tollvane");
    EXPECT_EQ(s.Back, "none");
    EXPECT_EQ(s.Charset, "UTF8");
    EXPECT_EQ(s.GameDir + "/tlvn-bridge.cfg", s.File);

    // CR LF, blanks, and the board's own channel when none is named.
    ASSERT_TRUE(WriteFile("other.cfg", "board = wwiv\r\n\r\n  door=/opt/t/tollvane  \r\n"));
    EXPECT_EQ(ReadBridgeSettings("other.cfg", s), "");
    EXPECT_EQ(s.Bbs, Board::Wwiv);
    EXPECT_EQ(s.Back, "wwiv");
    EXPECT_EQ(s.Door, "/opt/t/tollvane");

    const struct {
        const char* text;
        const char* says;
    } bad[] = {
        {"door=/usr/bin/tollvane\n", "no board= line"},
        {"board=mystic\n", "line 1: board is not"},
        {"board=wwiv\ndoor=tollvane\n", "line 2: door is not an absolute path"},
        {"board=wwiv\ncolour=blue\n", "line 2: unknown key colour"},
        {"board=wwiv\njust words\n", "line 2: not key=value"},
    };
    for (const auto& b : bad) {
        ASSERT_TRUE(WriteFile("bad.cfg", b.text));
        const std::string e = ReadBridgeSettings("bad.cfg", s);
        EXPECT_NE(e.find(b.says), std::string::npos) << e;
    }
    EXPECT_NE(ReadBridgeSettings("missing", s).find("No such file"), std::string::npos);
}

BackChannel Channel(BackKind kind, const std::string& path) {
    BackChannel ch;
    ch.Kind = kind;
    ch.Path = path;
    return ch;
}

// No free bets: what the channel can take back bounds the stake.
TEST(BridgeStake, TheMostAChannelCanTakeBack) {
    tv::testing::TempDir dir("tv_bridge_stake");
    BbsCaller c;
    c.TimeCredits = 20;
    EXPECT_EQ(StakeLimit(Channel(BackKind::DoorSys, "DOOR.SYS"), c), 20);
    EXPECT_EQ(StakeLimit(Channel(BackKind::ModUser, "MODUSER.DAT"), c), 20);
    c.TimeCredits = -5;  // a bank below nothing stakes nothing
    EXPECT_EQ(StakeLimit(Channel(BackKind::DoorSys, "DOOR.SYS"), c), 0);
    // Maximus: timeremaining at offset 110 of lastus.bbs.
    std::string lastus(200, '\0');
    lastus[110] = 30;
    ASSERT_TRUE(WriteFile("lastus.bbs", lastus));
    EXPECT_EQ(StakeLimit(Channel(BackKind::Maximus, "lastus.bbs"), c), 30);
    EXPECT_EQ(StakeLimit(Channel(BackKind::Maximus, "missing.bbs"), c), 0);
    // WWIV charges today's time, which covers the call; none takes nothing.
    EXPECT_EQ(StakeLimit(Channel(BackKind::Wwiv, "user.lst"), c), std::nullopt);
    EXPECT_EQ(StakeLimit(Channel(BackKind::None, ""), c), std::nullopt);
}

// WWIV's bank keeps at most the caller's time per logon; a loss and what
// the bank cannot keep are today's time.
TEST(BridgeWwivTime, AWinFillsTheBankAndTheRestAndALossAreTodaysTime) {
    const struct {
        long bank;
        float today;
        long delta;
        std::optional<long> limit;
        long bankAfter;
        float todayAfter;
    } cases[] = {
        {0, 184, 20, 50, 20, 184},                  // the bank has room
        {0, 184, 110, 50, 50, -3416},               // 60 of 110 beyond the bank
        {50, 184, 10, 50, 50, -416},                // the bank is full
        {70, 0, 10, 50, 70, -600},                  // above the limit already: left as it is
        {0, 184, -20, 50, 0, 1384},                 // a loss
        {65530, 0, 10, std::nullopt, 65535, -300},  // no limit known: 16 bits
    };
    for (const auto& k : cases) {
        const WwivTime now = ApplyWwivResult({k.bank, k.today}, k.delta, k.limit);
        EXPECT_EQ(now.BankTime, k.bankAfter) << k.delta;
        EXPECT_EQ(now.TimeOnToday, k.todayAfter) << k.delta;
    }
}

TEST(BridgeWwivTime, TimePerLogonFromTheRealBoardsSlJson) {
    // As WWIV 5.9 writes data/sl.json.
    const std::string json = R"({
    "version": 1,
    "sl": [
        {
            "key": 10,
            "value": {
                "time_per_day": 25,
                "time_per_logon": 10,
                "messages_read": 100,
                "emails": 5,
                "posts": 10,
                "ability": 0
            }
        },
        {
            "key": 50,
            "value": {
                "time_per_day": 125,
                "time_per_logon": 50,
                "messages_read": 500,
                "emails": 20,
                "posts": 20,
                "ability": 0
            }
        }
    ]
})";
    EXPECT_EQ(WwivTimePerLogon(json, 10), 10);
    EXPECT_EQ(WwivTimePerLogon(json, 50), 50);
    EXPECT_EQ(WwivTimePerLogon(json, 5), std::nullopt);
    EXPECT_EQ(WwivTimePerLogon("{\"key\": 50, \"value\": {}}", 50), std::nullopt);
    EXPECT_EQ(WwivTimePerLogon("", 50), std::nullopt);
}

}  // namespace
}  // namespace tv::bridge
