// Start-up with something other than a readable file in place of TLVN.CFG,
// DORINFO1.DEF or EXITINFO.BBS: a FIFO never holds the door up, a directory,
// a dangling link or an unreadable file ends with its exit code and a
// message that names the file, and an empty or binary drop file is called
// unusable.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>

#include "harness.h"

namespace tv::e2e {
namespace {

namespace fs = std::filesystem;

enum class Put { Directory, DanglingLink, Unreadable, Fifo };

struct BadFileCase {
    const char* Name;
    const char* File;  // relative to the game directory
    Put What;
    int Code;
    const char* Message;  // on the sysop's screen
};

void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.Name;
}

class StartupBadFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(StartupBadFile, EndsWithItsCodeAndNamesTheFile) {
    const BadFileCase& c = GetParam();
    if (c.What == Put::Unreadable && geteuid() == 0) GTEST_SKIP() << "root reads every file";
    DemoNode node;
    const std::string path = node.Path(c.File);
    node.Remove(c.File);
    switch (c.What) {
        case Put::Directory:
            fs::create_directory(path);
            break;
        case Put::DanglingLink:
            fs::create_symlink(node.Path("nowhere"), path);
            break;
        case Put::Unreadable:
            node.WriteFile(c.File, "x\r\n");
            chmod(path.c_str(), 0);
            break;
        case Put::Fifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
    }
    Door door(node.Local());
    EXPECT_EQ(door.WaitExit(std::chrono::seconds(30)), c.Code) << door.Describe();
    EXPECT_TRUE(door.Sysop().Contains("Cannot ")) << door.Describe();
    EXPECT_TRUE(door.Sysop().Contains(c.Message)) << door.Describe();
    EXPECT_FALSE(node.Exists("TLVN.TRN"));
}

INSTANTIATE_TEST_SUITE_P(
    Startup, StartupBadFile,
    ::testing::Values(
        BadFileCase{"ConfigDirectory", "TLVN.CFG", Put::Directory, 2,
                    "Cannot open TLVN.CFG: not a regular file"},
        BadFileCase{"ConfigDanglingLink", "TLVN.CFG", Put::DanglingLink, 2, "Cannot open TLVN.CFG"},
        BadFileCase{"ConfigUnreadable", "TLVN.CFG", Put::Unreadable, 5, "Cannot open TLVN.CFG"},
        BadFileCase{"ConfigFifo", "TLVN.CFG", Put::Fifo, 2,
                    "Cannot open TLVN.CFG: not a regular file"},
        BadFileCase{"DorinfoDirectory", "node/DORINFO1.DEF", Put::Directory, 2,
                    "/node/DORINFO1.DEF: not a regular file"},
        BadFileCase{"DorinfoDanglingLink", "node/DORINFO1.DEF", Put::DanglingLink, 2,
                    "/node/DORINFO1.DEF"},
        BadFileCase{"DorinfoUnreadable", "node/DORINFO1.DEF", Put::Unreadable, 5,
                    "/node/DORINFO1.DEF"},
        BadFileCase{"DorinfoFifo", "node/DORINFO1.DEF", Put::Fifo, 2,
                    "/node/DORINFO1.DEF: not a regular file"},
        BadFileCase{"ExitinfoDirectory", "node/EXITINFO.BBS", Put::Directory, 100,
                    "/node/EXITINFO.BBS: not a regular file"},
        BadFileCase{"ExitinfoDanglingLink", "node/EXITINFO.BBS", Put::DanglingLink, 2,
                    "/node/EXITINFO.BBS"},
        BadFileCase{"ExitinfoUnreadable", "node/EXITINFO.BBS", Put::Unreadable, 5,
                    "/node/EXITINFO.BBS"},
        BadFileCase{"ExitinfoFifo", "node/EXITINFO.BBS", Put::Fifo, 100,
                    "/node/EXITINFO.BBS: shorter than one record"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct UnusableCase {
    const char* Name;
    std::string Bytes;
};

void PrintTo(const UnusableCase& c, std::ostream* os) {
    *os << c.Name;
}

class StartupUnusableDrop : public ::testing::TestWithParam<UnusableCase> {};

// The file reads as twelve lines with no time left, so the door ends as it
// does for any caller without time; the sysop is told why.
TEST_P(StartupUnusableDrop, KeepsItsCodeAndSaysTheDropFileIsUnusable) {
    DemoNode node;
    node.WriteFile("node/DORINFO1.DEF", GetParam().Bytes);
    Door door(node.Local());
    const int code = door.WaitExit(std::chrono::seconds(30));
    EXPECT_TRUE(code == 2 || code == 9) << code;
    EXPECT_TRUE(door.Sysop().Contains("is unusable")) << door.Describe();
    EXPECT_TRUE(door.Sysop().Contains("DORINFO1.DEF")) << door.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Startup, StartupUnusableDrop,
    ::testing::Values(UnusableCase{"Empty", ""}, UnusableCase{"Blank", "\r\n\r\n  \r\n"},
                      UnusableCase{"Binary", std::string("\x01\x00\x02\x00\xff\xfe"
                                                         "\r\n\x00\x00\x00\x10",
                                                         12)}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tv::e2e
