// The bridge in front of a stand-in door that plays no game: it sets the
// time limit in its EXITINFO.BBS as a door that settled would, and ends with
// the exit code it is given. After the door's exit codes 4 and 5 (a drop
// file missing) and 9 (the session refused) nothing is written back, however
// the record changed. And before the door starts, the bridge removes the
// temporary copies of DOOR.SYS and MODUSER.DAT that an earlier run, killed
// while writing back, left beside the BBS's file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bridge_fixture.h"

namespace tv::e2e::bridge {
namespace {

// $1 the configuration (line 1 the door's drop directory), $2 the exit code.
// The time limit (offset 1293) becomes 100 minutes: 40 more than kMinutes.
const char* kStandIn =
    "#!/bin/sh\n"
    "dir=$(head -n 1 \"$1\" | tr -d '\\r')\n"
    "printf '\\144\\000' | dd of=\"$dir/EXITINFO.BBS\" bs=1 seek=1293 conv=notrunc status=none "
    "|| exit 99\n"
    "exit \"$2\"\n";
constexpr long kStandInLimit = 100;

std::string WriteStandIn(BbsNode& node) {
    const std::string path = node.Game().Path("standin.sh");
    node.Game().WriteFile(path, kStandIn);
    chmod(path.c_str(), 0755);
    return path;
}

std::string MaximusDoor32() {
    return "2\n3\n115200\nMaximus 3.03\n12\nMax Caller\nMaxc\n100\n" + std::to_string(kMinutes) +
           "\nANSI\n1\n";
}

std::string LastUs(uint16_t timeRemaining) {
    std::string b = PatternBytes(1200);
    PutU16(b, 110, timeRemaining);
    return b;
}

struct ExitCase {
    const char* Name;
    bool Maximus;  // else DOOR.SYS line 42
    int DoorExit;
    bool WrittenBack;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.Name;
}

class DoorExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(DoorExit, WritesBackOnlyWhatTheDoorSettled) {
    const ExitCase& k = GetParam();
    BbsNode node;
    const std::string door = WriteStandIn(node);
    std::string drop, before, after;
    std::vector<std::string> back;
    if (k.Maximus) {
        drop = "door32.sys";
        node.WriteBbs(drop, MaximusDoor32());
        before = LastUs(kMinutes);
        node.WriteBbs("lastus.bbs", before);
        after = LastUs(kStandInLimit);
        back = {"--back", "maximus=" + node.Bbs("lastus.bbs")};
    } else {
        drop = "DOOR.SYS";
        const auto lines = DoorSysLines(kMinutes, 30);
        before = Join(lines);
        node.WriteBbs(drop, before);
        after = WithBank(lines, 30 + kStandInLimit - kMinutes);
        back = {"--back", "door.sys"};
    }
    const std::string changed = k.Maximus ? "lastus.bbs" : drop;
    back.push_back(node.Bbs(drop));
    auto c = RunBridge(node, back, {std::to_string(k.DoorExit)}, false, door);
    EXPECT_EQ(c->WaitExit(std::chrono::seconds(10)), k.DoorExit) << c->Describe();
    // The stand-in changed its record in every case.
    EXPECT_EQ(node.DoorTimeLimit(), kStandInLimit);
    EXPECT_TRUE(node.ReadBbs(changed) == (k.WrittenBack ? after : before)) << c->Describe();
}

INSTANTIATE_TEST_SUITE_P(Bridge, DoorExit,
                         ::testing::Values(ExitCase{"DoorSysSettled", false, 0, true},
                                           ExitCase{"DoorSysDorinfoMissing", false, 4, false},
                                           ExitCase{"DoorSysExitinfoMissing", false, 5, false},
                                           ExitCase{"DoorSysRefused", false, 9, false},
                                           ExitCase{"MaximusSettled", true, 0, true},
                                           ExitCase{"MaximusDorinfoMissing", true, 4, false},
                                           ExitCase{"MaximusExitinfoMissing", true, 5, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A process that has ended (and been reaped): its number runs nothing.
pid_t EndedPid() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    int st = 0;
    waitpid(pid, &st, 0);
    return pid;
}

TEST(BridgeLeftovers, CopiesOfAKilledRunAreRemovedAndNothingElse) {
    BbsNode node;
    const std::string door = WriteStandIn(node);
    const auto lines = DoorSysLines(kMinutes, 30);
    node.WriteBbs("DOOR.SYS", Join(lines));
    // A bridge still running in this directory.
    const pid_t live = fork();
    if (live == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(live, 0);
    const std::string dead = std::to_string(EndedPid());
    auto leave = [&](const std::string& name) {
        node.WriteBbs(name, Join(lines));
        chmod(node.Bbs(name).c_str(), 0600);
    };
    // A killed run's copies: they go.
    leave(".DOOR.SYS." + dead + ".new");
    leave(".MODUSER.DAT." + dead + ".new");
    // These stay: a running process's copy, names that are not exactly the
    // bridge's, and what is no ordinary file.
    const std::vector<std::string> kept = {
        ".DOOR.SYS." + std::to_string(live) + ".new",
        ".DOOR.SYS." + dead + ".new.old",
        ".DOOR.SYS.0" + dead + ".new",
        ".DOOR.SYS." + dead + "x.new",
        ".DOOR.SYS..new",
        "DOOR.SYS." + dead + ".new",
        ".door.sys." + dead + ".new",
        ".DOOR32.SYS." + dead + ".new",
        ".DOOR.SYS." + std::to_string(EndedPid()) + ".new",  // a directory
        ".DOOR.SYS." + std::to_string(EndedPid()) + ".new",  // a symbolic link
    };
    for (std::size_t i = 0; i + 2 < kept.size(); ++i) leave(kept[i]);
    std::filesystem::create_directory(node.Bbs(kept[kept.size() - 2]));
    std::filesystem::create_symlink("DOOR.SYS", node.Bbs(kept.back()));

    auto c = RunBridge(node, {"--back", "door.sys", node.Bbs("DOOR.SYS")}, {"0"}, false, door);
    EXPECT_EQ(c->WaitExit(std::chrono::seconds(10)), 0) << c->Describe();
    kill(live, SIGKILL);
    waitpid(live, nullptr, 0);

    std::vector<std::string> want = kept;
    want.push_back("DOOR.SYS");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(node.BbsEntries(), want);
    // The write-back itself went as ever.
    EXPECT_EQ(node.ReadBbs("DOOR.SYS"), WithBank(lines, 30 + kStandInLimit - kMinutes));
}

}  // namespace
}  // namespace tv::e2e::bridge
