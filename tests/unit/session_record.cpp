// The session record TLVNSESS.TSV: one whole line per settled session,
// whatever way the session ends, whichever node writes it, wherever the
// door is killed; and a record that cannot be written costs the caller
// nothing.
#include "game/session_record.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <set>

#include "game/exit_handler.h"
#include "platform/sysop_terminal.h"
#include "session/kit_state.h"
#include "settle_fixture.h"
#include "support_faults.h"

namespace tv {
namespace {

using testing::GameDirTest;
using testing::MakeExitInfo;

// The tests find fields by position, so a column added or moved here changes their indexes and the
// count of 27. Counting from 0, the caller is field 3, the hands 10, the exit code 25 and the
// reason 26.
const std::string kHeader =
    "start\tend\tnode\tcaller\tminutes_in\tminutes_out\tminutes_played\tnet_minutes\t"
    "deposit_event\tdeposit_max\thands\tcoins_bet\tcoins_paid\tcoin_value\tpays\tnothing\t"
    "jacks_or_better\ttwo_pairs\tthree_of_a_kind\tstraight\tflush\tfull_house\tfour_of_a_kind\t"
    "straight_flush\troyal_flush\texit_code\treason\r\n";

// Empty fields are kept: the result starts with one empty string and each separator opens another,
// so n separators give n + 1 fields.
std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

void RunHandler() {
    GameExitHandler();
}

// Puts a won but unsettled session in place; a test ends it through Run and reads back what was
// recorded through Lines.
class Record : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        // 60 minutes at admission, 30 coins, 10 minutes played, now 40
        // coins: the caller has won 20 minutes.
        SetUpCallerInPlay(40);
        Write("node/EXITINFO.BBS", std::string(MakeExitInfo(60, 0).Raw()));
        Game.Tally.Started = testing::ClockTime(2026, 3, 14, 11, 50, 0);
        Game.Tally.Admitted = true;
        Game.Tally.MinutesIn = 60;
        Game.Tally.Hands = 4;
        Game.Tally.CoinsPaid = 30;
        // The classes add up to 3 against 4 hands. They come out in this order as fields 15 to 24,
        // "nothing" to "royal_flush".
        Game.Tally.Classes = {1, 1, 0, 1, 0, 0, 0, 0, 0, 0};  // one hand unfinished
        Kit.ThisNode = "003";
        Status.StatusLineOn = false;
    }
    int Run(const std::function<void()>& body) {
        // Installed on each run, so a test that ends several sessions has the handler in place
        // every time.
        ExitProc = RunHandler;
        return RunProgram(body);
    }
    // The record's lines after the header, split into fields.
    std::vector<std::vector<std::string>> Lines() const {
        std::vector<std::vector<std::string>> out;
        const std::string all = Read(kSessionRecord).value_or("");
        // A missing file reads as empty text and fails here; the loop is then skipped because the
        // position is already past the end.
        EXPECT_EQ(all.compare(0, kHeader.size(), kHeader), 0) << all;
        std::size_t at = kHeader.size();
        while (at < all.size()) {
            const std::size_t end = all.find("\r\n", at);
            EXPECT_NE(end, std::string::npos) << "a line without its end: " << all.substr(at);
            // EXPECT does not stop the function, and going on would set the position to npos + 2,
            // which wraps to 1: the loop would start over without end.
            if (end == std::string::npos) break;
            out.push_back(Split(all.substr(at, end - at), '\t'));
            at = end + 2;
        }
        return out;
    }
};

// Every way out of a session that reached the settlement: one line, with
// the exit code the BBS gets and its reason.
TEST_F(Record, OneLinePerWayOut) {
    struct Case {
        const char* what;
        std::function<void()> body;
        int exitCode;
        const char* reason;
    };
    const Case cases[] = {
        {"quit", [] { Halt(0); }, 0, "Quit"},
        {"hang-up", [] { Halt(1); }, 1, "Carrier dropped"},
        {"time limit", [] { Halt(2); }, 2, "Time limit exceeded"},
        {"inactive", [] { Halt(3); }, 3, "User inactive"},
        {"transmit time-out", [] { Halt(7); }, 7, "CTS Timeout error"},
        {"run-time error", [] { RunError(106); }, 106, "Run-time error 106"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(Path(kSessionRecord));
        Write("node/EXITINFO.BBS", std::string(MakeExitInfo(60, 0).Raw()));
        ResetTermination();
        Game.SessionEnded = false;
        // The cases share Game and Session, so the flags, coins and minutes are put back to an
        // unsettled session before each ending.
        Game.Tally.Settled = Game.Tally.Written = false;
        Game.Coins = 40;
        Session.MinutesLeft = 50;
        // Queued before the run, as nobody can press the key while the handler waits for it.
        if (c.exitCode == 0) InjectLocalKey(' ');  // the summary's key
        EXPECT_EQ(Run(c.body), c.exitCode);
        const auto lines = Lines();
        ASSERT_EQ(lines.size(), 1u);
        const auto& f = lines[0];
        ASSERT_EQ(f.size(), 27u);
        // With 30 coins at the start, 30 paid and 40 left, 20 were bet. The 10 coins won are worth
        // 2 minutes each, so the net is 20, and 60 - 10 played + 20 gives 70 minutes out.
        const std::vector<std::string> expected = {"2026-03-14 11:50:00",
                                                   "2026-03-14 12:00:00",
                                                   "3",
                                                   "TEST CALLER",
                                                   "60",
                                                   "70",
                                                   "10",
                                                   "20",
                                                   "0",
                                                   "0",
                                                   "4",
                                                   "20",
                                                   "30",
                                                   "2",
                                                   "5 15 20 25 30 35 50 70 90",
                                                   "1",
                                                   "1",
                                                   "0",
                                                   "1",
                                                   "0",
                                                   "0",
                                                   "0",
                                                   "0",
                                                   "0",
                                                   "0",
                                                   std::to_string(c.exitCode),
                                                   c.reason};
        EXPECT_EQ(f, expected);
        EXPECT_EQ(RecordLimit(), 80);  // the settlement is unchanged
    }
}

TEST_F(Record, DepositsAndTheFailedStepsAreInTheLine) {
    Game.MaxWinnings = 20;  // 70 minutes after the settlement: 50 go to the bank
    std::filesystem::create_directory(Path("bank"));
    Game.BankDirectory = "bank\\";
    std::filesystem::create_directory(Path("TLVN.HST"));  // the history fails
    InjectLocalKey(' ');
    InjectLocalKey(' ');
    EXPECT_EQ(Run([] { Halt(0); }), rterr::kFileNotFound);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    const auto& f = lines[0];
    ASSERT_EQ(f.size(), 27u);
    // The deposit comes off the minutes out, 60 - 10 + 20 - 50 = 20, but not off the net, which
    // stays at the 20 won.
    EXPECT_EQ(f[5], "20");  // minutes out
    EXPECT_EQ(f[7], "20");  // net
    EXPECT_EQ(f[8], "0");   // before an event
    EXPECT_EQ(f[9], "50");  // above the maximum winnings
    // The history's failure replaces the 0 of the quit as exit code, and its message is joined to
    // the reason after a semicolon.
    EXPECT_EQ(f[25], "2");
    EXPECT_EQ(f[26], "Quit; Cannot read TLVN.HST: is a directory");
    EXPECT_EQ(Read("bank/THEBANK.EXT"), "TEST CALLER:   50\r\n");
}

TEST_F(Record, SessionEndedAtTheOpeningScreensHasANoughtLine) {
    Game.CoinsSetUp = false;
    Game.LedgerRead = false;
    // Clears the hands, coins and classes that SetUp put in.
    Game.Tally = SessionTally{};
    Game.Tally.Started = testing::ClockTime(2026, 3, 14, 11, 58, 0);
    Game.Tally.Admitted = true;
    Game.Tally.MinutesIn = 52;
    EXPECT_EQ(Run([] { Halt(1); }), 1);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    const auto& f = lines[0];
    // Two minutes gone at the opening screens, nothing won or lost.
    EXPECT_EQ(std::vector<std::string>(f.begin() + 4, f.begin() + 14),
              (std::vector<std::string>{"52", "50", "2", "0", "0", "0", "0", "0", "0", "2"}));
}

TEST_F(Record, NoLineForARefusedCaller) {
    Game.SessionEnded = true;
    Game.Tally = SessionTally{};
    EXPECT_EQ(Run([] { Halt(9); }), 9);
    // Not even a file with just the header is made.
    EXPECT_FALSE(Exists(kSessionRecord));
}

TEST_F(Record, FieldsCannotBreakTheLineOrRunAsFormulas) {
    Game.Tally.Settled = true;
    // A tab turns into ○, CR into ♪ and LF into ◙, so none can end a field or a line. A name
    // starting with =, +, -, @ or ' gets a ' in front. The DOS byte 0x8E becomes Ä in UTF-8. The
    // first expected text is split after \x8B because the A of AND would be read as another hex
    // digit.
    const struct {
        const char* name;
        const char* field;
    } cases[] = {
        {"TAB\tAND\r\nLF",
         "TAB\xE2\x97\x8B"
         "AND\xE2\x99\xAA\xE2\x97\x99LF"},
        {"=HYPERLINK(\"x\")", "'=HYPERLINK(\"x\")"},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@A", "'@A"},
        {"'Q", "''Q"},
        {"J\x8E"
         "RG",
         "J\xC3\x84RG"},
    };
    for (const auto& c : cases) {
        const Text line =
            SessionRecordLine(Game, "1", c.name, testing::ClockTime(2026, 3, 14, 12, 0, 0), 0, "");
        const auto f = Split(line.substr(0, line.size() - 2), '\t');
        ASSERT_EQ(f.size(), 27u) << c.name;
        EXPECT_EQ(f[3], c.field);
    }
}

// A door killed at any file operation of the session's end leaves the
// record as it was or with the whole line added, never part of one.
TEST_F(Record, KilledAtAnyFileOperationTheLineIsWholeOrAbsent) {
    for (const std::string& before : {std::string(), kHeader + "earlier line\r\n"}) {
        SCOPED_TRACE(before.empty() ? "new record" : "record with a line");
        std::optional<std::string> complete;
        bool finished = false;
        // Moves the kill one file operation later each time round, until the child gets through
        // alive and its normal exit ends the loop.
        for (int k = 1; !finished && k < 60; ++k) {
            SCOPED_TRACE("killed at file operation " + std::to_string(k));
            Write("node/EXITINFO.BBS", std::string(MakeExitInfo(60, 0).Raw()));
            std::filesystem::remove(Path(kSessionRecord));
            if (!before.empty()) Write(kSessionRecord, before);
            // A child, so the kill spares the test program and each try starts from the parent's
            // untouched session in memory. The files are shared, which is why they are set back
            // above.
            pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                testing::KillAtFileOperation(k);
                ::_exit(Run([] { Halt(1); }));
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            finished = WIFEXITED(status);
            const std::string now = Read(kSessionRecord).value_or("");
            if (finished) {
                complete = now;
                break;
            }
            ASSERT_TRUE(WIFSIGNALED(status));
            // Killed before the line: as before (the lock may have made an
            // empty file); after it: the whole line.
            if (now == before || (before.empty() && now.empty())) continue;
            ASSERT_EQ(now.compare(0, before.size(), before), 0);
            const std::string added = now.substr(before.size());
            // Header and first line must arrive together: a new record with the header alone
            // leaves nothing here and fails the count of one line end.
            const std::string line = before.empty() ? added.substr(kHeader.size()) : added;
            if (before.empty()) {
                EXPECT_EQ(added.compare(0, kHeader.size(), kHeader), 0);
            }
            EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
            EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
            EXPECT_EQ(Split(line, '\t').size(), 27u) << line;
        }
        // Fails if 59 kill points were not enough to get past the last operation, as the later
        // ones would then be untested.
        ASSERT_TRUE(finished) << "the end never ran without being killed";
        ASSERT_TRUE(complete);
        EXPECT_EQ(complete->compare(0, before.size(), before), 0);
    }
}

// Eight nodes ending sessions at once: one header, every line whole.
TEST_F(Record, NodesAppendAtOnce) {
    constexpr int kNodes = 8;
    constexpr int kSessions = 40;
    testing::RunNodes(kNodes, [](int node) {
        for (int i = 0; i < kSessions; ++i) {
            Game.Tally.Settled = true;
            Game.Tally.Written = false;
            // Makes each line unique and tells its writer: node 3, session 7 gives 3007, and 3007
            // / 1000 is 3 again. This holds while kSessions is at most 1000.
            Game.Tally.Hands = node * 1000 + i;
            Session.UserName = "NODE " + std::to_string(node);
            WriteSessionRecord(0, "Quit");
        }
        return 0;
    });
    const auto lines = Lines();
    // A second header would count as one more line and fail here.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kNodes * kSessions));
    std::set<int> seen;
    for (const auto& f : lines) {
        ASSERT_EQ(f.size(), 27u);
        seen.insert(std::stoi(f[10]));
        EXPECT_EQ(f[3], "NODE " + std::to_string(std::stoi(f[10]) / 1000));
    }
    // Equal sizes mean no line was written twice; with the count above, none is missing either.
    EXPECT_EQ(seen.size(), lines.size());
}

// A record that cannot be written: named, logged and the first failure's
// exit code, but the caller's minutes, the ledger and the history are all
// there.
TEST_F(Record, UnwritableRecordStillSettlesTheMinutes) {
    std::filesystem::create_directory(Path(kSessionRecord));
    Game.TurnsToday = 4;
    const int code = Run([] { Halt(1); });
    EXPECT_EQ(code, rterr::kDiskWrite) << ScreenDump();
    EXPECT_TRUE(ScreenHas("\xFE Cannot write TLVNSESS.TSV")) << ScreenDump();
    EXPECT_EQ(RecordLimit(), 80);
    EXPECT_EQ(Line12(), "80");
    EXPECT_EQ(Read("TLVN.TRN"), "TEST CALLER:4\r\n");
    // The history compares minutes out with minutes in, 70 - 60 = 10, so time played counts
    // against the win, unlike in the record's net of 20.
    EXPECT_EQ(Read("TLVN.HST"), "Test Caller won 10 minutes\r\n");
    const std::string log = Read("TLVN_ERR.LOG").value_or("");
    EXPECT_NE(log.find("Carrier dropped"), std::string::npos) << log;
    EXPECT_NE(log.find("Cannot write TLVNSESS.TSV: not a regular file (run-time error 101)"),
              std::string::npos)
        << log;
}

TEST_F(GameDirTest, AppendedLineStandsOnItsOwnAfterATornOne) {
    // The last line lacks its CR LF, as a write cut short would leave it. The first append closes
    // it before adding its own line; the second finds a closed line and adds no extra end. The
    // header is not repeated, as the file has content.
    Write("R.TSV", "h\r\nwhole\r\ntorn li");
    ASSERT_TRUE(AppendWholeLine("R.TSV", "h\r\n", "next\r\n"));
    EXPECT_EQ(Read("R.TSV"), "h\r\nwhole\r\ntorn li\r\nnext\r\n");
    ASSERT_TRUE(AppendWholeLine("R.TSV", "h\r\n", "last\r\n"));
    EXPECT_EQ(Read("R.TSV"), "h\r\nwhole\r\ntorn li\r\nnext\r\nlast\r\n");
}

// A write the disk stops part-way leaves no part of the line behind.
TEST_F(GameDirTest, ShortWriteIsTakenBackOff) {
    const std::string before = "h\r\nwhole\r\n";
    Write("R.TSV", before);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The file holds 10 bytes and the limit is 15, so just 5 bytes of the new line fit.
        // SIGXFSZ is ignored above, or it would end the child before the call could return false.
        // Set in the child, the limit does not touch the test program.
        rlimit lim{};
        lim.rlim_cur = lim.rlim_max = before.size() + 5;
        ::setrlimit(RLIMIT_FSIZE, &lim);
        const bool ok = AppendWholeLine("R.TSV", "h\r\n", "a line too long to fit\r\n");
        ::_exit(ok ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child exits with 0 for a refused append, so both a reported success and a crash fail
    // here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Read("R.TSV"), before);
}

}  // namespace
}  // namespace tv
