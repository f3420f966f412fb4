// The game's exit handler on every way out: what goes into TLVN_ERR.LOG,
// what the sysop sees, and whether the caller's time is settled.
#include <gtest/gtest.h>

#include "game/exit_handler.h"
#include "platform/sysop_terminal.h"
#include "settle_fixture.h"
#include "support_faults.h"

namespace tv {
namespace {

using testing::DosLines;
using testing::GameDirTest;
using testing::MakeExitInfo;

// "<label>" followed by exactly four upper-case hexadecimal digits.
bool HexField(const std::string& line, const std::string& label) {
    return line.size() == label.size() + 4 && line.compare(0, label.size(), label) == 0 &&
           line.find_first_not_of("0123456789ABCDEF", label.size()) == std::string::npos;
}

void RunHandler() {
    GameExitHandler();
}

class ExitHandler : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        SetUpCallerInPlay(40);
        Write("node/EXITINFO.BBS", std::string(MakeExitInfo(60, 0).Raw()));
    }
    // Runs the program body, then the exit chain with the game's handler in
    // it, as the door does; returns the program's exit code.
    int Run(const std::function<void()>& body) {
        ExitProc = RunHandler;
        return RunProgram(body);
    }
    bool Settled() { return RecordLimit() == 80 && Exists("TLVN.HST"); }
};

struct CodeCase {
    int code;
    const char* reason;  // nullptr: nothing logged
    bool settles;
};

TEST_F(ExitHandler, ExitRecordsAndSettlementByExitCode) {
    const CodeCase cases[] = {
        {0, nullptr, true},
        {1, "Carrier dropped", true},
        {2, "Time limit exceeded", true},
        {3, "User inactive", true},
        {4, "EXITINFO.BBS, DORINFOx.DEF or DOOR.SYS not found", false},
        {5, "EXITINFO.BBS, DORINFOx.DEF or DOOR.SYS not found", false},
        {6, "Directory change/read error", true},
        {7, "CTS Timeout error", true},
        {8, nullptr, true},
        {9, nullptr, false},
        {255, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        std::filesystem::remove(Path("TLVN_ERR.LOG"));
        std::filesystem::remove(Path("TLVN.HST"));
        Write("node/EXITINFO.BBS", std::string(MakeExitInfo(60, 0).Raw()));
        ResetTermination();
        Game.SessionEnded = false;
        Game.Coins = 40;
        Session.MinutesLeft = 50;
        Status.StatusLineOn = false;
        if (c.code == 0) InjectLocalKey(' ');  // the summary's key after a quit
        int code = c.code;
        EXPECT_EQ(Run([code] { Halt(code); }), c.code);
        if (c.reason) {
            EXPECT_EQ(Read("TLVN_ERR.LOG"), "03-14-26\r\nUser online: TEST CALLER\r\n" +
                                                std::string(c.reason) + "\r\n\r\n");
        } else {
            EXPECT_FALSE(Exists("TLVN_ERR.LOG"));
        }
        EXPECT_EQ(Settled(), c.settles);
    }
}

TEST_F(ExitHandler, RefusedOrNotAdmittedLogsButDoesNotSettle) {
    Game.SessionEnded = true;  // set-up phase
    EXPECT_EQ(Run([] { Halt(1); }), 1);
    EXPECT_TRUE(Exists("TLVN_ERR.LOG"));
    EXPECT_EQ(RecordLimit(), 60);
    EXPECT_FALSE(Exists("TLVN.HST"));
}

TEST_F(ExitHandler, MissingExitInfoAtStartUpLogsAnEmptyUserName) {
    Session.UserName.clear();
    Game.SessionEnded = true;
    EXPECT_EQ(Run([] { Halt(5); }), 5);
    EXPECT_EQ(
        Read("TLVN_ERR.LOG"),
        "03-14-26\r\nUser online: \r\nEXITINFO.BBS, DORINFOx.DEF or DOOR.SYS not found\r\n\r\n");
}

TEST_F(ExitHandler, MissingDropFilesAtStartUpStillShowTheirReasonLine) {
    struct {
        int code;
        const char* line;
    } cases[] = {{4, "\xFE DORINFO1.DEF file not found!"},
                 {5, "\xFE EXITINFO.BBS file not found!"},
                 {1, ""},  // carrier lost before admission: logged only
                 {9, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ResetTermination();
        ResetLocalScreen();
        Game.SessionEnded = true;  // not admitted yet
        int code = c.code;
        EXPECT_EQ(Run([code] { Halt(code); }), c.code);
        EXPECT_EQ(ScreenRow(1), c.line) << ScreenDump();
        EXPECT_EQ(RecordLimit(), 60);
        EXPECT_FALSE(Exists("TLVN.HST"));
    }
}

TEST_F(ExitHandler, RecordTakesThePlaceOfAClosingCtrlZ) {
    Write("TLVN_ERR.LOG", "earlier\r\n\r\n\x1A");  // last written by a DOS program
    EXPECT_EQ(Run([] { Halt(3); }), 3);
    EXPECT_EQ(Read("TLVN_ERR.LOG"),
              "earlier\r\n\r\n03-14-26\r\nUser online: TEST CALLER\r\nUser inactive\r\n\r\n");
}

TEST_F(ExitHandler, RecordsAreAppended) {
    Write("TLVN_ERR.LOG", "earlier\r\n\r\n");
    EXPECT_EQ(Run([] { Halt(3); }), 3);
    EXPECT_EQ(DosLines(*Read("TLVN_ERR.LOG")),
              (std::vector<std::string>{"earlier", "", "03-14-26", "User online: TEST CALLER",
                                        "User inactive", ""}));
}

TEST_F(ExitHandler, RunTimeErrorDuringPlayIsShownLoggedAndStillSettles) {
    Game.LedgerDay = 14;  // the ledger's date was read
    int code = Run([] { RunError(106); });
    EXPECT_EQ(code, 106);
    EXPECT_FALSE(Termination.ErrorPending);  // no second report after the handler

    auto lines = DosLines(Read("TLVN_ERR.LOG").value_or(""));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "14");
    EXPECT_EQ(lines[1], "User online: TEST CALLER");
    EXPECT_EQ(lines[2], "Run-time error occurred");
    EXPECT_EQ(lines[3], "Exitcode = 106");
    EXPECT_EQ(lines[4], "Address of error:");
    EXPECT_TRUE(HexField(lines[5], "  Segment: ")) << lines[5];
    EXPECT_TRUE(HexField(lines[6], "  Offset:  ")) << lines[6];
    EXPECT_EQ(lines[7], "");

    // The same five lines on the sysop's screen, first thing.
    EXPECT_EQ(ScreenRow(1), "Run-time error occurred") << ScreenDump();
    EXPECT_EQ(ScreenRow(2), "Exitcode = 106");
    EXPECT_EQ(ScreenRow(3), "Address of error:");
    EXPECT_EQ(ScreenRow(4), lines[5]);
    EXPECT_EQ(ScreenRow(5), lines[6]);
    EXPECT_TRUE(Settled());
}

TEST_F(ExitHandler, RunTimeErrorBeforeTheLedgerDateLogsDayZeroAndDoesNotSettleWhenEnded) {
    Game.SessionEnded = true;
    Session.UserName.clear();
    EXPECT_EQ(Run([] { RunError(2); }), 2);
    auto lines = DosLines(Read("TLVN_ERR.LOG").value_or(""));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "0");
    EXPECT_EQ(lines[1], "User online: ");
    EXPECT_EQ(RecordLimit(), 60);
}

// The faults of a game directory a sysop can hit, each after a session in
// which the caller lost 10 minutes (60 becomes 50) and hung up. Whatever
// fails, the caller's minutes reach the drop files first, every other step
// still runs, each failure names its file, and the program ends with the
// first failure's run-time error.
struct FaultCase {
    const char* what;
    int exitCode;
    std::vector<const char*> named;  // "■ Cannot ..." lines on the sysop's screen
    bool ledgerSaved, historyWritten, logged;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.what;
}

// A full disk in the game directory: every write there fails; the drop
// files are elsewhere.
int GameDiskFull(const char* op, const std::string& path) {
    return std::string(op) == "write" && path.rfind("node/", 0) != 0 ? ENOSPC : 0;
}

class ExitHandlerFaults : public ExitHandler, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ExitHandlerFaults, MinutesFirstEveryStepRunsFirstFailureEnds) {
    const FaultCase& c = GetParam();
    Game.Coins = 25;  // 50 minutes' worth: 10 lost
    Game.TurnsToday = 9;
    Write("TLVN.TRN", "OTHER:2\r\nTEST CALLER:8\r\n");
    std::optional<testing::Immutable> immutable;
    std::optional<testing::FaultHook> hook;
    const std::string what = c.what;
    if (what == "TLVN_ERR.LOG is a directory") {
        std::filesystem::create_directory(Path("TLVN_ERR.LOG"));
    } else if (what == "the game directory's disk is full") {
        hook.emplace(GameDiskFull);
    } else if (what == "the game directory is read-only") {
        immutable.emplace(dir_);
    } else if (what == "TLVN.TRN is read-only") {
        immutable.emplace(Path("TLVN.TRN"));
    }
    if (immutable && !immutable->Active()) GTEST_SKIP() << "no immutable files here";

    const int code = Run([] { Halt(1); });  // the caller hung up
    immutable.reset();
    hook.reset();

    EXPECT_EQ(code, c.exitCode) << ScreenDump();
    EXPECT_EQ(RecordLimit(), 50);
    EXPECT_EQ(Line12(), "50");
    EXPECT_EQ(Session.MinutesLeft, 40);
    for (const char* line : c.named) EXPECT_TRUE(ScreenHas(line)) << line << "\n" << ScreenDump();
    // A saved ledger holds the hands played, so the caller cannot come back
    // for more than the day allows.
    EXPECT_EQ(Read("TLVN.TRN"),
              c.ledgerSaved ? "OTHER:2\r\nTEST CALLER:9\r\n" : "OTHER:2\r\nTEST CALLER:8\r\n");
    EXPECT_EQ(Read("TLVN.HST").value_or(""),
              c.historyWritten ? "Test Caller lost 20 minutes\r\n" : "");
    if (c.logged) {
        auto lines = DosLines(Read("TLVN_ERR.LOG").value_or(""));
        ASSERT_GE(lines.size(), 8u);
        EXPECT_EQ(lines[2], "Carrier dropped");
        EXPECT_EQ(lines[4], "03-14-26");
        // The failure as the sysop was told it, with its reason, and its number.
        EXPECT_EQ(lines[6].rfind(std::string(c.named.front() + 2), 0), 0u) << lines[6];
        const std::string number = " (run-time error " + std::to_string(c.exitCode) + ")";
        EXPECT_TRUE(lines[6].ends_with(number)) << lines[6];
    }
    EXPECT_FALSE(Exists("TLVNTURN.$$$"));
}

const FaultCase kFaultCases[] = {
    {"TLVN_ERR.LOG is a directory", 101, {"\xFE Cannot write TLVN_ERR.LOG"}, true, true, false},
    {"the game directory's disk is full",
     101,
     {"\xFE Cannot write TLVN.HST", "\xFE Cannot write TLVN_ERR.LOG"},
     true,
     false,
     false},
    {"the game directory is read-only",
     5,
     {"\xFE Cannot lock TLVN.LCK", "\xFE Cannot lock TLVNHST.LCK",
      "\xFE Cannot write TLVN_ERR.LOG"},
     false,
     false,
     false},
    {"TLVN.TRN is read-only", 5, {"\xFE Cannot write TLVN.TRN"}, false, true, true},
};

INSTANTIATE_TEST_SUITE_P(Faults, ExitHandlerFaults, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(ExitHandler, RunTimeErrorWithAnUnwritableLogStillSettlesAndKeepsItsNumber) {
    std::filesystem::create_directory(Path("TLVN_ERR.LOG"));
    Game.TurnsToday = 4;
    int code = Run([] { RunError(106); });
    EXPECT_EQ(code, 106);
    EXPECT_FALSE(Termination.ErrorPending);
    EXPECT_TRUE(ScreenHas("\xFE Cannot write TLVN_ERR.LOG")) << ScreenDump();
    EXPECT_EQ(RecordLimit(), 80);
    EXPECT_EQ(Read("TLVN.TRN"), "TEST CALLER:4\r\n");
    EXPECT_TRUE(Exists("TLVN.HST"));
}

TEST_F(ExitHandler, FailureInsideTheSettlementIsLoggedAndEndsWithItsNumber) {
    // The history cannot be read or written: the drop files are settled,
    // the summary is shown, and the failure is in the log.
    std::filesystem::create_directory(Path("TLVN.HST"));
    InjectLocalKey(' ');
    int code = Run([] { Halt(0); });
    EXPECT_EQ(code, rterr::kFileNotFound);
    EXPECT_TRUE(Termination.ErrorPending);  // the standard report follows
    ASSERT_EQ(EndStepFailures().size(), 1u);
    EXPECT_EQ(EndStepFailures()[0].Message, "Cannot read TLVN.HST: is a directory");
    EXPECT_EQ(RecordLimit(), 80);
    EXPECT_TRUE(ScreenHas("Closing Tollvane")) << ScreenDump();
    auto lines = DosLines(Read("TLVN_ERR.LOG").value_or(""));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "User online: TEST CALLER");
    EXPECT_EQ(lines[2].rfind("Cannot ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find("TLVN"), std::string::npos) << lines[2];
}

}  // namespace
}  // namespace tv
