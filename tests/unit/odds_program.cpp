// tlvn-odds as a sysop runs it: the figures on standard output, the door's
// messages and one-line errors on standard error, and the exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support_files.h"
#include "support_program.h"
#include "support_temp_dir.h"

namespace {

using tv::testing::ReadFile;
using tv::testing::TempDir;
using tv::testing::WriteFile;

using Outcome = tv::testing::ProgramOutcome;

// Runs the program in the current directory.
Outcome RunOdds(const std::vector<std::string>& args) {
    // The arguments travel as a list, so a hand of five cards with blanks between them is one
    // argument and needs no shell quoting.
    return tv::testing::RunProgramFile(TV_ODDS_PROGRAM, args);
}

// Counts line ends, not pieces of text: a last line without its newline adds nothing. A result of
// 1 therefore also shows that the message was ended properly.
int Lines(const std::string& s) {
    int n = 0;
    for (char c : s)
        if (c == '\n') ++n;
    return n;
}

// GoogleTest makes a new fixture for each test, and members are constructed before SetUp runs. The
// directory therefore exists when 96.cfg is written, and no test sees files another one left.
class OddsProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile("96.cfg",
                  "\r\n\r\n\r\n2\r\n100\r\n500\r\n5\r\n10\r\n15\r\n20\r\n30\r\n45\r\n"
                  "125\r\n250\r\n4000\r\n");
    }
    TempDir dir{"tv_odds_run"};
};

TEST_F(OddsProgramTest, PrintsTheReturnOfTheConfiguredTable) {
    const Outcome r = RunOdds({"96.cfg"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    // The spacing is compared too, so a change in the report's column widths has to be carried
    // over to these strings.
    EXPECT_NE(r.out.find("Return with the best hold:    99.5439% of the bet\n"), std::string::npos)
        << r.out;
    // The 4 counts royals as dealt, while the probability is that of ending with one after the
    // best hold. They differ widely: 4 in 2598960 is only about 0.0000015.
    EXPECT_NE(r.out.find("Royal Flush        4000           4          0.000025"),
              std::string::npos)
        << r.out;

    const Outcome json = RunOdds({"--json", "--threads", "2", "96.cfg"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.out.front(), '{');
    EXPECT_EQ(json.out.substr(json.out.size() - 2), "}\n");
    EXPECT_NE(json.out.find("\"return_percent\": 99.5439,"), std::string::npos) << json.out;
    // The text stops in the middle of the probability, so further digits may follow without
    // failing the test.
    EXPECT_NE(json.out.find("{\"class\": \"royal_flush\", \"name\": \"Royal Flush\", \"pays\": "
                            "4000, \"dealt\": 4, \"probability\": 0.0000247"),
              std::string::npos)
        << json.out;
}

TEST_F(OddsProgramTest, ListsTheHoldsOfOneDeal) {
    // The hand goes in as lower case and must be printed in capitals.
    const Outcome r = RunOdds({"--hand", "ah kh qh jh 9c", "96.cfg"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Deal: AH KH QH JH 9C (Nothing)\n"), std::string::npos) << r.out;
    // Holding the four hearts pays 4360 coins over 47 draws, which is 92.7660; taking off the bet
    // of 5 gives +87.7660. The dashes stand in the place of the discarded nine.
    EXPECT_NE(r.out.find("   1  AH KH QH JH --            92.7660    +87.7660"), std::string::npos)
        << r.out;
    // Five cards can be held or dropped in 2^5 = 32 ways, so the numbering must reach 32 and stop
    // there.
    EXPECT_NE(r.out.find("  32  "), std::string::npos);
    EXPECT_EQ(r.out.find("  33  "), std::string::npos);
}

TEST_F(OddsProgramTest, BadInputGetsOneLineAndAFailingExit) {
    // The third row names no configuration and the directory holds no TLVN.CFG, yet the exit code
    // is 2 and not 9: a bad hand is reported ahead of a configuration that cannot be opened.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--hand", "AH KH QH JH", "96.cfg"},
             {"--hand", "AH KH QH JH ZZ", "96.cfg"},
             {"--hand", "AH AH QH JH 9C"},
             {"--frobnicate"},
         }) {
        const Outcome r = RunOdds(args);
        EXPECT_EQ(r.exitCode, 2) << args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(r.err.rfind("tlvn-odds: ", 0), 0u) << r.err;
    }
}

TEST_F(OddsProgramTest, ConfigurationTroubleIsTheDoorsOwn) {
    const Outcome missing = RunOdds({"nosuch.cfg"});
    // Code 9 is the configuration reader's own and is passed on, apart from the 2 used for bad
    // arguments.
    EXPECT_EQ(missing.exitCode, 9);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "\u25A0 Serious error: Cannot open configuration file: NOSUCH.CFG\n");

    // No name: TLVN.CFG, found whatever its letter case; line 5 out of range.
    WriteFile("tlvn.cfg",
              "\r\n\r\n\r\n2\r\n32001\r\n500\r\n5\r\n15\r\n20\r\n25\r\n30\r\n35\r\n"
              "50\r\n70\r\n90\r\n");
    // The value 32001 is replaced by 100 and the run goes on to a normal exit. The check on
    // standard output shows that the default is really used, not just announced.
    const Outcome fallback = RunOdds({});
    EXPECT_EQ(fallback.exitCode, 0);
    EXPECT_EQ(fallback.err, "\u25A0 Error: Max turns error, using default of 100\n");
    EXPECT_NE(fallback.out.find("at most 100 hands a day"), std::string::npos) << fallback.out;
}

TEST_F(OddsProgramTest, HelpDescribesTheProgram) {
    const Outcome r = RunOdds({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    // Help that was asked for is a result, so it goes to standard output with exit code 0.
    EXPECT_EQ(r.out.rfind("Usage: tlvn-odds [OPTIONS] [CONFIG]\n", 0), 0u);
    for (const char* word : {"--hand", "--json", "--threads", "Exit status"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

}  // namespace
