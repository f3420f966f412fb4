// The start-up from the seed to the selection menu, run on real files in a
// scratch directory: the coins made from the caller's minutes, the
// refusals, the ANSI question, the banner, and what the settlement finds
// when the session ends at the opening screens.
#include <string>
#include <vector>

#include "door/exitinfo.h"
#include "game/exit_handler.h"
#include "game/ledger.h"
#include "game/startup.h"
#include "game_test_support.h"
#include "platform/halt.h"
#include "session/text.h"
#include "support_print.h"
#include "term/supervision.h"

namespace {

using namespace gametest;
using tv::Game;

struct DoorFiles {
    int minutes = 45;
    int graphics = 1;
    int coinValue = 2;
    const char* port = "COM0";
};

class OpeningTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        UseScratchDir();
    }

    void WriteSetup(const DoorFiles& s) {
        WriteFile("TLVN.CFG",
                  dir_ + "\r\n" + dir_ + "\r\nunused\r\n" + std::to_string(s.coinValue) +
                      "\r\n100\r\n500\r\n5\r\n15\r\n20\r\n25\r\n30\r\n35\r\n50\r\n70\r\n"
                      "90\r\n");
        WriteFile("DORINFO1.DEF", std::string("TEST BBS\r\nSam\r\nSysop\r\n") + s.port +
                                      "\r\n38400 BPS\r\n0\r\nTest\r\nCaller\r\nTestville\r\n" +
                                      std::to_string(s.graphics) + "\r\n100\r\n" +
                                      std::to_string(s.minutes) + "\r\n");
        tv::ExitInfoRecord rec;
        rec.SetU16(tv::exitinfo::kTimeLimit, static_cast<uint16_t>(s.minutes));
        WriteFile("EXITINFO.BBS", std::string(rec.Raw()));
    }

    // Today's ledger with a count for the caller and one for somebody else.
    void WriteLedger() {
        const auto day = tv::EncodeReal48(tv::DayNumber(2026, 3, 14));
        WriteFile("TLVN.DTE", std::string(day.begin(), day.end()));
        WriteFile("TLVN.TRN", "OTHER CALLER:3\r\nTEST CALLER:7\r\n");
    }

    // The whole program after the kit's start-up: start-up, menu, and the
    // exit procedures with the game's exit handler.
    static int RunGame() {
        return tv::RunProgram([] {
            tv::InstallDoorExitProc();
            tv::GameMain();
        });
    }
};

struct CoinCase {
    int minutes, coinValue;
    int16_t minutesAtStart, coins;
};

void PrintTo(const CoinCase& c, std::ostream* os) {
    *os << c.minutes << " minutes at " << c.coinValue << " a coin";
}

class StartCoins : public OpeningTest, public ::testing::WithParamInterface<CoinCase> {};

TEST_P(StartCoins, MinutesBecomeCoinsAfterTheOddMinuteIsGiven) {
    const CoinCase& c = GetParam();
    DoorFiles s;
    s.minutes = c.minutes;
    s.coinValue = c.coinValue;
    WriteSetup(s);
    Keys("\rxxq");
    EXPECT_EQ(ExitCodeOf([] { tv::GameMain(); }), 0);
    EXPECT_EQ(tv::Session.MinutesLeft, c.minutesAtStart);
    EXPECT_EQ(Game.MinutesAtStart, c.minutesAtStart);
    EXPECT_EQ(Game.Coins, c.coins);
    EXPECT_EQ(Game.StartCoins, c.coins);
    EXPECT_FALSE(Game.SessionEnded);
    EXPECT_TRUE(Game.LedgerRead);
    EXPECT_TRUE(Game.CoinsSetUp);
    EXPECT_TRUE(tv::Status.StatusLineOn);
    EXPECT_EQ(tv::TrimLeft(tv::TrimRight(RowText(15, 10, 19))), std::to_string(c.coins));
    EXPECT_EQ(tv::TrimLeft(tv::TrimRight(RowText(6, 61, 74))),
              std::to_string(c.coins * c.coinValue) + " mins");
    EXPECT_EQ(tv::TrimLeft(RowText(17, 33, 38)), std::to_string(c.minutesAtStart));
    EXPECT_EQ(tv::TrimLeft(tv::TrimRight(RowText(9, 21, 57))), "Come back soon!");
}

INSTANTIATE_TEST_SUITE_P(Cases, StartCoins,
                         ::testing::Values(CoinCase{45, 2, 46, 23}, CoinCase{46, 3, 46, 15},
                                           CoinCase{5, 2, 6, 3}, CoinCase{60, 10, 60, 6},
                                           // The most minutes a drop file can give is odd,
                                           // but one more would not fit: it stays as given.
                                           CoinCase{32767, 2, 32767, 16383},
                                           CoinCase{32767, 1, 32767, 32767}));

TEST_F(OpeningTest, NamesAreUpperCasedAndTheProgramNamed) {
    WriteSetup({});
    Keys("\rxxq");
    EXPECT_EQ(ExitCodeOf([] { tv::GameMain(); }), 0);
    EXPECT_EQ(tv::Session.UserName, "TEST CALLER");
    EXPECT_EQ(tv::Session.SysopName, "SAM SYSOP");
    EXPECT_EQ(tv::Session.BBSName, "TEST BBS");
    EXPECT_EQ(tv::ProgramName, "Tollvane 1.03FW");
    EXPECT_EQ(tv::ExitHook, &tv::GameExitHandler);
}

TEST_F(OpeningTest, FiveMinutesGiveThreeCoinsAndNoHand) {
    DoorFiles s;
    s.minutes = 5;
    WriteSetup(s);
    Keys("\rxxt");
    EXPECT_EQ(ExitCodeOf([] { tv::GameMain(); }), kOutOfKeys);
    EXPECT_EQ(tv::TrimLeft(tv::TrimRight(RowText(9, 21, 57))),
              "You need at least 6 coins to gamble!");
    EXPECT_EQ(Game.TurnsToday, 0);
}

TEST_F(OpeningTest, BannerNamesTheVersionTheAuthorsAndTheNextEvent) {
    WriteSetup({});
    Keys("\rx");  // the banner then waits for its key
    EXPECT_EQ(ExitCodeOf([] { tv::GameMain(); }), kOutOfKeys);
    const auto centred = [](int row) { return tv::TrimRight(RowText(row, 1, 80)); };
    EXPECT_EQ(centred(2), tv::CenterText("Tollvane - Version 1.03FW", 79));
    EXPECT_NE(centred(3).find("2026 Tollvane authors"), std::string::npos);
    EXPECT_EQ(centred(7), tv::CenterText("Next System Event is in 1440 minutes.", 79));
    EXPECT_EQ(centred(9), tv::CenterText("Press [any key] to continue", 79));
    EXPECT_EQ(AttrAt(30, 9), 0x0D);
    EXPECT_FALSE(Game.SessionEnded);
    EXPECT_FALSE(Game.LedgerRead);
    EXPECT_FALSE(Game.CoinsSetUp);
}

TEST_F(OpeningTest, FourMinutesAreRefusedWithoutSettlement) {
    DoorFiles s;
    s.minutes = 4;
    WriteSetup(s);
    WriteLedger();
    const std::string dorinfo = ReadFile("DORINFO1.DEF");
    Keys("xxxxxxxx");
    EXPECT_EQ(RunGame(), 9);
    EXPECT_TRUE(ScreenHas("You do not have enough time left to play Tollvane!"));
    EXPECT_TRUE(Game.SessionEnded);
    EXPECT_EQ(ReadFile("TLVN.TRN"), "OTHER CALLER:3\r\nTEST CALLER:7\r\n");
    EXPECT_FALSE(FileThere("TLVN.HST"));
    EXPECT_EQ(ReadFile("DORINFO1.DEF"), dorinfo);
}

struct AnsiAnswer {
    const char* keys;
    int exitCode;
    char echoed;
};

void PrintTo(const AnsiAnswer& a, std::ostream* os) {
    *os << tv::testing::Quoted(a.keys);
}

class AnsiQuestion : public OpeningTest, public ::testing::WithParamInterface<AnsiAnswer> {};

TEST_P(AnsiQuestion, AskedOnlyOfPlainTerminals) {
    DoorFiles s;
    s.graphics = 0;
    WriteSetup(s);
    Keys(GetParam().keys);
    const int code = RunGame();
    EXPECT_EQ(code, GetParam().exitCode);
    if (code == 9) {
        // The answer stands at the start of the line after the question.
        EXPECT_EQ(tv::TrimRight(RowText(2, 1, 80)),
                  "This game requires ANSI emulation.  Continue? (Y,n):");
        EXPECT_EQ(tv::TrimRight(RowText(3, 1, 80)), std::string(1, GetParam().echoed));
        EXPECT_EQ(tv::Session.TermMode, 0);
        EXPECT_TRUE(Game.SessionEnded);
    } else {
        EXPECT_EQ(tv::Session.TermMode, 1);
        EXPECT_TRUE(Game.CoinsSetUp);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AnsiQuestion,
                         ::testing::Values(AnsiAnswer{"n", 9, 'N'}, AnsiAnswer{"xN", 9, 'N'},
                                           // Y or Enter: the session runs in ANSI mode.
                                           AnsiAnswer{"y\rxx", kOutOfKeys, 'Y'},
                                           AnsiAnswer{"\r\rxx", kOutOfKeys, 'Y'}));

TEST_F(OpeningTest, AnsiTerminalIsNotAsked) {
    WriteSetup({});
    Keys("n");  // taken as the answer to the club question
    EXPECT_EQ(RunGame(), kOutOfKeys);
    EXPECT_FALSE(ScreenHas("This game requires ANSI emulation."));
    EXPECT_EQ(tv::ClubGlyph, 'C');
}

TEST_F(OpeningTest, LocalSessionIgnoresTheRipFlagOfTheDropFile) {
    WriteSetup({});
    tv::ExitInfoRecord rec;
    rec.SetU16(tv::exitinfo::kTimeLimit, 45);
    rec.SetByte(tv::exitinfo::kRipGraphics, 1);
    WriteFile("EXITINFO.BBS", std::string(rec.Raw()));
    Keys("\rxxq");
    EXPECT_EQ(ExitCodeOf([] { tv::GameMain(); }), 0);
    EXPECT_FALSE(tv::Session.RipMode);
}

// A session that ends at the opening screens, at every point from the club
// question to the menu: the caller's count stays as read from the ledger,
// and no history line or time change is made from coins that never existed.
TEST_F(OpeningTest, SessionEndedAtTheOpeningScreensKeepsTheCallersCount) {
    DoorFiles s;
    s.port = "COM1";
    const auto prepare = [&](long dropAfter) -> FakeCaller& {
        ResetAll();
        ClockMovesWhileWaiting();
        WriteSetup(s);
        WriteLedger();
        std::filesystem::remove(dir_ + "/TLVN.HST");
        FakeCaller& caller = Remote();
        // The terminal answers the RIPscrip query with nine characters that
        // are not RIPSCRIP (so the query needs no wait); the caller answers
        // once the club question has come.
        caller.keys = "VT100-ANS";
        caller.laterKeys = "\rxx";
        caller.releaseOn = "between the arrows?";
        caller.dropAfterBlocks = dropAfter;
        return caller;
    };

    // Without a carrier loss: the blocks written up to the menu's key wait.
    long total = 0;
    {
        FakeCaller& caller = prepare(-1);
        EXPECT_EQ(RunGame(), kOutOfKeys);
        total = caller.blockCalls;
        ASSERT_TRUE(Game.CoinsSetUp);
    }
    ASSERT_GT(total, 20);

    const std::string dorinfo = [&] {
        WriteSetup(s);
        return ReadFile("DORINFO1.DEF");
    }();
    int beforeLedger = 0, beforeCoins = 0, afterCoins = 0;
    for (long n = 1; n <= total; ++n) {
        prepare(n);
        const int code = RunGame();
        ASSERT_EQ(code, 1) << "dropped after block " << n;
        const std::string ledger = ReadFile("TLVN.TRN");
        EXPECT_NE(ledger.find("OTHER CALLER:3\r\n"), std::string::npos) << n;
        EXPECT_NE(ledger.find("TEST CALLER:7\r\n"), std::string::npos) << n << ": " << ledger;
        EXPECT_EQ(ledger.find("TEST CALLER:0"), std::string::npos) << n;
        if (!Game.LedgerRead) {
            ++beforeLedger;
            EXPECT_FALSE(Game.CoinsSetUp);
        } else if (!Game.CoinsSetUp) {
            ++beforeCoins;
        } else {
            ++afterCoins;
        }
        if (Game.CoinsSetUp) {
            EXPECT_TRUE(FileThere("TLVN.HST")) << n;
        } else {
            EXPECT_FALSE(FileThere("TLVN.HST")) << n;
            EXPECT_EQ(ReadFile("DORINFO1.DEF"), dorinfo) << n;
        }
    }
    // Every phase of the opening was hit.
    EXPECT_GT(beforeLedger, 0);
    EXPECT_GT(beforeCoins, 0);
    EXPECT_GT(afterCoins, 0);
}

}  // namespace
