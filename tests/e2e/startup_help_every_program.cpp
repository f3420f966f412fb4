// Every program answers --help and --version alike: the usage on standard
// output starting with "Usage: <program>" and naming both options, its exit
// codes and its man page, and one version text; each ends with 0 and writes
// nothing on standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness.h"

namespace tv::e2e {
namespace {

struct Program {
    const char* Name;
    const char* Path;
    const char* Page;  // its man page, as the help names it
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a parameter; without it
// a listing would show the struct's raw bytes.
void PrintTo(const Program& p, std::ostream* os) {
    *os << p.Name;
}

struct Outcome {
    // The exit status, or -1 when no temporary directory could be made or the shell did not exit
    // normally; -1 can never pass for the expected 0.
    int Code;
    std::string Out;
    std::string Err;
};

Outcome RunProgram(const std::string& path, const char* arg) {
    // A writable array, because mkdtemp replaces the X's in place.
    char dir[] = "/tmp/tv_help_XXXXXX";
    if (!::mkdtemp(dir)) return {-1, "", "mkdtemp"};
    const std::string out = std::string(dir) + "/out", err = std::string(dir) + "/err";
    // The quotes keep a path with spaces in one piece, but the path itself must hold no
    // apostrophe, and arg reaches the shell unquoted. With /dev/null as input, a program that
    // reads gets end of file instead of holding the test up.
    const std::string cmd = "'" + path + "' " + arg + " >" + out + " 2>" + err + " </dev/null";
    const int status = std::system(cmd.c_str());
    // Both files are read here, before the directory is removed.
    Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileBytes(out), ReadFileBytes(err)};
    std::system(("rm -rf " + std::string(dir)).c_str());
    return r;
}

class EveryProgram : public ::testing::TestWithParam<Program> {};

TEST_P(EveryProgram, HelpAndVersionInOneForm) {
    const Program& p = GetParam();
    const Outcome version = RunProgram(p.Path, "--version");
    EXPECT_EQ(version.Code, 0) << version.Err;
    EXPECT_EQ(version.Out, std::string(p.Name) +
                               " (Tollvane) 1.03\nCopyright (c) 2026 the Tollvane authors; "
                               "released under the MIT licence.\n");
    EXPECT_EQ(version.Err, "");

    const Outcome help = RunProgram(p.Path, "--help");
    EXPECT_EQ(help.Code, 0) << help.Err;
    // Searching backwards from position 0 can match only at the very start, so the result is 0 or
    // npos.
    EXPECT_EQ(help.Out.rfind(std::string("Usage: ") + p.Name + " ", 0), 0u) << help.Out;
    for (const char* item : {"--help", "--version", "Exit", p.Page}) {
        EXPECT_NE(help.Out.find(item), std::string::npos) << item << "\n" << help.Out;
    }
    EXPECT_EQ(help.Err, "");
}

INSTANTIATE_TEST_SUITE_P(Programs, EveryProgram,
                         ::testing::Values(Program{"tollvane", TV_DOOR, "tollvane(6)"},
                                           Program{"tlvn-setup", TV_SETUP, "tlvn-setup(1)"},
                                           Program{"tlvn-mkdrop", TV_MKDROP, "tlvn-mkdrop(1)"},
                                           Program{"tlvn-bridge", TV_BRIDGE, "tlvn-bridge(1)"},
                                           Program{"tlvn-odds", TV_ODDS, "tlvn-odds(1)"},
                                           Program{"tlvn-stats", TV_STATS, "tlvn-stats(1)"}),
                         [](const auto& info) {
                             std::string n = info.param.Name;
                             // GoogleTest allows no hyphen in a test name, so "tlvn-setup" becomes
                             // "tlvn_setup".
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

}  // namespace
}  // namespace tv::e2e
