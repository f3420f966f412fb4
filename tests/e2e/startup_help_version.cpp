// --help and --version as the door's only parameter print their text on
// standard output and end with 0 before anything else happens (no drop file
// is read, no debug log is written, the terminal is left alone). Any other
// command line is the usual one: the first parameter names the
// configuration file, so "--helpx", "--HELP" or "--help" followed by a
// switch are configuration files that are not there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "harness.h"

namespace tv::e2e {
namespace {

Door RunHeadless(const DemoNode& node, std::vector<std::string> args,
                 std::vector<std::pair<std::string, std::string>> env = {}) {
    DoorSetup d = node.Local();
    d.Mode = Console::Headless;
    d.Args = std::move(args);
    d.Env = std::move(env);
    return Door(d);
}

TEST(StartupHelp, HelpAloneGivesTheUsageAndExitsZero) {
    DemoNode node;
    const std::string dorinfo = node.ReadFile(node.DropDir() + "/DORINFO1.DEF");
    // A copy of the door of its own, so that a debug log would show beside it.
    ASSERT_EQ(::mkdir(node.Path("bin").c_str(), 0755), 0);
    node.WriteFile("bin/tollvane", ReadFileBytes(DoorPath()));
    ASSERT_EQ(::chmod(node.Path("bin/tollvane").c_str(), 0755), 0);
    DoorSetup d = node.Local();
    d.Exe = node.Path("bin/tollvane");
    d.Mode = Console::Headless;
    d.Args = {"--help"};
    d.Env = {{"RV_DEBUG", "ON"}};
    Door door(d);
    ASSERT_EQ(door.WaitExit(), 0) << door.Describe();
    const std::string& out = door.Stdout();
    EXPECT_EQ(out.rfind("Usage: tollvane [CONFIG] [/N<node>] [/DEBUG] [/H<handle>] [/STDIO]\n", 0),
              0u)
        << out;
    for (const char* item : {"/STDIO", "RV_TELNET", "9 refused", "tollvane(6)"}) {
        EXPECT_NE(out.find(item), std::string::npos) << item << "\n" << out;
    }
    // Plain text for a terminal or a pager: no escape sequence, LF line ends.
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(out.find('\r'), std::string::npos);
    EXPECT_EQ(door.Stderr(), "");
    // Nothing else ran: no debug log, no error log, the drop file as it was.
    EXPECT_FALSE(node.Exists("bin/DEBUG001.RVD"));
    EXPECT_FALSE(node.Exists("TLVN_ERR.LOG"));
    EXPECT_EQ(node.ReadFile(node.DropDir() + "/DORINFO1.DEF"), dorinfo);
}

TEST(StartupHelp, VersionAloneGivesTheVersionAndExitsZero) {
    DemoNode node;
    Door door(RunHeadless(node, {"--version"}));
    ASSERT_EQ(door.WaitExit(), 0) << door.Describe();
    EXPECT_EQ(door.Stdout(),
              "tollvane (Tollvane) 1.03\n"
              "Copyright (c) 2026 the Tollvane authors; released under the MIT licence.\n");
    EXPECT_EQ(door.Stderr(), "");
}

struct ConfigNameCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Config;  // the configuration file's name, as the door reports it
};

void PrintTo(const ConfigNameCase& c, std::ostream* os) {
    *os << c.Name;
}

class StartupNotHelp : public ::testing::TestWithParam<ConfigNameCase> {};

TEST_P(StartupNotHelp, IsAConfigurationFileName) {
    DemoNode node;
    Door door(RunHeadless(node, GetParam().Args));
    EXPECT_EQ(door.WaitExit(), 9) << door.Describe();
    EXPECT_NE(door.Stderr().find(std::string("Serious error: Cannot open configuration file: ") +
                                 GetParam().Config),
              std::string::npos)
        << door.Describe();
    EXPECT_EQ(door.Stdout().find("Usage:"), std::string::npos) << door.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupNotHelp,
    ::testing::Values(ConfigNameCase{"HelpWithALetterMore", {"--helpx"}, "--HELPX"},
                      ConfigNameCase{"HelpInCapitals", {"--HELP"}, "--HELP"},
                      ConfigNameCase{"HelpBeforeASwitch", {"--help", "/N2"}, "--HELP"},
                      ConfigNameCase{
                          "VersionAfterAConfiguration", {"NONE.CFG", "--version"}, "NONE.CFG"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tv::e2e
