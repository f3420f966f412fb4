// tlvn-stats as a sysop runs it on a game directory: the record, the time
// bank its configurations name and the error log, the default period, the
// three outputs and the exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "stats/figures.h"
#include "support_files.h"
#include "support_program.h"
#include "support_temp_dir.h"

namespace {

using tv::testing::ReadFile;
using tv::testing::TempDir;
using tv::testing::WriteFile;

using Outcome = tv::testing::ProgramOutcome;

// The arguments go over as a list. Paths such as "game" are relative, so they depend on the
// directory the test stands in.
Outcome RunStats(const std::vector<std::string>& args) {
    return tv::testing::RunProgramFile(TV_STATS_PROGRAM, args);
}

// The local date, as YYYY-MM-DD. The sessions are dated from it because the default period ends
// today; fixed dates would drop out of it as time passes.
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

const char* kHeader =
    "start\tend\tnode\tcaller\tminutes_in\tminutes_out\tminutes_played\tnet_minutes\t"
    "deposit_event\tdeposit_max\thands\tcoins_bet\tcoins_paid\tcoin_value\tpays\tnothing\t"
    "jacks_or_better\ttwo_pairs\tthree_of_a_kind\tstraight\tflush\tfull_house\tfour_of_a_kind\t"
    "straight_flush\troyal_flush\texit_code\treason\r\n";

// A session on node 2 of 60 minutes in, 20 played and ten hands. `reason` fills the last two
// columns, so it must hold the exit code, a tab and the text, as in "0\tQuit".
std::string Line(const std::string& day, const std::string& caller, int net, int banked,
                 const std::string& reason) {
    return day + " 10:00:00\t" + day + " 10:20:00\t2\t" + caller + "\t60\t" +
           std::to_string(60 - 20 + net - banked) + "\t20\t" + std::to_string(net) + "\t0\t" +
           std::to_string(banked) +
           "\t10\t50\t65\t2\t5 15 20 25 30 35 50 70 90\t5\t3\t2\t0\t0\t0"
           "\t0\t0\t0\t0\t" +
           reason + "\r\n";
}

class StatsProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        today_ = Today();
        // 40 days back lies outside the default period of 30 days, but --all still counts it.
        old_ = tv::stats::AddDays(today_, -40);
        std::filesystem::create_directories("game/bank");
        WriteFile("game/TLVNSESS.TSV", std::string(kHeader) +
                                           Line(old_, "OLD CALLER", 8, 0, "0\tQuit") +
                                           Line(today_, "JOHN SMITH", 30, 25, "0\tQuit") +
                                           Line(today_, "ANNE", -6, 0, "1\tCarrier dropped"));
        // The second line names the time bank. "bank" here and "BANK\" in the other file differ in
        // case and in the trailing backslash, yet must lead to the same directory.
        WriteFile("game/NODE1.CFG", "C:\\BBS\\NODE1\r\nbank\r\n\r\n2\r\n");
        WriteFile("game/NODE2.CFG", "C:\\BBS\\NODE2\r\nBANK\\\r\n\r\n2\r\n");
        // Two lines for one caller, which the report must add up: 25 + 10 = 35 minutes owed.
        WriteFile("game/bank/THEBANK.EXT",
                  "JOHN SMITH:   25\r\nJOHN SMITH:   10\r\nANNE:    4\r\n");
        // The error log writes its dates as MM-DD-YY, so 2026-03-14 becomes 03-14-26.
        const std::string mmddyy =
            today_.substr(5, 2) + "-" + today_.substr(8, 2) + "-" + today_.substr(2, 2);
        // Three entries: one of today, one dated outside the period, and one whose first line is
        // no full date. The JSON test expects the first under "dated", the second nowhere and the
        // third under "undated".
        WriteFile("game/TLVN_ERR.LOG",
                  mmddyy + "\r\nUser online: ANNE\r\nCarrier dropped\r\n\r\n" +
                      "01-02-99\r\nUser online: X\r\nUser inactive\r\n\r\n" +
                      "14\r\nUser online: X\r\nRun-time error occurred\r\n"
                      "Exitcode = 101\r\nAddress of error:\r\n  Segment: 0001\r\n"
                      "  Offset:  0002\r\n\r\n");
    }
    TempDir dir_{"tv_stats_program"};
    std::string today_, old_;
};

TEST_F(StatsProgram, JsonHoldsThePeriodTheBankAndTheLog) {
    const Outcome o = RunStats({"--json", "--by", "caller", "game"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const std::string& j = o.out;
    // Uses EXPECT, so a single run lists each text that is missing, with the whole output beside
    // it.
    auto has = [&](const std::string& s) {
        EXPECT_NE(j.find(s), std::string::npos) << s << "\n" << j;
    };
    // The default period: the 30 days to today, so the old session is out.
    has("\"since\": \"" + tv::stats::AddDays(today_, -29) + "\", \"until\": \"" + today_ + "\"");
    has("\"outside_period\": 1");
    // Sums of the two sessions inside the period: minutes out 45 + 34 = 79, net 30 - 6 = 24, coins
    // paid 65 + 65 = 130.
    has("\"totals\": {\"sessions\": 2, \"hands\": 20, \"minutes_in\": 120, \"minutes_out\": 79, "
        "\"minutes_played\": 40, \"net_minutes\": 24, \"deposit_event\": 0, \"deposit_max\": 25, "
        "\"coins_bet\": 100, \"coins_paid\": 130");
    has("{\"key\": \"ANNE\", \"label\": \"ANNE\", \"sessions\": 1,");
    has("\"deposits\": [\n    {\"caller\": \"JOHN SMITH\", \"event\": 0, \"maximum\": 25}\n  ]");
    // Both configurations name the same bank: it is read once.
    has("\"bank\": [\n    {\"caller\": \"ANNE\", \"owed\": 4},\n"
        "    {\"caller\": \"JOHN SMITH\", \"owed\": 35}\n  ]");
    has("{\"reason\": \"Carrier dropped\", \"count\": 1},\n    {\"reason\": \"Quit\", \"count\": "
        "1}");
    has("\"error_log\": {\"present\": true, \"dated\": [\n    {\"reason\": \"Carrier dropped\", "
        "\"count\": 1}\n  ], \"undated\": [\n    {\"reason\": \"Run-time error 101\", \"count\": "
        "1}");
    // No delimiter follows the number, so more digits may come after these; the text need not be
    // the rounded value.
    has("\"exact_return_percent\": 113.2429");
    // The callers who gained most first; none above chance in ten hands each.
    has("\"top_callers\": [\n    {\"caller\": \"JOHN SMITH\", \"sessions\": 1,");
    has("\"callers_above_chance\": [],");
}

TEST_F(StatsProgram, ScreenIsPlainWhenNotATerminalAndColouredWhenAsked) {
    const Outcome plain = RunStats({"--all", "game"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
    // --all takes in the old session too: three sessions, and 8 + 30 - 6 = 32 net minutes.
    EXPECT_NE(plain.out.find("Sessions                 3"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("Net minutes            +32"), std::string::npos) << plain.out;
    // Measures each line up to its line break, in bytes, against the 80 columns of a screen.
    for (std::size_t at = 0, end; (end = plain.out.find('\n', at)) != std::string::npos;
         at = end + 1)
        EXPECT_LE(end - at, 80u) << plain.out.substr(at, end - at);
    const Outcome colour = RunStats({"--all", "--color", "game"});
    EXPECT_NE(colour.out.find("\x1b[42m"), std::string::npos);
}

TEST_F(StatsProgram, HtmlPageIsWrittenWhereTheSysopStands) {
    const Outcome o = RunStats({"--html", "page.html", "--until", today_, "game"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const std::string page = ReadFile("page.html");
    // Searching backwards from position 0 can match at the very start alone, so this tests how the
    // page begins.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("<svg id=\"net-chart\""), std::string::npos);
    EXPECT_NE(page.find("<svg id=\"return-chart\""), std::string::npos);
    // The SVG namespace is written like an address but is just a name, and a browser does not
    // fetch it.
    EXPECT_EQ(page.find("http://www.w3.org/2000/svg\"", 0) != std::string::npos, true);
    // Nothing to fetch: no script, no link, no source but inline ones.
    for (const char* word : {"<script", "<link", "src=", "url("})
        EXPECT_EQ(page.find(word), std::string::npos) << word;
}

TEST_F(StatsProgram, ExitCodes) {
    // Code 2 stands for a command line that cannot be used: an unknown grouping, a date in the
    // wrong form, or a period that ends before it starts.
    EXPECT_EQ(RunStats({"--by", "year", "game"}).exitCode, 2);
    EXPECT_EQ(RunStats({"--since", "14-03-2026", "game"}).exitCode, 2);
    EXPECT_EQ(RunStats({"--since", "2026-03-14", "--until", "2026-03-01", "game"}).exitCode, 2);
    // This directory exists but has no session record. That gives code 3, with the missing file
    // named on standard error.
    const Outcome missing = RunStats({"game/bank"});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_NE(missing.err.find("TLVNSESS.TSV"), std::string::npos) << missing.err;
    // Now the file is there, but its first line is not the header of a record, which gives code 3
    // as well.
    WriteFile("game/bank/TLVNSESS.TSV", "not\ta\trecord\r\n");
    EXPECT_EQ(RunStats({"game/bank"}).exitCode, 3);
    EXPECT_EQ(RunStats({"--help"}).exitCode, 0);
}

}  // namespace
