// The door beside the bridge (the same file) runs in a process forked from
// the bridge; a copy of it elsewhere, another file, is loaded afresh. The
// caller's session is the same either way: a hang-up mid-hand (SIGTERM to
// the bridge, as Maximus sends it) settles and is written back, and a
// session refused at start-up writes nothing, with the same exit codes and
// the same files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bridge_fixture.h"

namespace tv::e2e::bridge {
namespace {

enum class Way { Beside, Copy };

struct WayCase {
    const char* Name;
    Way How;
};

void PrintTo(const WayCase& c, std::ostream* os) {
    *os << c.Name;
}

// The door program for the bridge's command line: this build's own, or a
// copy of it in the game directory.
std::string DoorProgram(BbsNode& node, Way way) {
    if (way == Way::Beside) return DoorPath();
    const std::string copy = node.Game().Path("copy-of-tollvane");
    std::filesystem::copy_file(DoorPath(), copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    return copy;
}

// The one child of `pid`, 0 when it has none or more.
pid_t OnlyChild(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> kids;
    for (pid_t k; f >> k;) kids.push_back(k);
    return kids.size() == 1 ? kids[0] : 0;
}

// The file the door's process runs: the bridge's own, or the door's. The
// door is the child of the bridge's write-back process.
std::string DoorProcessFile(pid_t bridge) {
    const pid_t writeBack = OnlyChild(bridge);
    const pid_t door = writeBack ? OnlyChild(writeBack) : 0;
    if (door == 0) return "";
    std::error_code e;
    return std::filesystem::read_symlink("/proc/" + std::to_string(door) + "/exe", e).string();
}

class OwnDoor : public ::testing::TestWithParam<WayCase> {};

TEST_P(OwnDoor, AHangUpMidHandSettlesAndIsWrittenBack) {
    BbsNode node;
    const auto lines = DoorSysLines(kMinutes, 30);
    node.WriteBbs("DOOR.SYS", Join(lines));
    node.StartClockAtAMinute();
    const std::string door = DoorProgram(node, GetParam().How);
    auto c = RunBridge(node, {"--back", "door.sys", node.Bbs("DOOR.SYS")}, {"/H3"}, false, door);
    ASSERT_TRUE(link::AnswerStartupAsCaller(*c)) << c->Describe();
    EXPECT_EQ(DoorProcessFile(c->Pid()),
              std::filesystem::canonical(GetParam().How == Way::Beside ? BridgePath() : door));
    ASSERT_TRUE(DealAHand(*c)) << c->Describe();
    EXPECT_EQ(HangUpLikeMaximus(*c), 1) << c->Describe();  // carrier lost, settled
    EXPECT_EQ(node.DoorTimeLimit(), 20);                   // the bet of 5 coins at 2 minutes
    EXPECT_EQ(node.ReadBbs("DOOR.SYS"), WithBank(lines, 20));
    // The door's drop file as the door left it.
    EXPECT_EQ(node.Game().ReadFile("node/DORINFO1.DEF"),
              "Synchronet\r\nSAM\r\nSYSOP\r\nCOM0\r\n38400 BAUD,N,8,1\r\n0\r\nMARY\r\nCALLER\r\n"
              "SPRINGFIELD, OR\r\n1\r\n50\r\n20\r\n");
}

TEST_P(OwnDoor, ASessionRefusedAtStartUpWritesNothingBack) {
    BbsNode node;
    const std::string before = Join(DoorSysLines(4, 30));  // too little time to play
    node.WriteBbs("DOOR.SYS", before);
    const std::string door = DoorProgram(node, GetParam().How);
    auto c = RunBridge(node, {"--back", "door.sys", node.Bbs("DOOR.SYS")}, {"/H3"}, false, door);
    ASSERT_TRUE(c->WaitText("You do not have enough time left to play Tollvane!")) << c->Describe();
    EXPECT_EQ(c->WaitExit(kEventWait), 9) << c->Describe();
    EXPECT_EQ(node.ReadBbs("DOOR.SYS"), before);
    EXPECT_EQ(node.BbsEntries(), std::vector<std::string>{"DOOR.SYS"});
}

INSTANTIATE_TEST_SUITE_P(Bridge, OwnDoor,
                         ::testing::Values(WayCase{"BesideTheBridge", Way::Beside},
                                           WayCase{"ACopyElsewhere", Way::Copy}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tv::e2e::bridge
