// A second local user who can write the BBS's node directory or the door's
// drop directory (a shared group) attacks the bridge, which runs as the
// BBS's user: a symbolic link swapped in for Maximus's lastus.bbs during the
// session, aimed at a private file of the BBS user's; symbolic links sprayed
// under the temporary names the drop files were written through. Nothing
// outside the node's own files is written.
//
// The test runs the bridge and the attacker as two users of its own making
// (setpriv with numeric ids: nothing is added to the system's user list),
// which needs root; elsewhere it skips.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bridge_fixture.h"

namespace tv::e2e::bridge {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kBbsUser = 54001;
constexpr uid_t kAttacker = 54002;
constexpr gid_t kSharedGroup = 54000;
const char* kSetpriv = "/usr/bin/setpriv";

std::vector<std::string> As(uid_t uid) {
    return {kSetpriv, "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(kSharedGroup),
            "--clear-groups"};
}

// Runs a shell command as the attacker; true when it succeeded.
bool AsAttacker(const std::string& dir, const std::string& command) {
    std::string line;
    for (const std::string& a : As(kAttacker)) line += a + " ";
    line += "sh -c 'cd " + dir + " && " + command + "'";
    return std::system(line.c_str()) == 0;
}

// Calls `plant` for each of the next 300 process numbers, in a child
// process that has become the attacker.
bool SprayAsAttacker(const std::function<void(long)>& plant) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        long last = 0;
        std::ifstream("/proc/sys/kernel/ns_last_pid") >> last;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kSharedGroup, kSharedGroup, kSharedGroup) ||
            ::setresuid(kAttacker, kAttacker, kAttacker) != 0 || last <= 0)
            ::_exit(1);
        for (long p = last + 1; p <= last + 300; ++p) plant(p);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The BBS user's private file, outside every directory the attacker can write.
struct Victim {
    std::string path;
    std::string bytes = PatternBytes(300);
};

class SecondUser : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "two users of the test's own need root";
        if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << kSetpriv << " is not installed";
        root = node.Game().Dir();
        // The game directory and everything in it belongs to the BBS user;
        // the node directory and the door's drop directory are writable by
        // the shared group, so the attacker can put names there.
        fs::create_directories(node.Game().DropDir());
        fs::create_directories(root + "/private");
        ::chmod(root.c_str(), 0755);
        for (const auto& e : fs::recursive_directory_iterator(root))
            ::lchown(e.path().c_str(), kBbsUser, kSharedGroup);
        ::lchown(root.c_str(), kBbsUser, kSharedGroup);
        for (const std::string& shared : {node.BbsDir(), node.Game().DropDir()})
            ::chmod(shared.c_str(), 0770);
        ::chmod((root + "/private").c_str(), 0700);
        victim.path = root + "/private/secret";
        node.Game().WriteFile(victim.path, victim.bytes);
        ::chown(victim.path.c_str(), kBbsUser, kSharedGroup);
        ::chmod(victim.path.c_str(), 0600);
    }
    // A file the BBS user owns.
    void Own(const std::string& path) const { ::chown(path.c_str(), kBbsUser, kSharedGroup); }

    BbsNode node;
    std::string root;
    Victim victim;
};

// Settles as a door would (time limit 100), then waits until the test has
// let the attacker act ($dir/GO appears) before it ends.
const char* kSlowStandIn =
    "#!/bin/sh\n"
    "dir=$(head -n 1 \"$1\" | tr -d '\\r')\n"
    "printf '\\144\\000' | dd of=\"$dir/EXITINFO.BBS\" bs=1 seek=1293 conv=notrunc status=none "
    "|| exit 99\n"
    "while [ ! -e \"$dir/GO\" ]; do sleep 0.02; done\n"
    "exit 0\n";

TEST_F(SecondUser, ALastusSwappedForALinkMidSessionIsNotWrittenThrough) {
    const std::string door = node.Game().Path("standin.sh");
    node.Game().WriteFile(door, kSlowStandIn);
    ::chmod(door.c_str(), 0755);
    Own(door);
    node.WriteBbs("door32.sys", "2\n3\n115200\nMaximus 3.03\n12\nMax Caller\nMaxc\n100\n" +
                                    std::to_string(kMinutes) + "\nANSI\n1\n");
    std::string lastus = PatternBytes(1200);
    PutU16(lastus, 110, kMinutes);
    node.WriteBbs("lastus.bbs", lastus);
    Own(node.Bbs("door32.sys"));
    Own(node.Bbs("lastus.bbs"));

    auto c =
        RunBridge(node, {"--back", "maximus=" + node.Bbs("lastus.bbs"), node.Bbs("door32.sys")}, {},
                  false, door, {}, As(kBbsUser));
    // The door has settled; now the attacker swaps the file for a link.
    ASSERT_TRUE(c->WaitUntil([&] { return node.DoorTimeLimit() == 100; }, "the settlement"))
        << c->Describe();
    ASSERT_TRUE(
        AsAttacker(node.BbsDir(), "rm -f lastus.bbs && ln -s " + victim.path + " lastus.bbs"));
    node.Game().WriteFile(node.Game().DropDir() + "/GO", "");
    EXPECT_EQ(c->WaitExit(kEventWait), 248) << c->Describe();
    EXPECT_TRUE(node.Game().ReadFile(victim.path) == victim.bytes) << "the private file changed";
    const std::string log = node.Game().ReadFile(node.Game().Path("bridge.log"));
    EXPECT_NE(log.find("a symbolic link or a file put in its place by another user"),
              std::string::npos)
        << log;
}

TEST_F(SecondUser, LinksSprayedUnderTemporaryNamesAreNeverFollowed) {
    const std::string door = node.Game().Path("standin.sh");
    node.Game().WriteFile(door, "#!/bin/sh\nexit 0\n");
    ::chmod(door.c_str(), 0755);
    Own(door);
    const auto lines = DoorSysLines(kMinutes, 30);
    node.WriteBbs("DOOR.SYS", Join(lines));
    Own(node.Bbs("DOOR.SYS"));
    // The names the drop files (and DOOR.SYS's new copy) used to be
    // written through, for the next few hundred process numbers; made by
    // one process of the attacker's, so that the numbers stay ahead.
    ASSERT_TRUE(SprayAsAttacker([&](long pid) {
        const std::string p = std::to_string(pid);
        for (const char* name : {"DORINFO1.DEF", "EXITINFO.BBS"})
            ::symlink(victim.path.c_str(),
                      (node.Game().DropDir() + "/." + name + "." + p + ".tmp").c_str());
        ::symlink(victim.path.c_str(), (node.BbsDir() + "/.DOOR.SYS." + p + ".new").c_str());
    }));

    auto c = RunBridge(node, {"--back", "door.sys", node.Bbs("DOOR.SYS")}, {"/H3"}, false, door, {},
                       As(kBbsUser));
    EXPECT_EQ(c->WaitExit(kEventWait), 0) << c->Describe();
    EXPECT_TRUE(node.Game().ReadFile(victim.path) == victim.bytes) << "the private file changed";
    EXPECT_EQ(node.Game().ReadFile(node.Game().DropDir() + "/EXITINFO.BBS").size(), 2363u);
}

}  // namespace
}  // namespace tv::e2e::bridge
