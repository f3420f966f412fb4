// The end-of-session screens after a normal quit: the summary, the system
// event and maximum-winnings deposits, and the closing lines.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "game/session_end.h"
#include "platform/sysop_terminal.h"
#include "settle_fixture.h"
#include "support_faults.h"

namespace tv {
namespace {

using testing::DosLines;
using testing::GameDirTest;
using testing::MakeExitInfo;

// The local screen at every key wait, and its cells with their colours.
std::vector<std::vector<std::string>> gScreens;
std::vector<LocalScreen> gCells;

// Installed as IdleHook, so it runs while the session waits for a key. It records the screen first
// and then supplies the key, so each prompt leaves one entry at the same index in gCells and
// gScreens, and gScreens.size() tells a test how many prompts were shown.
void SnapshotAndPressKey() {
    gCells.push_back(Screen);
    // One entry more than the 25 rows, so that rows[r] takes the screen's own 1-based row number;
    // entry 0 stays empty.
    std::vector<std::string> rows(26);
    for (int r = 1; r <= kScreenRows; ++r) rows[r] = GameDirTest::ScreenRow(r);
    gScreens.push_back(rows);
    InjectLocalKey(' ');
}

// Looks within single rows, so text broken over two rows is not found. Leading spaces in the text
// demand at least that much indentation, and since the rows were stored without trailing spaces, a
// text ending in a space matches only when something follows it.
bool Has(const std::vector<std::string>& screen, const std::string& text) {
    for (const auto& row : screen)
        if (row.find(text) != std::string::npos) return true;
    return false;
}

std::string Dump(const std::vector<std::string>& screen) {
    std::string s;
    // Begins at 1 to pass over the unused entry 0.
    for (std::size_t r = 1; r < screen.size(); ++r)
        s += std::to_string(r) + ": " + screen[r] + "\n";
    return s;
}

// The colour attribute of each character of the first place where `text`
// stands on the screen (a row of the screen in 80 columns), or empty.
std::vector<uint8_t> ColoursOf(const LocalScreen& screen, const std::string& text) {
    // Rows and columns count from 0 here. A row takes 160 bytes, 80 cells of a character byte
    // followed by its attribute byte: the cell in row 2, column 3 has its character at 2 * 160 + 3
    // * 2 = 326 and its attribute at 327.
    for (int r = 0; r < kScreenRows; ++r) {
        std::string row;
        for (int c = 0; c < kScreenCols; ++c)
            row += static_cast<char>(screen.Cells[r * 160 + c * 2]);
        const std::size_t at = row.find(text);
        if (at == std::string::npos) continue;
        std::vector<uint8_t> attrs;
        for (std::size_t k = 0; k < text.size(); ++k)
            attrs.push_back(screen.Cells[r * 160 + (at + k) * 2 + 1]);
        return attrs;
    }
    // An empty result cannot equal In() of a non-empty text, so a missing text fails the
    // comparison just as a wrong colour does.
    return {};
}

// One attribute (background * 16 + foreground, + 128 for blink) for the whole text.
std::vector<uint8_t> In(uint8_t attr, const std::string& text) {
    // For example 0x8F is 128 + 0 * 16 + 15, blinking white on black, and 0x1F is 1 * 16 + 15,
    // white on blue.
    return std::vector<uint8_t>(text.size(), attr);
}

// Joins the colours of neighbouring pieces of one line, in the order they stand on the screen. The
// left side is taken by value, so a chain of + never changes its operands.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The labels of the two deposit screens. The tests append the figure directly, right-aligned in
// four columns, as in "  25" or " 690", so the column width is checked along with the value.
const std::string kRemaining = "Your time remaining.................................. ";
const std::string kToEvent = "Time to system event................................. ";
const std::string kMaxAllowed = "Maximum winnings allowed............................. ";
const std::string kDeposited = "Time automatically deposited into your bank account.. ";
const std::string kAdjusted = "Your adjusted time limit............................. ";

// A caller who came in with 60 minutes (30 coins at 2), played 10, and quit.
class Summary : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        // Both vectors are globals and outlive a fixture, so the screens of an earlier test in the
        // same process have to be dropped.
        gScreens.clear();
        gCells.clear();
        IdleHook = SnapshotAndPressKey;
        // Event times in the tests are measured from this noon: an event at 12:30 is 30 minutes
        // away.
        SetNow(2026, 3, 14, 6, 12, 0, 0);
        // 40 coins at 2 minutes are 80, so 20 more than the caller's 60 were won. The 50 minutes
        // left become 70, the figure that the event and the maximum are compared with.
        SetUpCallerInPlay(40);
        std::filesystem::create_directory(Path("bank"));
        Game.BankDirectory = "bank\\";
        PutExitInfo(false, "");
        Session.SysopName = "SAM SYSOP";
        Session.BBSName = "TEST BBS";
        // Far above the 70 minutes left, so the maximum plays no part unless a test lowers it or
        // raises the coins.
        Game.MaxWinnings = 500;
    }
    void TearDown() override {
        // GameDirTest does not reset IdleHook, so it has to be cleared here or later tests would
        // go on pressing keys.
        IdleHook = EmptyHook;
        GameDirTest::TearDown();
    }
    // Replaces the whole record, which also puts the time limit back to 60. It has to come before
    // the session ends, because the settlement adjusts the limit found in this file.
    void PutExitInfo(bool event, const std::string& at) {
        ExitInfoRecord rec = MakeExitInfo(60, 0);
        if (event) testing::SetEvent(rec, at);
        Write("node/EXITINFO.BBS", std::string(rec.Raw()));
    }
};

TEST_F(Summary, FiguresOfTheExample) {
    EndSession(0);
    ASSERT_EQ(gScreens.size(), 1u);  // no event, below the maximum
    const auto& s = gScreens[0];
    EXPECT_TRUE(Has(s, "               Here's what you looked like on the house monitors:"))
        << Dump(s);
    EXPECT_TRUE(Has(s, "               " + std::string(51, '\xC4')));
    EXPECT_TRUE(Has(s, "               Time you came in with: 60"));
    EXPECT_TRUE(Has(s, "               Time you ended with:   80"));
    EXPECT_TRUE(Has(s, "               Time you won:          20"));
    // The minus sign belongs to the label and the 10 is printed after it, as the separate colours
    // in the next test show.
    EXPECT_TRUE(Has(s, "               Time spent playing:   -10"));
    EXPECT_TRUE(Has(s, "               Total winnings:        10"));
    EXPECT_TRUE(Has(s, "               Adjusted time limit:   70"));
    EXPECT_TRUE(Has(s, "Press [any key] to continue"));
    EXPECT_TRUE(Game.SessionEnded);
    EXPECT_FALSE(Status.StatusLineOn);
    // The closing lines are what is left on the screen.
    EXPECT_TRUE(
        ScreenHas("This software was made in a small computer room in the USA **\xDC\xDC\xDC"))
        << ScreenDump();
    EXPECT_TRUE(ScreenHas("Closing Tollvane and returning to TEST BBS"));
    EXPECT_FALSE(Exists("bank/THEBANK.EXT"));
    // 60 + 20 won. The limit leaves out the 10 minutes already played, so it stays 10 above the
    // adjusted limit of 70 shown to the caller.
    EXPECT_EQ(RecordLimit(), 80);
}

TEST_F(Summary, ColoursOfTheScreens) {
    PutExitInfo(true, "12:30");  // an event 25 minutes away
    Game.MaxWinnings = 20;       // and the maximum below it
    EndSession(0);
    // The summary, the event and the maximum each wait for a key once. The event takes the 70
    // minutes down to 25, which is still above the maximum of 20.
    ASSERT_EQ(gCells.size(), 3u);
    const std::string header = "Here's what you looked like on the house monitors:";
    const std::string rule = std::string(51, '\xC4');
    const std::string label = "Time you came in with: ";
    const std::string prompt = "Press [any key] to continue";
    EXPECT_EQ(ColoursOf(gCells[0], header), In(0x0F, header));
    EXPECT_EQ(ColoursOf(gCells[0], rule), In(0x0D, rule));
    EXPECT_EQ(ColoursOf(gCells[0], label + "60"), In(0x0B, label) + In(0x0F, "60"));
    EXPECT_EQ(ColoursOf(gCells[0], "-10"), In(0x0B, "-") + In(0x0F, "10"));
    EXPECT_EQ(ColoursOf(gCells[0], prompt), In(0x0E, prompt));

    const std::string event = "There is a SYSTEM EVENT in 25 minutes:";
    // Blinking adds 0x80 to the white 0x0F, which makes 0x8F for the words and the figure that
    // stand out.
    EXPECT_EQ(ColoursOf(gCells[1], event), In(0x0F, "There is a ") + In(0x8F, "SYSTEM EVENT") +
                                               In(0x0F, " in ") + In(0x8F, "25") +
                                               In(0x0F, " minutes:"));
    EXPECT_EQ(ColoursOf(gCells[1], std::string(63, '\xC4')), In(0x0D, std::string(63, '\xC4')));
    EXPECT_EQ(ColoursOf(gCells[1], kToEvent + "  25"), In(0x0E, kToEvent) + In(0x0F, "  25"));
    EXPECT_EQ(ColoursOf(gCells[1], prompt), In(0x0C, prompt));

    const std::string maximum = "You have exceeded the maximum allowed winnings of 20 minutes:";
    EXPECT_EQ(ColoursOf(gCells[2], maximum),
              In(0x0F, "You have exceeded the maximum allowed winnings of ") + In(0x8F, "20") +
                  In(0x0F, " minutes:"));
    EXPECT_EQ(ColoursOf(gCells[2], kMaxAllowed + "  20"), In(0x0E, kMaxAllowed) + In(0x0F, "  20"));
    EXPECT_EQ(ColoursOf(gCells[2], prompt), In(0x0C, prompt));

    // The closing lines, left on the screen.
    const std::string made = "in the USA **\xDC\xDC\xDC";
    EXPECT_EQ(ColoursOf(Screen, made),
              In(0x0F, "in the USA ") + In(0x1F, "**") + In(0x4F, "\xDC\xDC\xDC"));
    const std::string closing = "Closing Tollvane and returning to TEST BBS";
    EXPECT_EQ(ColoursOf(Screen, closing), In(0x0B, "Closing ") + In(0x0C, "Tollvane ") +
                                              In(0x0B, "and returning to ") + In(0x09, "TEST BBS"));
}

TEST_F(Summary, LossIsWordedAsLoss) {
    // 30 coins are worth the 60 minutes the caller brought. Winning nothing is worded as a loss of
    // 0, and the 10 minutes played make the total loss 10, leaving 50.
    Game.Coins = 30;
    EndSession(0);
    ASSERT_EQ(gScreens.size(), 1u);
    EXPECT_TRUE(Has(gScreens[0], "               Time you lost:         0")) << Dump(gScreens[0]);
    EXPECT_TRUE(Has(gScreens[0], "               Total losses:          10"));
    EXPECT_TRUE(Has(gScreens[0], "               Adjusted time limit:   50"));
}

TEST_F(Summary, EventCloserThanTheTimeLeftDepositsTheRest) {
    PutExitInfo(true, "12:30");  // 30 minutes away, 25 with the margin
    EndSession(0);
    ASSERT_EQ(gScreens.size(), 2u);
    const auto& e = gScreens[1];
    EXPECT_TRUE(Has(e, "There is a SYSTEM EVENT in 25 minutes:")) << Dump(e);
    EXPECT_TRUE(Has(e, std::string(63, '\xC4')));
    EXPECT_TRUE(Has(e, kRemaining + "  70"));
    EXPECT_TRUE(Has(e, kToEvent + "  25"));
    EXPECT_TRUE(Has(e, kDeposited + "  45"));
    EXPECT_TRUE(Has(e, kAdjusted + "  25"));
    EXPECT_EQ(Read("bank/THEBANK.EXT"), "TEST CALLER:   45\r\n");
    EXPECT_EQ(Session.MinutesLeft, 25);
    // The deposit is subtracted from the limit rather than the limit being set to the 25 minutes
    // left, so the 10 minutes played remain in it: 35 = 25 + 10.
    EXPECT_EQ(RecordLimit(), 80 - 45);
    EXPECT_EQ(Line12(), "35");
}

TEST_F(Summary, EventEqualToTheTimeLeftIsNoEvent) {
    PutExitInfo(true, "13:15");  // 75 - 5 = 70 = the minutes left
    EndSession(0);
    EXPECT_EQ(gScreens.size(), 1u);
    EXPECT_FALSE(Exists("bank/THEBANK.EXT"));

    // Puts back what the first ending changed, so that the session can end a second time: without
    // SessionEnded cleared nothing would be settled, and MinutesLeft would start from 70 instead
    // of 50.
    gScreens.clear();
    Game.SessionEnded = false;
    Game.Coins = 40;
    Session.MinutesLeft = 50;
    PutExitInfo(true, "13:14");  // 69: one minute goes to the bank
    EndSession(0);
    EXPECT_EQ(gScreens.size(), 2u);
    EXPECT_EQ(Read("bank/THEBANK.EXT"), "TEST CALLER:    1\r\n");
}

TEST_F(Summary, FiguresOfFiveDigitsShowAsErro) {
    // 11940 minutes won on top of the 50 left make 11990, and 11990 - 25 = 11965 go to the bank.
    // Both are too wide for the four columns on the screen, while the bank file has room for five
    // digits. The 25 that remain are under the maximum of 500, so no third screen follows.
    Game.Coins = 6000;  // ends with 12000 minutes
    PutExitInfo(true, "12:30");
    EndSession(0);
    ASSERT_EQ(gScreens.size(), 2u);
    const auto& e = gScreens[1];
    EXPECT_TRUE(Has(e, kRemaining + "ERRO")) << Dump(e);
    EXPECT_TRUE(Has(e, kToEvent + "  25"));
    EXPECT_TRUE(Has(e, kDeposited + "ERRO"));
    EXPECT_TRUE(Has(e, kAdjusted + "  25"));
    EXPECT_EQ(Read("bank/THEBANK.EXT"), "TEST CALLER:11965\r\n");
}

TEST_F(Summary, MaximumWinningsAreDeposited) {
    // The maximum is held against the minutes left, not the 640 won: 690 - 500 = 190 are
    // deposited.
    Game.Coins = 350;  // ends with 700: 640 won, 50 + 640 = 690 left
    Game.MaxWinnings = 500;
    EndSession(0);
    ASSERT_EQ(gScreens.size(), 2u);
    const auto& m = gScreens[1];
    EXPECT_TRUE(Has(m, "You have exceeded the maximum allowed winnings of 500 minutes:"))
        << Dump(m);
    EXPECT_TRUE(Has(m, kRemaining + " 690"));
    EXPECT_TRUE(Has(m, kMaxAllowed + " 500"));
    EXPECT_TRUE(Has(m, kDeposited + " 190"));
    EXPECT_TRUE(Has(m, kAdjusted + " 500"));
    EXPECT_EQ(Read("bank/THEBANK.EXT"), "TEST CALLER:  190\r\n");
    EXPECT_EQ(Session.MinutesLeft, 500);
}

TEST_F(Summary, EventComesBeforeTheMaximum) {
    PutExitInfo(true, "12:30");  // 25
    Game.MaxWinnings = 20;
    EndSession(0);
    ASSERT_EQ(gScreens.size(), 3u);
    EXPECT_TRUE(Has(gScreens[1], "SYSTEM EVENT")) << Dump(gScreens[1]);
    EXPECT_TRUE(Has(gScreens[2], "maximum allowed winnings of 20 minutes")) << Dump(gScreens[2]);
    // 70 - 25 = 45, then 25 - 20 = 5, each on a line of its own. In the other order the maximum
    // would take 50 at once and leave 20, closer than the event, so the event screen would not
    // appear.
    EXPECT_EQ(Read("bank/THEBANK.EXT"), "TEST CALLER:   45\r\nTEST CALLER:    5\r\n");
    EXPECT_EQ(Session.MinutesLeft, 20);
    EXPECT_EQ(Line12(), std::to_string(80 - 45 - 5));
}

TEST_F(Summary, TheSysopKeepsAnyWinnings) {
    // The same name as Session.SysopName, which lifts the maximum: 70 minutes stay although only
    // 20 are allowed.
    Session.UserName = "SAM SYSOP";
    Game.MaxWinnings = 20;
    EndSession(0);
    EXPECT_EQ(gScreens.size(), 1u);
    EXPECT_EQ(Session.MinutesLeft, 70);
    EXPECT_FALSE(Exists("bank/THEBANK.EXT"));
}

TEST_F(Summary, MissingBankDirectoryKeepsTheDepositWithTheCaller) {
    std::filesystem::remove_all(Path("bank"));
    PutExitInfo(true, "12:30");
    // An error escaping EndSession would be caught here and fail the next check; the failure is
    // expected in EndStepFailures instead.
    auto err = testing::RunErrorOf([] { EndSession(0); });
    EXPECT_FALSE(err.has_value());  // the exit handler ends the program with it
    ASSERT_EQ(EndStepFailures().size(), 1u);
    EXPECT_EQ(EndStepFailures()[0].Code, rterr::kFileNotFound);
    EXPECT_EQ(EndStepFailures()[0].Message, "Cannot write THEBANK.EXT: no such file or directory");
    ASSERT_GE(gScreens.size(), 2u);
    EXPECT_TRUE(Has(gScreens[1], "\xFE Cannot write THEBANK.EXT")) << Dump(gScreens[1]);
    // The settlement is written; the deposit's minutes are the caller's again.
    EXPECT_EQ(RecordLimit(), 80);
    EXPECT_EQ(Line12(), "80");
    EXPECT_EQ(Session.MinutesLeft, 70);
}

// A door killed at any point of a forced deposit may lose the deposit's
// minutes, but never leaves them both in the bank and with the caller:
// the minutes in the bank plus the time limit in either drop file never
// exceed what the settlement gave the caller.
TEST_F(Summary, KillDuringTheDepositNeverCreatesMinutes) {
    bool completed = false;
    // Each round kills the child one file operation later, until k lies beyond the last one and
    // the child exits by itself. The bound of 40 keeps the loop finite.
    for (int k = 1; !completed && k < 40; ++k) {
        SCOPED_TRACE("killed at file operation " + std::to_string(k));
        // The files outlive each child, so the record, DORINFO1.DEF and the bank file are all set
        // back before the next round.
        PutExitInfo(true, "12:30");  // 45 of the 70 minutes go to the bank
        Write("node/DORINFO1.DEF", testing::JoinLines(testing::kCallerDorinfo));
        std::filesystem::remove(Path("bank/THEBANK.EXT"));
        Game.SessionEnded = false;
        Session.MinutesLeft = 50;
        // Settled in the parent, so the operations counted in the child are those of the summary
        // and its deposit alone.
        SettleSession();  // 80 in both drop files
        ASSERT_EQ(RecordLimit(), 80);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // Only the child is armed to die. It leaves through _exit, so it never returns into the
        // test framework or runs the fixture's TearDown, which would remove the directory the
        // parent still reads.
        if (pid == 0) {
            testing::KillAtFileOperation(k);
            ShowSessionSummary();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // False when a signal ended the child, which means the kill still fell within the deposit.
        completed = WIFEXITED(status);
        // A missing bank file counts as 0 minutes. The amount follows the colon, and stoi skips
        // the padding: "TEST CALLER:   45" gives 45.
        int banked = 0;
        for (const auto& line : DosLines(Read("bank/THEBANK.EXT").value_or("")))
            banked += std::stoi(line.substr(line.find(':') + 1));
        // A finished deposit gives 35 + 45 = 80. A kill that loses the minutes gives less, which
        // is allowed; 80 + 45 = 125 would mean they exist twice.
        EXPECT_LE(RecordLimit() + banked, 80);
        EXPECT_LE(std::stoi(Line12()) + banked, 80);
        if (completed) {
            EXPECT_EQ(banked, 45);
            EXPECT_EQ(RecordLimit(), 35);
        }
    }
    // Fails when 39 operations were not enough to reach the end, since the last steps would then
    // have gone untested.
    EXPECT_TRUE(completed);
}

}  // namespace
}  // namespace tv
