// tlvn-setup --check against broken game directories: each mistake named
// with its file and line, exit code 1; a directory as tlvn-setup lays it out
// passes with exit code 0 and shows the pay table's return.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support_files.h"
#include "support_temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tv::testing::ReadFile;
using tv::testing::TempDir;
using tv::testing::WriteFile;

// What one run of the program left behind. `out` holds standard output and standard error
// together, so a test finds a message whichever stream it went to. `exitCode` is -1 when the shell
// did not end by exiting; a real exit status lies between 0 and 255, so -1 fails the comparisons
// with 0 and 1.
struct Outcome {
    int exitCode;
    std::string out;
};

// Makes one shell word of an argument, since std::system hands the text to a shell. Inside single
// quotes only the quote itself is special: it closes the quoting, adds an escaped quote and opens
// it again, so it's becomes 'it'\''s'. Blanks stay part of the word, and an empty argument is
// still passed as ''.
std::string Quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

Outcome RunSetup(const std::vector<std::string>& args, const std::string& outFile) {
    // RV_DEBUGDIR is taken out of the child's environment, so a value set in the shell that runs
    // the tests cannot reach the program.
    std::string command = "env -u RV_DEBUGDIR " + Quoted(TV_SETUP_PROGRAM);
    for (const std::string& a : args) command += " " + Quoted(a);
    // The order counts: standard error is joined to standard output after that one points at the
    // file. The other way round it would stay on the terminal and be missing from the report.
    command += " >" + Quoted(outFile) + " 2>&1";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(outFile)};
}

// Line n (from 1) of a CR LF file replaced.
void SetLine(const fs::path& file, int n, const std::string& text) {
    std::string data = ReadFile(file.string());
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t end = data.find("\r\n", at);
        // A last line without CR LF runs to the end of the data. The step of 2 below then goes
        // past the size, which ends the loop.
        if (end == std::string::npos) end = data.size();
        lines.push_back(data.substr(at, end - at));
        at = end + 2;
    }
    while (static_cast<int>(lines.size()) < n) lines.emplace_back();
    lines[n - 1] = text;
    std::string out;
    // Each line gets its CR LF back, the last one too, even if the file had ended without it.
    for (const std::string& l : lines) out += l + "\r\n";
    WriteFile(file.string(), out);
}

// One mistake and the message it must cause. `breakIt` gets a directory that tlvn-setup has just
// laid out, so what it changes is the one difference from a working game. `name` becomes part of
// the test's name and has to be unique and made of letters, digits or underscores.
struct BrokenCase {
    const char* name;
    std::function<void(const fs::path& game)> breakIt;
    const char* expected;  // a line of the report, "FILE:LINE: ..." (a prefix of it)
};

// GoogleTest finds this overload through the namespace of BrokenCase, so it must stay beside the
// type. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.name;
}

// Gives each test a temporary directory of its own with a game for two nodes in it. tlvn-setup
// itself lays the game out, so a case can damage it freely without touching another test.
class SetupCheck : public ::testing::TestWithParam<BrokenCase> {
  protected:
    void SetUp() override {
        // Just a path at this point: the run of tlvn-setup below creates the directory. Its parent
        // is opened to 0755 first, because a user other than the owner must pass through it to
        // reach the game.
        game = dir.path / "game";
        ::chmod(dir.path.c_str(), 0755);
        std::vector<std::string> args = {"--quiet", "--nodes", "2"};
        // As root the check runs as a user of its own, for whom the
        // directory is laid out.
        if (::geteuid() == 0) args.insert(args.end(), {"--owner", "nobody"});
        args.push_back(game.string());
        const Outcome made = RunSetup(args, (dir.path / "setup.txt").string());
        // A fatal failure in SetUp keeps the test body from running, so no case reports on a
        // directory that was never laid out.
        ASSERT_EQ(made.exitCode, 0) << made.out;
    }
    Outcome Check(const std::string& what) {
        std::vector<std::string> args = {"--check", what};
        // The owner has to be the one SetUp used. Root is not held back by permission bits, so the
        // cases that take write permission away (0555, 0444) need the check to run as another
        // user.
        if (::geteuid() == 0) args.insert(args.end(), {"--owner", "nobody"});
        return RunSetup(args, (dir.path / "check.txt").string());
    }
    TempDir dir{"tv_setup_check", TempDir::Cwd::Stay};
    fs::path game;
};

// A plain TEST_F on a parametrised fixture runs once and has no parameter, so GetParam must not be
// called in here.
TEST_F(SetupCheck, ALaidOutDirectoryPassesWithItsOdds) {
    const Outcome r = Check(game.string());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Four decimals are compared as text, so a change to the default pay table or to the rounding
    // shows up here. stats_band.cpp expects the same number for the payouts 5 15 20 25 30 35 50 70
    // 90.
    EXPECT_NE(r.out.find("NODE1.CFG: Return with the best hold:   113.2430% of the bet"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("NODE2.CFG: Return with the best hold:"), std::string::npos) << r.out;
    // The leading line break makes sure that OK starts a line of its own.
    EXPECT_NE(r.out.find("\nOK: a caller on any of these nodes gets the game as configured"),
              std::string::npos)
        << r.out;
    // One configuration on its own, named as a file.
    const Outcome one = Check((game / "NODE2.CFG").string());
    EXPECT_EQ(one.exitCode, 0) << one.out;
    // NODE1.CFG lies beside the named file, yet the report may not mention it.
    EXPECT_EQ(one.out.find("NODE1.CFG"), std::string::npos) << one.out;
}

TEST_P(SetupCheck, NamesTheProblemByFileAndLine) {
    GetParam().breakIt(game);
    // The report goes to check.txt beside the game directory, not into it, so it can be written
    // even when the case has made the game read-only.
    const Outcome r = Check(game.string());
    EXPECT_EQ(r.exitCode, 1) << r.out;
    // The text may stand anywhere in the report, so further complaints caused by the same damage
    // do not fail the case.
    EXPECT_NE(r.out.find(GetParam().expected), std::string::npos)
        << "expected: " << GetParam().expected << "\n"
        << r.out;
    EXPECT_NE(r.out.find("a caller would not get the game as configured"), std::string::npos);
}

// Takes a file or a whole directory tree, and a path that does not exist is no error.
void Remove(const fs::path& p) {
    fs::remove_all(p);
}

// Expected texts stop at the opening quote where a path under the temporary directory follows, as
// that path differs from run to run. In BadCharset the setting is written in small letters but
// reported as CHARSET, with its value as typed.
const BrokenCase kBroken[] = {
    {"TrailingBlankOnTheDropDirectory",
     [](const fs::path& g) { SetLine(g / "NODE1.CFG", 1, (g / "node1").string() + " "); },
     "NODE1.CFG:1: the drop-file directory \""},
    {"MissingDropDirectory", [](const fs::path& g) { Remove(g / "node2"); },
     "NODE2.CFG:1: the drop-file directory \""},
    {"EmptyDropDirectoryLine", [](const fs::path& g) { SetLine(g / "NODE1.CFG", 1, ""); },
     "NODE1.CFG:1: the drop-file directory is empty"},
    {"BankIsAFile",
     [](const fs::path& g) {
         // The directory has to go before a file can take its name. The path then exists but is of
         // the wrong kind.
         Remove(g / "bank");
         WriteFile((g / "bank").string(), "x");
     },
     "NODE1.CFG:2: the time-bank directory \""},
    {"CoinValueWithABlank", [](const fs::path& g) { SetLine(g / "NODE1.CFG", 4, "2 "); },
     "NODE1.CFG:4: coin value is \"2 \" (it ends in a blank), not a number from 1 to 10: the "
     "door says \"Error: Coin value error, using default of 2\""},
    {"MaxTurnsOutOfRange", [](const fs::path& g) { SetLine(g / "NODE2.CFG", 5, "70000"); },
     "NODE2.CFG:5: hands a day is \"70000\", not a number from 1 to 32000"},
    {"EmptyRoyalFlushPayout", [](const fs::path& g) { SetLine(g / "NODE1.CFG", 15, ""); },
     "NODE1.CFG:15: payout for a royal flush is an empty line, not a number from 1 to 32000: "
     "the door says \"Error: Payout for a royal flush, using default of 90\""},
    {"UnknownSetting", [](const fs::path& g) { SetLine(g / "NODE1.CFG", 17, "COLOUR=RED"); },
     "NODE1.CFG:17: unknown setting COLOUR"},
    {"MalformedSetting", [](const fs::path& g) { SetLine(g / "NODE2.CFG", 16, "DEBUGDIR"); },
     "NODE2.CFG:16: neither a setting (NAME=VALUE) nor a comment"},
    {"BadCharset", [](const fs::path& g) { SetLine(g / "NODE1.CFG", 17, "charset=latin1"); },
     "NODE1.CFG:17: CHARSET=latin1 is not one of CP437, UTF8, UTF-8, AUTO"},
    {"BadCards", [](const fs::path& g) { SetLine(g / "NODE1.CFG", 18, "CARDS=LOADED"); },
     "NODE1.CFG:18: CARDS=LOADED is not one of CLASSIC, STRONG"},
    {"DebugDirMissing",
     [](const fs::path& g) { SetLine(g / "NODE2.CFG", 16, "DEBUGDIR=" + (g / "nolog").string()); },
     "NODE2.CFG:16: DEBUGDIR \""},
    {"DropDirectoryReadOnly", [](const fs::path& g) { ::chmod((g / "node1").c_str(), 0555); },
     "NODE1.CFG:1: the drop-file directory \""},
    {"GameDirectoryReadOnly", [](const fs::path& g) { ::chmod(g.c_str(), 0555); },
     "/game: the game directory cannot be written: permission denied"},
    {"DropDirectoryIsTheBbsOwn",
     [](const fs::path& g) { WriteFile((g / "node2" / "door32.sys").string(), "0\r\n"); },
     "NODE2.CFG:1: the drop-file directory \""},
    {"TwoNodesOneDropDirectory",
     [](const fs::path& g) { SetLine(g / "NODE2.CFG", 1, (g / "node1").string()); },
     "NODE2.CFG:1: the same drop-file directory as NODE1.CFG"},
    {"DisplayFileMissing", [](const fs::path& g) { Remove(g / "YOUWON.ANS"); },
     "YOUWON.ANS: the display file is missing"},
    {"LedgerLineWithoutCount",
     [](const fs::path& g) { WriteFile((g / "TLVN.TRN").string(), "JANE DOE:3\r\nJOHN\r\n"); },
     "TLVN.TRN:2: not a ledger line (NAME:HANDS): \"JOHN\""},
    {"LedgerDateTooShort", [](const fs::path& g) { WriteFile((g / "TLVN.DTE").string(), "ab"); },
     "TLVN.DTE: shorter than its 6 bytes"},
    {"ErrorLogReadOnly",
     [](const fs::path& g) {
         // Written first and locked second: after 0444 an ordinary user could no longer put the
         // text in.
         WriteFile((g / "TLVN_ERR.LOG").string(), "x\r\n");
         ::chmod((g / "TLVN_ERR.LOG").c_str(), 0444);
     },
     "TLVN_ERR.LOG: cannot be written: permission denied"},
    {"ConfigurationIsADirectory",
     [](const fs::path& g) {
         Remove(g / "NODE2.CFG");
         fs::create_directory(g / "NODE2.CFG");
     },
     "NODE2.CFG: cannot be opened: is a directory"},
};

INSTANTIATE_TEST_SUITE_P(Broken, SetupCheck, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

// The door's command line after --: the configuration it names is the one
// checked, and a mistake in it is named by its place.
struct CommandLineCase {
    const char* name;
    // The words after --, which the report counts from 1: in NODE1.CFG /N1 /LOCAL the switch
    // /LOCAL is "command line:3".
    std::vector<std::string> door;
    int exitCode;
    const char* expected;  // a line of the report, or a text it must hold
};

void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << c.name;
}

class SetupCheckCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(SetupCheckCommandLine, NamesTheParameter) {
    TempDir dir{"tv_setup_check_line", TempDir::Cwd::Stay};
    const std::string game = (dir.path / "game").string();
    // The layout is a precondition, so its failure ends the test before the check is run.
    ASSERT_EQ(RunSetup({"--quiet", "--nodes", "2", game}, (dir.path / "s.txt").string()).exitCode,
              0);
    // The game directory stands before the --, the door's own words after it.
    std::vector<std::string> args = {"--check", game, "--"};
    args.insert(args.end(), GetParam().door.begin(), GetParam().door.end());
    const Outcome r = RunSetup(args, (dir.path / "out.txt").string());
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.out;
    EXPECT_NE(r.out.find(GetParam().expected), std::string::npos)
        << "expected: " << GetParam().expected << "\n"
        << r.out;
}

// The first case is the one that must pass: "Checking " shows that the check ran, and exit code 0
// carries the result. NODE7.CFG cannot exist, because the layout has two nodes.
const CommandLineCase kCommandLines[] = {
    {"AsTheBbsShouldGiveIt", {"NODE2.CFG", "/N2", "/DEBUG", "/H5"}, 0, "Checking "},
    {"SwitchFirst",
     {"/N1", "NODE1.CFG"},
     1,
     "command line:1: \"/N1\" comes first, so the door takes it as the configuration's name"},
    {"UnknownSwitch",
     {"NODE1.CFG", "/N1", "/LOCAL"},
     1,
     "command line:3: \"/LOCAL\" is not a switch of the door's"},
    {"DebugInMixedCase",
     {"NODE1.CFG", "/Debug"},
     1,
     "command line:2: \"/Debug\" is ignored: the door takes /DEBUG or /debug only"},
    {"MissingConfiguration", {"NODE7.CFG", "/N7"}, 1, "NODE7.CFG: cannot be opened"},
};

INSTANTIATE_TEST_SUITE_P(Door, SetupCheckCommandLine, ::testing::ValuesIn(kCommandLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SetupCheckEmpty, ADirectoryWithoutConfigurationsFails) {
    TempDir dir{"tv_setup_check_empty", TempDir::Cwd::Stay};
    // The shell creates out.txt inside the checked directory before the program starts, so the
    // directory is not quite empty; what it lacks is a configuration.
    const Outcome r = RunSetup({"--check", dir.path.string()}, (dir.path / "out.txt").string());
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("holds no NODEn.CFG or TLVN.CFG"), std::string::npos) << r.out;
}

}  // namespace
