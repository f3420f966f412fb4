// The door beside the bridge (the same file, of the build the bridge
// carries) runs in a process forked from the bridge; a copy of it elsewhere,
// another file, is loaded afresh, and so is another build of tollvane put
// beside the bridge (a newer door copied next to an older bridge). The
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

enum class Way {
    Beside,      // this build's door beside this build's bridge
    Copy,        // this build's door copied elsewhere
    CopiedPair,  // the bridge and the door copied together to another directory
    OtherBuild,  // a copy of the bridge beside a tollvane of another build
};

struct WayCase {
    const char* Name;
    Way How;
};

void PrintTo(const WayCase& c, std::ostream* os) {
    *os << c.Name;
}

void CopyProgram(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to);
    std::filesystem::permissions(to, std::filesystem::perms::owner_all);
}

// `program` with its GNU build-id changed: another build, as far as any
// check of the build-id can tell. False when it has no such note.
bool ChangeBuildId(const std::string& program) {
    std::string bytes = ReadFileBytes(program);
    // The note's header (name size 4, descriptor size 20, type 3) and name.
    static const std::string kNote("\x04\0\0\0\x14\0\0\0\x03\0\0\0GNU\0", 16);
    const std::size_t at = bytes.find(kNote);
    if (at == std::string::npos) return false;
    bytes[at + kNote.size()] ^= 0x5a;
    std::ofstream(program, std::ios::binary | std::ios::trunc) << bytes;
    return true;
}

struct Programs {
    std::string Bridge;
    std::string Door;
    std::string DoorProcess;  // the file the door's process should run
};

// The bridge and the door program for its command line, laid out `way`.
Programs LayOut(BbsNode& node, Way way) {
    const std::string copy = node.Game().Path("copy-of-tollvane");
    const std::string bin = node.Game().Path("bin");
    switch (way) {
        case Way::Beside:
            return {BridgePath(), DoorPath(), BridgePath()};
        case Way::Copy:
            CopyProgram(DoorPath(), copy);
            return {BridgePath(), copy, copy};
        case Way::CopiedPair:
        case Way::OtherBuild:
            std::filesystem::create_directories(bin);
            CopyProgram(BridgePath(), bin + "/tlvn-bridge");
            CopyProgram(DoorPath(), bin + "/tollvane");
            if (way == Way::CopiedPair)
                return {bin + "/tlvn-bridge", bin + "/tollvane", bin + "/tlvn-bridge"};
            EXPECT_TRUE(ChangeBuildId(bin + "/tollvane")) << "tollvane has no GNU build-id";
            return {bin + "/tlvn-bridge", bin + "/tollvane", bin + "/tollvane"};
    }
    return {};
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
    const Programs p = LayOut(node, GetParam().How);
    auto c = RunBridge(node, {"--back", "door.sys", node.Bbs("DOOR.SYS")}, {"/H3"}, false, p.Door,
                       {}, {}, p.Bridge);
    ASSERT_TRUE(link::AnswerStartupAsCaller(*c)) << c->Describe();
    EXPECT_EQ(DoorProcessFile(c->Pid()), std::filesystem::canonical(p.DoorProcess));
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
    const Programs p = LayOut(node, GetParam().How);
    auto c = RunBridge(node, {"--back", "door.sys", node.Bbs("DOOR.SYS")}, {"/H3"}, false, p.Door,
                       {}, {}, p.Bridge);
    ASSERT_TRUE(c->WaitText("You do not have enough time left to play Tollvane!")) << c->Describe();
    EXPECT_EQ(c->WaitExit(kEventWait), 9) << c->Describe();
    EXPECT_EQ(node.ReadBbs("DOOR.SYS"), before);
    EXPECT_EQ(node.BbsEntries(), std::vector<std::string>{"DOOR.SYS"});
}

INSTANTIATE_TEST_SUITE_P(Bridge, OwnDoor,
                         ::testing::Values(WayCase{"BesideTheBridge", Way::Beside},
                                           WayCase{"ACopyElsewhere", Way::Copy},
                                           WayCase{"BothCopiedElsewhere", Way::CopiedPair},
                                           WayCase{"AnotherBuildBeside", Way::OtherBuild}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tv::e2e::bridge
