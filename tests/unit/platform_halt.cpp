// Program termination: the exit-procedure chain, the shutdown actions and
// the run-time error report.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/halt.h"
#include "platform/sysop_terminal.h"

namespace tv {
namespace {

// Checks how RunProgram ends a program: which exit code it returns, which exit procedures and
// shutdown actions run, and what the run-time error report says and where it goes. The exit
// procedures below log their calls in g_trace, and each chain test compares that log with the
// expected order. ExitProc, Termination and g_trace are globals, so the fixture resets them before
// a test and a loop over cases must do so itself. A procedure that continues the chain puts
// g_previous back into ExitProc, so g_previous must be set before RunProgram starts.
std::vector<std::string> g_trace;

class HaltTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetTermination();
        g_trace.clear();
    }
    void TearDown() override { ResetTermination(); }
};

// A chain of two procedures as the kit builds it: the door's procedure puts
// the one it replaced back before doing its own work.
void OuterProc() {
    g_trace.push_back("outer");
}
ExitProcedure g_previous = nullptr;
void DoorLikeProc() {
    ExitProc = g_previous;
    g_trace.push_back("door");
}
// Restores the chain first, so a test can tell that the nested Halt, and not an empty ExitProc, is
// what stops the outer procedure from running.
void HaltingProc() {
    ExitProc = g_previous;
    g_trace.push_back("halting");
    Halt(7);
}
void RunErrorProc() {
    ExitProc = g_previous;
    g_trace.push_back("runerror");
    RunError(101);
}
// Logs the termination state it sees as one string, such as "clear:100:pending:inchain", and then
// clears ErrorPending, which suppresses the report but leaves the exit code alone.
void ClearErrorProc() {
    g_trace.push_back("clear:" + std::to_string(Termination.ExitCode) +
                      (Termination.ErrorPending ? ":pending" : "") +
                      (Termination.InExitChain ? ":inchain" : ""));
    Termination.ErrorPending = false;
}
void ReinstallsItself();
void ReinstallsItself() {
    g_trace.push_back("again");
    // The trace length is the counter: the calls that leave it at 1 and 2 install the procedure
    // again, the third does not. This needs g_trace to be empty at the start.
    if (g_trace.size() < 3) ExitProc = ReinstallsItself;
}

void Install(ExitProcedure door) {
    ExitProc = OuterProc;
    // Must come before the door is installed. Saved afterwards, g_previous would be the door
    // itself, and DoorLikeProc would put itself back on each call.
    g_previous = ExitProc;
    ExitProc = door;
}

TEST_F(HaltTest, ChainRunsEachProcedureOnceOnEveryWayOut) {
    struct Case {
        const char* name;
        std::function<void()> body;
        int code;
    };
    // Exit codes are cut to one byte: 0x105 is 261, and its low byte is 5. An exception that
    // escapes the body ends as a run-time error number, 203 for bad_alloc and 217 for the
    // runtime_error.
    const std::vector<Case> cases = {
        {"normal end", [] {}, 0},
        {"halt", [] { Halt(3); }, 3},
        {"exit code keeps its low byte", [] { Halt(0x105); }, 5},
        {"run-time error", [] { RunError(100); }, 100},
        {"out of memory", [] { throw std::bad_alloc(); }, 203},
        {"stray exception", [] { throw std::runtime_error("x"); }, 217},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetTermination();
        g_trace.clear();
        Install(DoorLikeProc);
        // Some cases end with a run-time error and its report. It is captured and dropped here, as
        // other tests check the text.
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunProgram(c.body), c.code);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_trace, (std::vector<std::string>{"door", "outer"}));
        EXPECT_EQ(ExitProc, nullptr);
        EXPECT_FALSE(Termination.InExitChain);
    }
}

TEST_F(HaltTest, HaltInsideAnExitProcedureEndsAtOnce) {
    Install(HaltingProc);
    // The nested Halt(7) replaces the code 1 that started the chain.
    EXPECT_EQ(RunProgram([] { Halt(1); }), 7);
    // The procedure it put back does not run.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"halting"}));
    EXPECT_EQ(Termination.ExitCode, 7);
}

TEST_F(HaltTest, RunErrorInsideAnExitProcedureIsReported) {
    Install(RunErrorProc);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunProgram([] { Halt(0); }), 101);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"runerror"}));
    EXPECT_TRUE(Termination.ErrorPending);
    // rfind with position 0 matches only at the start of the text. The address after the prefix
    // depends on the build, so it is not compared.
    EXPECT_EQ(err.rfind("Runtime error 101 at ", 0), 0u) << err;
}

TEST_F(HaltTest, ProcedureThatReinstallsItselfRunsAgainOnlyWhenAsked) {
    ExitProc = ReinstallsItself;
    RunProgram([] {});
    EXPECT_EQ(g_trace, (std::vector<std::string>{"again", "again", "again"}));
}

TEST_F(HaltTest, RunErrorSetsTheErrorStateTheExitProceduresSee) {
    ExitProc = ClearErrorProc;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunProgram([] { RunError(rterr::kDiskRead); }), 100);
    // The procedure cleared the pending error: no report.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_trace, (std::vector<std::string>{"clear:100:pending:inchain"}));
}

// The error from RunError(2) is pending when HaltingProc runs. Its Halt(7) replaces both the code
// and the pending error, so nothing is printed.
TEST_F(HaltTest, HaltAfterARunErrorEndsWithoutTheReport) {
    ExitProc = HaltingProc;
    g_previous = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunProgram([] { RunError(2); }), 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(Termination.ErrorPending);
}

// Catches the request that RunError throws, outside RunProgram, to look at the address in it.
// Without noinline the two calls in the test could become two separate copies of this call site
// with different addresses.
__attribute__((noinline)) RunErrorRequest ErrorFromSiteA() {
    try {
        RunError(5);
    } catch (const RunErrorRequest& r) {
        return r;
    }
    return {};
}
__attribute__((noinline)) RunErrorRequest ErrorFromSiteB() {
    try {
        RunError(6);
    } catch (const RunErrorRequest& r) {
        return r;
    }
    return {};
}

TEST_F(HaltTest, ErrorAddressIsTheCallSite) {
    const RunErrorRequest a1 = ErrorFromSiteA();
    const RunErrorRequest a2 = ErrorFromSiteA();
    const RunErrorRequest b = ErrorFromSiteB();
    EXPECT_EQ(a1.number, 5);
    EXPECT_EQ(b.number, 6);
    EXPECT_EQ(a1.segment, a2.segment);
    EXPECT_EQ(a1.offset, a2.offset);
    // Segment and offset are joined into one 32-bit value, since two different sites may well
    // share one of the halves.
    EXPECT_NE((uint32_t{a1.segment} << 16) | a1.offset, (uint32_t{b.segment} << 16) | b.offset);
    EXPECT_NE((uint32_t{a1.segment} << 16) | a1.offset, 0u);
}

TEST_F(HaltTest, ReportShowsNumberAndAddressInHex) {
    testing::internal::CaptureStderr();
    // Throwing the request directly gives a fixed address, so the whole line can be compared: the
    // number in decimal, each half of the address as four upper-case hex digits.
    RunProgram([] { throw RunErrorRequest{106, 0x00AB, 0x1C2F}; });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Runtime error 106 at 00AB:1C2F.\n");
    EXPECT_EQ(Termination.ErrorSegment, 0x00AB);
    EXPECT_EQ(Termination.ErrorOffset, 0x1C2F);
}

// With /STDIO the caller's line is standard input and output, and often
// standard error too. The report is the sysop's: it never goes to the
// caller. Run in a child, whose descriptors 0 to 2 can be set up freely;
// returns what reached the caller's line and what reached a separate
// standard error.
std::pair<std::string, std::string> ReportWithCallerOnStdio(bool stderrIsTheLine) {
    int line[2], err[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
    EXPECT_EQ(::pipe(err), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(line[1], 0);
        ::dup2(line[1], 1);
        ::dup2(stderrIsTheLine ? line[1] : err[1], 2);
        ::close(line[0]);
        ::close(err[0]);
        // Comes after the dup2 calls, so the terminal starts with the caller's line already on
        // descriptors 0 and 1.
        SysopTerminalStart(/*headless=*/true, /*keyboard=*/false);
        AddClosingReport("\xFE Cannot write TLVN.TRN");
        RunProgram([] { RunError(2); });
        // _exit does not flush stdio buffers, so output still held there would be lost to the
        // parent.
        std::fflush(nullptr);
        ::_exit(0);
    }
    ::close(line[1]);
    ::close(err[1]);
    // Reads until end of file, which comes only when no write end is left open. That is why the
    // parent closes its own copies first; the child's go when it exits.
    auto drain = [](int fd) {
        std::string got;
        char buf[512];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
        return got;
    };
    std::string onLine = drain(line[0]);
    std::string onErr = drain(err[0]);
    ::waitpid(pid, nullptr, 0);
    return {onLine, onErr};
}

TEST_F(HaltTest, ReportNeverGoesToTheCallersLine) {
    // With standard error on the line too, there is nowhere else for the report to go, so only its
    // absence from the line is checked.
    auto [onLine, onErr] = ReportWithCallerOnStdio(true);
    EXPECT_EQ(onLine.find("Runtime error"), std::string::npos) << onLine;
    EXPECT_EQ(onLine.find("Cannot write"), std::string::npos) << onLine;

    std::tie(onLine, onErr) = ReportWithCallerOnStdio(false);
    EXPECT_EQ(onLine.find("Runtime error"), std::string::npos) << onLine;
    EXPECT_NE(onErr.find("\u25A0 Cannot write TLVN.TRN\n"), std::string::npos) << onErr;
    EXPECT_NE(onErr.find("Runtime error 2 at "), std::string::npos) << onErr;
}

// The actions run after the exit chain, last registered first. The one that throws sits in the
// middle, so "first registered" in the trace proves that the exception stops neither the rest nor
// the exit code 7.
TEST_F(HaltTest, ShutdownActionsRunOnceInReverseOrderWhateverHappens) {
    AddShutdownAction([] { g_trace.push_back("first registered"); });
    AddShutdownAction([] { throw std::runtime_error("broken"); });
    AddShutdownAction([] { g_trace.push_back("last registered"); });
    Install(HaltingProc);
    EXPECT_EQ(RunProgram([] {}), 7);
    EXPECT_EQ(g_trace,
              (std::vector<std::string>{"halting", "last registered", "first registered"}));
    // They are gone once run.
    g_trace.clear();
    // An empty trace here also requires that OuterProc, which HaltingProc put back into ExitProc,
    // is not left over for the next run.
    RunProgram([] {});
    EXPECT_TRUE(g_trace.empty());
}

TEST(RunErrorFromErrno, MapsFileErrors) {
    const struct {
        int err;
        int expected;
    } cases[] = {
        {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4},   {EACCES, 5},
        {EPERM, 5},  {EROFS, 5},   {EIO, 101},  {ENOSPC, 101},
    };
    // The 101 passed in is the number that EIO and ENOSPC come back with; the other errors give
    // their own numbers despite it.
    for (const auto& c : cases) EXPECT_EQ(RunErrorFromErrno(c.err, 101), c.expected) << c.err;
}

}  // namespace
}  // namespace tv
