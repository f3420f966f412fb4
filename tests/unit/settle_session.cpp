// The settlement of the coins into minutes, and which exit codes settle.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "door/writeback.h"
#include "game/session_end.h"
#include "settle_fixture.h"

namespace tv {
namespace {

using testing::DosLines;
using testing::GameDirTest;
using testing::MakeExitInfo;

// A caller who came in with 60 minutes at 2 minutes a coin (30 coins) and
// has played 10 minutes, with the ledger read and the coins set up.
class Settle : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        SetUpCallerInPlay(30);
        Write("node/EXITINFO.BBS", std::string(MakeExitInfo(60, 0).Raw()));
        Session.SysopName = "SAM SYSOP";
        Session.BBSName = "TEST BBS";
        Write("TLVN.TRN", "TEST CALLER:7\r\nOTHER:2\r\n");
        Game.TurnsToday = 9;
    }
};

struct SettleCase {
    const char* what;
    int16_t endCoins;
    int16_t ended, wonOrLost, totalWinLoss;
    bool won;
    int16_t minutesAfter;
    const char* history;
};

void PrintTo(const SettleCase& c, std::ostream* os) {
    *os << c.what;
}

class SettleTable : public Settle, public ::testing::WithParamInterface<SettleCase> {};

TEST_P(SettleTable, Figures) {
    const SettleCase& c = GetParam();
    Game.Coins = c.endCoins;
    SettleSession();
    EXPECT_TRUE(Game.SessionEnded);
    EXPECT_EQ(Game.EndCoins, c.endCoins);
    EXPECT_EQ(Game.TimeCameInWith, 60);
    EXPECT_EQ(Game.TimeEndedWith, c.ended);
    EXPECT_EQ(Game.TimeSpent, 10);
    EXPECT_EQ(Game.TimeWonOrLost, c.wonOrLost);
    EXPECT_EQ(Game.WonFlag, c.won);
    EXPECT_EQ(Game.TotalWinLoss, c.totalWinLoss);
    EXPECT_EQ(Session.MinutesLeft, c.minutesAfter);
    // The record's limit moves by the minutes won or lost; line 12 follows it.
    int limit = 60 + (c.won ? c.wonOrLost : -c.wonOrLost);
    EXPECT_EQ(RecordLimit(), limit);
    EXPECT_EQ(Line12(), std::to_string(limit));
    EXPECT_EQ(Read("TLVN.TRN"), "OTHER:2\r\nTEST CALLER:9\r\n");
    EXPECT_EQ(Read("TLVN.HST"), std::string(c.history) + "\r\n");
}

const SettleCase kSettleCases[] = {
    // 60 minutes, 10 played, 40 coins: time won 20, winnings 10, adjusted 70.
    {"the example", 40, 80, 20, 10, true, 70, "Test Caller won 10 minutes"},
    {"same coins count as a loss of 0", 30, 60, 0, 10, false, 50, "Test Caller lost 10 minutes"},
    {"loss", 20, 40, 20, 30, false, 30, "Test Caller lost 30 minutes"},
    {"win smaller than the time spent", 33, 66, 6, -4, true, 56, "Test Caller lost -4 minutes"},
    {"win equal to the time spent", 35, 70, 10, 0, true, 60, "Test Caller lost 0 minutes"},
    {"no coins left", 0, 0, 60, 70, false, -10, "Test Caller lost 70 minutes"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SettleTable, ::testing::ValuesIn(kSettleCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Settle, EndedAtTheOpeningScreensLeavesEverythingAsItWas) {
    // Ended before the ledger was read and before the coins existed.
    Game.LedgerRead = false;
    Game.CoinsSetUp = false;
    Game.TurnsToday = 0;
    Game.Coins = Game.StartCoins = Game.MinutesAtStart = 0;
    auto exitinfo = Read("node/EXITINFO.BBS");
    auto dorinfo = Read("node/DORINFO1.DEF");
    SettleSession();
    EXPECT_TRUE(Game.SessionEnded);
    EXPECT_EQ(Read("TLVN.TRN"), "TEST CALLER:7\r\nOTHER:2\r\n");
    EXPECT_FALSE(Exists("TLVN.HST"));
    EXPECT_EQ(Read("node/EXITINFO.BBS"), exitinfo);
    EXPECT_EQ(Read("node/DORINFO1.DEF"), dorinfo);
    EXPECT_EQ(Session.MinutesLeft, 50);
}

TEST_F(Settle, EndedAfterTheLedgerBeforeTheCoinsSavesTheCountAsRead) {
    Game.TurnsToday = 7;  // as read, no hands played
    Game.CoinsSetUp = false;
    Game.Coins = Game.StartCoins = Game.MinutesAtStart = 0;
    auto exitinfo = Read("node/EXITINFO.BBS");
    SettleSession();
    EXPECT_EQ(Read("TLVN.TRN"), "OTHER:2\r\nTEST CALLER:7\r\n");
    EXPECT_FALSE(Exists("TLVN.HST"));
    EXPECT_EQ(Read("node/EXITINFO.BBS"), exitinfo);
    EXPECT_EQ(Session.MinutesLeft, 50);
}

TEST_F(Settle, SettlesAtMostOnce) {
    Game.Coins = 40;
    SettleSession();
    SettleSession();
    EXPECT_EQ(RecordLimit(), 80);
    EXPECT_EQ(DosLines(*Read("TLVN.HST")).size(), 1u);

    Game.SessionEnded = true;  // the summary has begun, or never admitted
    EndSession(1);
    EXPECT_EQ(RecordLimit(), 80);
}

struct CodeCase {
    uint8_t code;
    const char* reason;  // nullptr: none
    bool settles;
};

TEST_F(Settle, ExitCodes) {
    const CodeCase cases[] = {
        {1, "\xFE Carrier lost", true},
        {2, "\xFE Time limit exceeded", true},
        {3, "\xFE User inactive", true},
        {4, "\xFE DORINFO1.DEF file not found!", false},
        {5, "\xFE EXITINFO.BBS file not found!", false},
        {6, nullptr, true},
        {7, "\xFE CTS Timeout", true},
        {9, nullptr, false},
        {10, nullptr, true},
        {106, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.code));
        std::filesystem::remove(Path("TLVN.HST"));
        Write("node/EXITINFO.BBS", std::string(MakeExitInfo(60, 0).Raw()));
        ResetLocalScreen();
        Game.SessionEnded = false;
        Session.MinutesLeft = 50;
        Game.Coins = 40;
        EndSession(c.code);
        EXPECT_EQ(Exists("TLVN.HST"), c.settles);
        EXPECT_EQ(RecordLimit(), c.settles ? 80 : 60);
        if (c.reason) {
            EXPECT_EQ(ScreenRow(1), c.reason) << ScreenDump();
        } else {
            EXPECT_EQ(ScreenRow(1), "") << ScreenDump();
        }
    }
}

// No room for a whole EXITINFO.BBS record: the record stays as it was
// (never half-written), DORINFO1.DEF still gets the caller's time, and the
// ledger and the history are still written. The failure names the file.
TEST_F(Settle, FullDiskForTheRecordStillWritesEverythingElse) {
    Game.Coins = 40;
    auto exitinfo = Read("node/EXITINFO.BBS");
    // Room for the small files, none for a whole record.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 200;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto err = testing::RunErrorOf([] { SettleSession(); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(err.has_value());  // the exit handler ends the program
    ASSERT_EQ(EndStepFailures().size(), 1u);
    EXPECT_EQ(EndStepFailures()[0].Code, rterr::kDiskWrite);
    EXPECT_EQ(EndStepFailures()[0].Message, "Cannot write EXITINFO.BBS: file too large");
    EXPECT_TRUE(ScreenHas("\xFE Cannot write EXITINFO.BBS")) << ScreenDump();
    EXPECT_EQ(Read("node/EXITINFO.BBS"), exitinfo);
    EXPECT_EQ(Line12(), "80");
    EXPECT_EQ(Session.MinutesLeft, 70);
    EXPECT_EQ(Read("TLVN.TRN"), "OTHER:2\r\nTEST CALLER:9\r\n");
    EXPECT_EQ(Read("TLVN.HST"), "Test Caller won 10 minutes\r\n");
    // Nothing half-written is left beside the drop files.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(Path("node"))) ++entries;
    EXPECT_EQ(entries, 2);
}

// The write-back comes before every file of the game directory: a ledger
// that cannot be rewritten costs the caller nothing.
TEST_F(Settle, MinutesAreWrittenBackBeforeTheLedger) {
    Game.Coins = 40;
    std::filesystem::create_directory(Path("TLVNTURN.$$$"));  // the ledger's temporary
    SettleSession();
    ASSERT_EQ(EndStepFailures().size(), 1u);
    EXPECT_EQ(EndStepFailures()[0].Message, "Cannot write TLVNTURN.$$$: is a directory");
    EXPECT_EQ(RecordLimit(), 80);
    EXPECT_EQ(Line12(), "80");
    EXPECT_EQ(Read("TLVN.HST"), "Test Caller won 10 minutes\r\n");
}

}  // namespace
}  // namespace tv
