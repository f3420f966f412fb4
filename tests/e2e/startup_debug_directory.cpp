// Where /DEBUG writes its log: next to the program unless the sysop names a
// directory, with RV_DEBUGDIR or the configuration's DEBUGDIR setting (for
// boards that give the door an environment of their own). The place is
// settled before the first line, so the whole log is in one file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "harness.h"

namespace tv::e2e {
namespace {

const std::vector<std::string> kValues = {"2",  "100", "500", "5",  "15", "20",
                                          "25", "30",  "35",  "50", "70", "90"};

struct DebugDirCase {
    const char* Name;
    const char* Setting;   // line 16 of the configuration, "" for none
    const char* Env;       // RV_DEBUGDIR, nullptr for unset
    const char* Expected;  // where DEBUG002.RVD lands, under the game directory
};

void PrintTo(const DebugDirCase& c, std::ostream* os) {
    *os << c.Name;
}

class StartupDebugDirectory : public ::testing::TestWithParam<DebugDirCase> {};

TEST_P(StartupDebugDirectory, TheLogGoesWhereTheSysopSaid) {
    const DebugDirCase& c = GetParam();
    DemoNode node;
    // A copy of the door of its own, so that its own directory is known.
    ASSERT_EQ(::mkdir(node.Path("bin").c_str(), 0755), 0);
    node.WriteFile("bin/tollvane", ReadFileBytes(DoorPath()));
    ASSERT_EQ(::chmod(node.Path("bin/tollvane").c_str(), 0755), 0);
    for (const char* d : {"logs", "envlogs"}) ASSERT_EQ(::mkdir(node.Path(d).c_str(), 0755), 0);
    std::vector<std::string> values = kValues;
    if (*c.Setting) values.push_back(c.Setting);
    node.WriteConfig(values);
    // No drop file: the door writes its start-up trace and stops with 4.
    node.Remove(node.DropDir() + "/DORINFO1.DEF");
    DoorSetup d = node.Local();
    d.Exe = node.Path("bin/tollvane");
    d.Mode = Console::Headless;
    d.Args = {"TLVN.CFG", "/DEBUG", "/N2"};
    if (c.Env) d.Env = {{"RV_DEBUGDIR", c.Env[0] == '/' ? c.Env : node.Path(c.Env)}};
    Door door(d);
    ASSERT_EQ(door.WaitExit(), 4) << door.Describe();
    const std::string log = node.ReadFile(c.Expected);
    EXPECT_NE(log.find("GetThisNode = 002"), std::string::npos) << c.Expected << ":\n" << log;
    EXPECT_NE(log.find("Could not find "), std::string::npos) << log;
    for (const char* other : {"bin/DEBUG002.RVD", "logs/DEBUG002.RVD", "envlogs/DEBUG002.RVD"}) {
        if (std::string(other) != c.Expected) {
            EXPECT_FALSE(node.Exists(other)) << other;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupDebugDirectory,
    ::testing::Values(
        DebugDirCase{"NextToTheProgram", "", nullptr, "bin/DEBUG002.RVD"},
        DebugDirCase{"ConfigurationSetting", "DEBUGDIR=logs", nullptr, "logs/DEBUG002.RVD"},
        DebugDirCase{"SettingInAnyCase", " debugdir = logs ", nullptr, "logs/DEBUG002.RVD"},
        DebugDirCase{"EnvironmentBeforeTheSetting", "DEBUGDIR=logs", "envlogs",
                     "envlogs/DEBUG002.RVD"},
        DebugDirCase{"EnvironmentAlone", "", "envlogs", "envlogs/DEBUG002.RVD"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tv::e2e
