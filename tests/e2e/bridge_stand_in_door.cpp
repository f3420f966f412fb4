// The bridge in front of a stand-in door that plays no game: it sets the
// time limit in its EXITINFO.BBS as a door that settled would (or leaves it
// as a door refused at start-up does), and ends with the exit code it is
// given. The door's exit codes 4, 5 and 9 are refusals at start-up only
// when the record is as the bridge wrote it: 4 and 5 are also run-time
// errors (5 access denied: a ledger write refused) and the write-back's own
// codes after the settlement, and then what the door settled goes back,
// with a line that says so. And before the door starts, the bridge removes the
// temporary copies of DOOR.SYS and MODUSER.DAT that an earlier run, killed
// while writing back, left beside the BBS's file.
#include <fcntl.h>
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

// $1 the configuration (line 1 the door's drop directory), $2 the exit code,
// $3 "refused" to leave the record alone. Else the time limit (offset 1293)
// becomes 100 minutes: 40 more than kMinutes.
const char* kStandIn =
    "#!/bin/sh\n"
    "[ \"$3\" = refused ] && exit \"$2\"\n"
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
    bool Settled;  // the door changed its record: written back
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
        const auto lines = DoorSysLines(kMinutes, 90);
        before = Join(lines);
        node.WriteBbs(drop, before);
        after = WithBank(lines, 90 + kStandInLimit - kMinutes);
        back = {"--back", "door.sys"};
    }
    const std::string changed = k.Maximus ? "lastus.bbs" : drop;
    back.push_back(node.Bbs(drop));
    std::vector<std::string> doorArgs = {std::to_string(k.DoorExit)};
    if (!k.Settled) doorArgs.push_back("refused");
    auto c = RunBridge(node, back, doorArgs, false, door);
    EXPECT_EQ(c->WaitExit(kEventWait), k.DoorExit) << c->Describe();
    EXPECT_EQ(node.DoorTimeLimit(), k.Settled ? kStandInLimit : kMinutes);
    EXPECT_TRUE(node.ReadBbs(changed) == (k.Settled ? after : before)) << c->Describe();
    // An end after the settlement that is no quit, hang-up or time-out is
    // named for the BBS's log; so is a door that could not start (its drop
    // files, 4 and 5: the caller is told too); a refusal (9), which the door
    // told the caller itself, gets no line.
    const std::string log = node.Game().ReadFile(node.Game().Path("bridge.log"));
    const bool named = log.find(
                           "after it settled the caller's time; what it settled is "
                           "written back") != std::string::npos;
    EXPECT_EQ(named, k.Settled && k.DoorExit != 0) << log;
    if (!k.Settled && k.DoorExit == 9) {
        EXPECT_EQ(log, "");
    }
    if (!k.Settled && k.DoorExit != 9) {
        EXPECT_NE(log.find("the door ended with exit code " + std::to_string(k.DoorExit) +
                           " before the game"),
                  std::string::npos)
            << log;
        // Maximus's DOOR32.SYS names the caller's descriptor (DOOR.SYS here
        // is a local session: nobody to tell).
        EXPECT_EQ(c->Wire().find("Tollvane is not available right now") != std::string::npos,
                  k.Maximus);
    }
}

INSTANTIATE_TEST_SUITE_P(Bridge, DoorExit,
                         ::testing::Values(ExitCase{"DoorSysSettled", false, 0, true},
                                           ExitCase{"DoorSysDorinfoMissing", false, 4, false},
                                           ExitCase{"DoorSysExitinfoMissing", false, 5, false},
                                           ExitCase{"DoorSysAccessDeniedAfterPlay", false, 5, true},
                                           ExitCase{"DoorSysDorinfoGoneAtTheEnd", false, 4, true},
                                           ExitCase{"DoorSysDiskWriteError", false, 101, true},
                                           ExitCase{"DoorSysRefused", false, 9, false},
                                           ExitCase{"MaximusSettled", true, 0, true},
                                           ExitCase{"MaximusDorinfoMissing", true, 4, false},
                                           ExitCase{"MaximusExitinfoMissing", true, 5, false},
                                           ExitCase{"MaximusAccessDeniedAfterPlay", true, 5, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The caller's character set the door is started with: the bridge passes
// the bytes through, so a door the sysop gave no setting asks the terminal
// (RV_CHARSET=AUTO); a CHARSET in the door's configuration, or RV_CHARSET
// set for the bridge, is the sysop's choice and stays.
struct CharsetCase {
    const char* Name;
    const char* ConfigLine;   // line 16 of TLVN.CFG, or nullptr
    const char* Environment;  // RV_CHARSET for the bridge, or nullptr
    const char* DoorSees;     // RV_CHARSET in the door's environment, "-" unset
};

void PrintTo(const CharsetCase& c, std::ostream* os) {
    *os << c.Name;
}

class BridgeCharset : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(BridgeCharset, TheDoorAsksTheTerminalUnlessTheSysopChose) {
    const CharsetCase& k = GetParam();
    BbsNode node;
    NodeSetup defaults;
    std::vector<std::string> values = defaults.Values;
    if (k.ConfigLine) values.push_back(k.ConfigLine);
    node.Game().WriteConfig(values);
    const std::string door = node.Game().Path("charset.sh");
    node.Game().WriteFile(door,
                          "#!/bin/sh\nprintf '%s' \"${RV_CHARSET--}\" > charset.txt\nexit 9\n");
    chmod(door.c_str(), 0755);
    node.WriteBbs("DOOR.SYS", Join(DoorSysLines(kMinutes, 30)));
    std::vector<std::pair<std::string, std::string>> env;
    if (k.Environment) env.push_back({"RV_CHARSET", k.Environment});
    auto c = RunBridge(node, {"--back", "door.sys", node.Bbs("DOOR.SYS")}, {}, false, door, env);
    EXPECT_EQ(c->WaitExit(kEventWait), 9) << c->Describe();
    EXPECT_EQ(node.Game().ReadFile("charset.txt"), k.DoorSees);
}

INSTANTIATE_TEST_SUITE_P(
    Bridge, BridgeCharset,
    ::testing::Values(CharsetCase{"NoSetting", nullptr, nullptr, "AUTO"},
                      CharsetCase{"InTheConfiguration", " charset = cp437", nullptr, "-"},
                      CharsetCase{"InTheEnvironment", nullptr, "UTF8", "UTF8"},
                      CharsetCase{"CommentedOut", "; CHARSET=CP437", nullptr, "AUTO"}),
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
    const auto lines = DoorSysLines(kMinutes, 90);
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
    const std::string hex = ".0123456789abcdef";
    leave(".DOOR.SYS." + dead + hex + ".new");
    leave(".MODUSER.DAT." + dead + hex + ".new");
    // These stay: a running process's copy, names that are not exactly the
    // bridge's, and what is no ordinary file.
    const std::vector<std::string> kept = {
        ".DOOR.SYS." + std::to_string(live) + hex + ".new",
        ".DOOR.SYS." + dead + hex + ".new.old",
        ".DOOR.SYS.0" + dead + hex + ".new",
        ".DOOR.SYS." + dead + "x" + hex + ".new",
        ".DOOR.SYS." + dead + ".new",
        ".DOOR.SYS." + dead + ".0123456789abcde.new",
        ".DOOR.SYS." + dead + ".0123456789ABCDEF.new",
        ".DOOR.SYS." + hex + ".new",
        "DOOR.SYS." + dead + hex + ".new",
        ".door.sys." + dead + hex + ".new",
        ".DOOR32.SYS." + dead + hex + ".new",
        ".DOOR.SYS." + std::to_string(EndedPid()) + hex + ".new",  // a directory
        ".DOOR.SYS." + std::to_string(EndedPid()) + hex + ".new",  // a symbolic link
    };
    for (std::size_t i = 0; i + 2 < kept.size(); ++i) leave(kept[i]);
    std::filesystem::create_directory(node.Bbs(kept[kept.size() - 2]));
    std::filesystem::create_symlink("DOOR.SYS", node.Bbs(kept.back()));

    auto c = RunBridge(node, {"--back", "door.sys", node.Bbs("DOOR.SYS")}, {"0"}, false, door);
    EXPECT_EQ(c->WaitExit(kEventWait), 0) << c->Describe();
    kill(live, SIGKILL);
    waitpid(live, nullptr, 0);

    std::vector<std::string> want = kept;
    want.push_back("DOOR.SYS");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(node.BbsEntries(), want);
    // The write-back itself went as ever.
    EXPECT_EQ(node.ReadBbs("DOOR.SYS"), WithBank(lines, 90 + kStandInLimit - kMinutes));
}

// What the bridge is handed that it cannot use gets one line and an exit
// code of its own, never a wait: a FIFO as the BBS's drop file (the BBS
// would wait for the door without end), and a DOOR32.SYS whose descriptor
// is not open in the bridge (the door would start on no connection and end
// as if the caller had dropped carrier).
TEST(BridgeRefuses, WhatItCannotUseWithOneLine) {
    struct Case {
        const char* Name;
        const char* Drop;
        std::vector<std::string> Back;
        int Exit;
        const char* Line;
    };
    const Case cases[] = {
        {"FifoDropFile", "DOOR.SYS", {"--back", "none"}, 241, "DOOR.SYS: not a regular file"},
        {"Door32DescriptorNotOpen",
         "door32.sys",
         {"--back", "none"},
         240,
         "door32.sys: DOOR32.SYS line 2 names descriptor 9, which is not open"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        BbsNode node;
        const std::string door = WriteStandIn(node);
        if (std::string(k.Name) == "FifoDropFile") {
            ASSERT_EQ(mkfifo(node.Bbs(k.Drop).c_str(), 0666), 0);
        } else {
            node.WriteBbs(k.Drop, "2\n9\n115200\nMystic\n12\nA Caller\nAc\n100\n60\n1\n1\n");
        }
        std::vector<std::string> args = k.Back;
        args.push_back(node.Bbs(k.Drop));
        auto c = RunBridge(node, args, {"0"}, false, door);
        EXPECT_EQ(c->WaitExit(kEventWait), k.Exit) << c->Describe();
        const std::string log = node.Game().ReadFile(node.Game().Path("bridge.log"));
        EXPECT_NE(log.find(k.Line), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
}

// The node's door still runs for an earlier caller: the bridge leaves its
// drop files alone, tells this caller on the connection, runs nothing and
// ends with 249.
TEST(BridgeRefuses, ANodeWhoseDoorStillRunsTellsTheCaller) {
    BbsNode node;
    const std::string door = WriteStandIn(node);
    const auto lines = DoorSysLines(kMinutes, 30);
    node.WriteBbs("DOOR.SYS", Join(lines));
    std::filesystem::create_directories(node.Game().DropDir());
    const int held = ::open((node.Game().DropDir() + "/TLVNNODE.LCK").c_str(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &l), 0);
    auto c =
        RunBridge(node, {"--back", "door.sys", node.Bbs("DOOR.SYS")}, {"0", "/H3"}, false, door);
    EXPECT_EQ(c->WaitExit(kEventWait), 249) << c->Describe();
    EXPECT_TRUE(c->CallerScreen().Contains(
        "Tollvane is already running on this node.  Please try again later."))
        << c->Describe();
    EXPECT_FALSE(node.Game().Exists(node.Game().DropDir() + "/EXITINFO.BBS"));
    EXPECT_EQ(node.ReadBbs("DOOR.SYS"), Join(lines));
    const std::string log = node.Game().ReadFile(node.Game().Path("bridge.log"));
    EXPECT_NE(log.find("the door is already running on this node"), std::string::npos) << log;
    ::close(held);
}

}  // namespace
}  // namespace tv::e2e::bridge
