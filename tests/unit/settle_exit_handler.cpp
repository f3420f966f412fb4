// The game's exit handler on every way out: what goes into TLVN_ERR.LOG,
// what the sysop sees, and whether the caller's time is settled.
#include <gtest/gtest.h>

#include "game/exit_handler.h"
#include "platform/sysop_terminal.h"
#include "settle_fixture.h"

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

TEST_F(ExitHandler, LogThatCannotBeWrittenEndsAtOnceWithoutSettling) {
    std::filesystem::create_directory(Path("TLVN_ERR.LOG"));
    int code = Run([] { Halt(1); });
    EXPECT_NE(code, 1);
    EXPECT_TRUE(Termination.ErrorPending);  // the standard report follows
    EXPECT_TRUE(ScreenHas("\xFE Cannot write TLVN_ERR.LOG")) << ScreenDump();
    EXPECT_EQ(RecordLimit(), 60);
}

TEST_F(ExitHandler, FailureInsideTheSettlementEndsAtOnceWithoutALogRecord) {
    // The history cannot be written: the drop files are already settled.
    std::filesystem::create_directory(Path("TLVN.HST"));
    InjectLocalKey(' ');
    int code = Run([] { Halt(0); });
    EXPECT_NE(code, 0);
    EXPECT_TRUE(Termination.ErrorPending);
    EXPECT_FALSE(Exists("TLVN_ERR.LOG"));
    EXPECT_TRUE(ScreenHas("\xFE Cannot ")) << ScreenDump();
    EXPECT_EQ(RecordLimit(), 80);
}

}  // namespace
}  // namespace tv
