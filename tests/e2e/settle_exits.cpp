// The ways out of the built door and what each leaves behind: a quit with
// a system event closer than the caller's time (the event screen and the
// deposit), a missing EXITINFO.BBS, a caller who hangs up (or a BBS that
// sends SIGHUP) during play and at the opening screen.
//
// The clock starts at a known moment (12:00 on 14 March 2026) so that the
// event and the dates of the error log are known.
#include <gtest/gtest.h>

#include <csignal>

#include "harness.h"

namespace tv::e2e {
namespace {

const char* kClock = "@2026-03-14 12:00:00";

std::string Line12(const DemoNode& node) {
    auto lines = DosLines(node.ReadFile(node.DropDir() + "/DORINFO1.DEF"));
    return lines.size() == 12 ? lines[11] : "<" + std::to_string(lines.size()) + " lines>";
}

uint16_t RecordLimit(const DemoNode& node) {
    return U16At(node.ReadFile(node.DropDir() + "/EXITINFO.BBS"), 1293);
}

// The figure after a label of the event screen.
long EventFigure(const Screen& s, const std::string& label) {
    int r = s.Find(label);
    return r ? ToNumber(s.Field(r, 1 + int(label.size()), 80 - int(label.size())))
             : long(INT32_MIN);
}

TEST(SettleEvent, QuitBeforeAnEventDepositsTheMinutesBeyondIt) {
    NodeSetup setup;
    setup.Drop = {"--name",          "Test Caller", "--port",       "COM0",  "--minutes",      "60",
                  "--event-enabled", "1",           "--event-time", "12:40", "--event-forced", "1"};
    DemoNode node(setup);
    DoorSetup d = node.Local();
    d.Faketime = true;
    d.FaketimeSpec = kClock;
    Door door(d);
    Screen& s = door.Sysop();
    ASSERT_TRUE(AnswerStartup(door));
    ASSERT_TRUE(door.WaitUntil([&] { return ReadGameFields(s).Coins == "30"; }, "30 coins"));
    door.Send("Q");
    ASSERT_TRUE(door.WaitSysop("Adjusted time limit:"));
    door.Send(" ");
    ASSERT_TRUE(door.WaitSysop("Your adjusted time limit")) << door.Describe();
    door.Pump(100);

    // 40 minutes to the event, less the five-minute margin.
    EXPECT_TRUE(s.Contains("There is a SYSTEM EVENT in 35 minutes:")) << door.Describe();
    const long remaining = EventFigure(s, "Your time remaining.................................. ");
    EXPECT_EQ(EventFigure(s, "Time to system event................................. "), 35);
    const long deposit = EventFigure(s, "Time automatically deposited into your bank account.. ");
    EXPECT_EQ(deposit, remaining - 35);
    EXPECT_EQ(EventFigure(s, "Your adjusted time limit............................. "), 35);
    EXPECT_GT(deposit, 0);
    door.Send(" ");
    EXPECT_EQ(door.WaitExit(), 0) << door.Describe();

    std::string amount = std::to_string(deposit);
    EXPECT_EQ(node.ReadFile(node.BankDir() + "/THEBANK.EXT"),
              "TEST CALLER:" + std::string(5 - amount.size(), ' ') + amount + "\r\n");
    // Nothing won or lost in play: the deposit alone comes off the time limit.
    EXPECT_EQ(RecordLimit(node), 60 - deposit);
    EXPECT_EQ(Line12(node), std::to_string(60 - deposit));
    EXPECT_FALSE(node.Exists("TLVN_ERR.LOG"));
}

TEST(SettleMissingDropFile, MissingExitinfoLogsWithAnEmptyUserName) {
    DemoNode node;
    node.Remove(node.DropDir() + "/EXITINFO.BBS");
    const std::string dorinfo = node.ReadFile(node.DropDir() + "/DORINFO1.DEF");
    DoorSetup d = node.Local();
    d.Faketime = true;
    d.FaketimeSpec = kClock;
    Door door(d);
    EXPECT_EQ(door.WaitExit(), 5) << door.Describe();
    EXPECT_EQ(
        node.ReadFile("TLVN_ERR.LOG"),
        "03-14-26\r\nUser online: \r\nEXITINFO.BBS, DORINFOx.DEF or DOOR.SYS not found\r\n\r\n");
    // Nothing settled: the drop file as the BBS left it, no ledger, no history.
    EXPECT_EQ(node.ReadFile(node.DropDir() + "/DORINFO1.DEF"), dorinfo);
    EXPECT_FALSE(node.Exists("TLVN.TRN"));
    EXPECT_FALSE(node.Exists("TLVN.HST"));
}

enum class Gone { HangUp, Sighup };

void PrintTo(Gone g, std::ostream* os) {
    *os << (g == Gone::HangUp ? "HangUp" : "Sighup");
}

class SettleCallerGone : public ::testing::TestWithParam<Gone> {
  protected:
    void SetUp() override {
        node_ = std::make_unique<DemoNode>();
        // Another caller's line, and this caller's count from an earlier call
        // today: the ledger's date file holds 14 March 2026 (day 2461114).
        node_->WriteFile("TLVN.DTE", std::string("\x96\x00\x00\xE8\x36\x16", 6));
        node_->WriteFile("TLVN.TRN", "OTHER CALLER:4\r\nTEST CALLER:7\r\n");
        DoorSetup d = node_->Local();
        d.Link = Caller::Handle;  // "/H3" follows the configuration file's name
        d.Args = {"TLVN.CFG"};
        d.Faketime = true;
        d.FaketimeSpec = kClock;
        door_ = std::make_unique<Door>(d);
    }
    void Leave() {
        if (GetParam() == Gone::HangUp) {
            door_->HangUp();
        } else {
            door_->Signal(SIGHUP);
        }
    }
    std::unique_ptr<DemoNode> node_;
    std::unique_ptr<Door> door_;
};

TEST_P(SettleCallerGone, DuringPlayLogsFourLinesAndSettles) {
    Screen& s = door_->Sysop();
    ASSERT_TRUE(AnswerStartup(*door_));
    // The ledger date is written at start-up; the count read is 7.
    ASSERT_TRUE(door_->WaitUntil([&] { return ReadGameFields(s).TurnsTaken == "7"; }, "7 turns"));
    ASSERT_EQ(ReadGameFields(s).Coins, "30");
    // One hand, holding nothing.
    door_->Send("T");
    ASSERT_TRUE(door_->WaitUntil(
        [&] { return ReadGameFields(s).Message == "SPACE to hold card, ENTER to draw"; },
        "the deal"));
    door_->Send("\r");
    // The result, and the payout counted into the coins to its end (the
    // count pauses at every ten coins): 30 less the bet of 5, plus the payout.
    long coins = INT32_MIN;
    ASSERT_TRUE(door_->WaitUntil(
        [&] {
            GameFields f = ReadGameFields(s);
            coins = ToNumber(f.Coins);
            const long paid = PayoutInMessage(f.Message);
            return paid >= 0 && coins == 25 + paid &&
                   f.TimeValue == std::to_string(coins * 2) + " mins";
        },
        "the result of the hand"));

    Leave();
    EXPECT_EQ(door_->WaitExit(), 1) << door_->Describe();

    EXPECT_EQ(node_->ReadFile("TLVN_ERR.LOG"),
              "03-14-26\r\nUser online: TEST CALLER\r\nCarrier dropped\r\n\r\n");
    // Settled: the count as read plus the hand, the coins back into minutes
    // (came in with 60 at 2 a coin: the limit becomes twice the coins held).
    EXPECT_EQ(node_->ReadFile("TLVN.TRN"), "OTHER CALLER:4\r\nTEST CALLER:8\r\n");
    EXPECT_EQ(RecordLimit(*node_), coins * 2);
    EXPECT_EQ(Line12(*node_), std::to_string(coins * 2));
    auto history = DosLines(node_->ReadFile("TLVN.HST"));
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].rfind("Test Caller ", 0), 0u) << history[0];
    EXPECT_NE(history[0].find(" minutes"), std::string::npos) << history[0];
    // No deposit after a lost carrier.
    EXPECT_FALSE(node_->Exists(node_->BankDir() + "/THEBANK.EXT"));
    // The session record's line: 59 minutes in (60 once rounded up), one
    // hand, the minutes written back, the end.
    const auto record = DosLines(node_->ReadFile("TLVNSESS.TSV"));
    ASSERT_EQ(record.size(), 2u);
    const std::string& line = record[1];
    EXPECT_NE(line.find("\tTEST CALLER\t59\t" + std::to_string(coins * 2) + "\t"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("\t1\t5\t"), std::string::npos) << line;  // one hand, 5 coins bet
    EXPECT_EQ(line.substr(line.size() - 18), "\t1\tCarrier dropped") << line;
}

TEST_P(SettleCallerGone, AtTheOpeningScreenLeavesTheLedgerAndTheTimeAlone) {
    const std::string exitinfo = node_->ReadFile(node_->DropDir() + "/EXITINFO.BBS");
    const std::string dorinfo = node_->ReadFile(node_->DropDir() + "/DORINFO1.DEF");
    Screen& s = door_->Sysop();
    const char* kClub = "Do you see a CLUB character between the arrows?";
    ASSERT_TRUE(door_->WaitUntil(
        [&] { return s.Contains("This game requires ANSI emulation.") || s.Contains(kClub); },
        "the first question"));
    if (!s.Contains(kClub)) {
        door_->Send("Y");
        ASSERT_TRUE(door_->WaitSysop(kClub));
    }
    door_->Send("Y");
    // The opening screen waits for its key: the caller is admitted, the
    // ledger not yet read and no coins exist.
    ASSERT_TRUE(door_->WaitUntil([&] { return !s.Contains(kClub); }, "the opening screen"));
    door_->Pump(300);

    Leave();
    EXPECT_EQ(door_->WaitExit(), 1) << door_->Describe();
    EXPECT_EQ(node_->ReadFile("TLVN_ERR.LOG"),
              "03-14-26\r\nUser online: TEST CALLER\r\nCarrier dropped\r\n\r\n");
    EXPECT_EQ(node_->ReadFile("TLVN.TRN"), "OTHER CALLER:4\r\nTEST CALLER:7\r\n");
    EXPECT_FALSE(node_->Exists("TLVN.HST"));
    EXPECT_EQ(node_->ReadFile(node_->DropDir() + "/EXITINFO.BBS"), exitinfo);
    EXPECT_EQ(node_->ReadFile(node_->DropDir() + "/DORINFO1.DEF"), dorinfo);
    // Admitted, so the session has its line, with nothing played.
    const auto record = DosLines(node_->ReadFile("TLVNSESS.TSV"));
    ASSERT_EQ(record.size(), 2u);
    EXPECT_NE(record[1].find("\tTEST CALLER\t59\t59\t0\t0\t0\t0\t0\t0\t0\t"), std::string::npos)
        << record[1];
}

INSTANTIATE_TEST_SUITE_P(Ways, SettleCallerGone, ::testing::Values(Gone::HangUp, Gone::Sighup),
                         [](const auto& info) {
                             return info.param == Gone::HangUp ? std::string("HangUp")
                                                               : std::string("Sighup");
                         });

}  // namespace
}  // namespace tv::e2e
