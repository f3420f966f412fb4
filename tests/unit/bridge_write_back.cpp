// The bridge's write-back channels on the BBSes' files: the number changed
// and every other byte kept, the limits of each field, the checks made
// before the door runs, and files that are replaced keeping their
// permissions while shared records keep their inode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bridge/back_channel.h"
#include "bridge/bbs_caller.h"
#include "support_files.h"
#include "support_temp_dir.h"

namespace tv::bridge {
namespace {

using tv::testing::ReadFile;
using tv::testing::WriteFile;

// A 52-line DOOR.SYS with `line42` as line 42, CR LF or LF.
std::string DoorSys(const std::string& line42, const char* end = "\r\n") {
    std::vector<std::string> l(52, "0");
    l[13] = "SECRET";
    l[41] = line42;
    return tv::testing::JoinLines(l, end);
}

BbsCaller DoorSysCaller() {
    BbsCaller c;
    c.Type = DropType::DoorSys;
    c.LineCount = 52;
    c.TimeCredits = 0;
    c.UserNumber = 2;
    return c;
}

// CheckBackChannel on a channel just parsed.
std::string CheckNew(std::string_view word, const std::string& drop, const BbsCaller& c) {
    BackChannel ch = *ParseBackChannel(word, drop);
    return CheckBackChannel(ch, c);
}

std::string Write(const BackChannel& ch, const BbsCaller& c, long delta) {
    std::string done;
    return WriteBack(ch, c, delta, done);
}

struct BankCase {
    const char* Name;
    std::string Before, After;
    long Delta;
};

class DoorSysLine42 : public ::testing::TestWithParam<BankCase> {};

TEST_P(DoorSysLine42, OnlyTheNumberChanges) {
    tv::testing::TempDir dir("tv_bridge_back");
    const BankCase& k = GetParam();
    ASSERT_TRUE(WriteFile("DOOR.SYS", k.Before));
    BackChannel ch = *ParseBackChannel("door.sys", "DOOR.SYS");
    EXPECT_EQ(CheckBackChannel(ch, DoorSysCaller()), "");
    EXPECT_EQ(Write(ch, DoorSysCaller(), k.Delta), "");
    EXPECT_EQ(ReadFile("DOOR.SYS"), k.After);
}

INSTANTIATE_TEST_SUITE_P(
    Bridge, DoorSysLine42,
    ::testing::Values(BankCase{"Gain", DoorSys("30"), DoorSys("45"), 15},
                      BankCase{"Loss", DoorSys("30"), DoorSys("20"), -10},
                      BankCase{"NeverBelowZero", DoorSys("4"), DoorSys("0"), -10},
                      BankCase{"MoreDigits", DoorSys("95", "\n"), DoorSys("105", "\n"), 10},
                      BankCase{"BlanksKept", DoorSys(" 7 "), DoorSys(" 9 "), 2},
                      BankCase{"NoLastLineEnd", DoorSys("7").substr(0, DoorSys("7").size() - 2),
                               DoorSys("8").substr(0, DoorSys("8").size() - 2), 1}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(BridgeWriteBack, DoorSysKeepsItsPermissionsAndLeavesNoTemporaryFile) {
    tv::testing::TempDir dir("tv_bridge_back");
    ASSERT_TRUE(WriteFile("DOOR.SYS", DoorSys("30")));
    ASSERT_EQ(chmod("DOOR.SYS", 0640), 0);
    const BackChannel ch = *ParseBackChannel("door.sys", dir.path.string() + "/DOOR.SYS");
    EXPECT_EQ(Write(ch, DoorSysCaller(), 5), "");
    struct stat st {};
    ASSERT_EQ(stat("DOOR.SYS", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(BridgeWriteBack, DoorSysThatChangedUnderneathIsLeftAsItIs) {
    tv::testing::TempDir dir("tv_bridge_back");
    const std::string odd = DoorSys("lots");
    ASSERT_TRUE(WriteFile("DOOR.SYS", odd));
    const BackChannel ch = *ParseBackChannel("door.sys", "DOOR.SYS");
    EXPECT_NE(Write(ch, DoorSysCaller(), 5).find("line 42 is not a number"), std::string::npos);
    EXPECT_EQ(ReadFile("DOOR.SYS"), odd);
}

TEST(BridgeWriteBack, ChecksBeforeTheDoorRuns) {
    tv::testing::TempDir dir("tv_bridge_back");
    BbsCaller thirtyOne = DoorSysCaller();
    thirtyOne.TimeCredits.reset();
    ASSERT_TRUE(WriteFile("DOOR.SYS", DoorSys("")));
    EXPECT_NE(CheckNew("door.sys", "DOOR.SYS", thirtyOne).find("52-line"), std::string::npos);
    BbsCaller door32 = DoorSysCaller();
    door32.Type = DropType::Door32;
    EXPECT_NE(CheckNew("door.sys", "DOOR32.SYS", door32), "");

    // WWIV: the caller's record must be in the file.
    ASSERT_TRUE(WriteFile("user.lst", std::string(3 * 1024, '\0')));
    BackChannel wwiv = *ParseBackChannel("wwiv=user.lst", "door32.sys");
    EXPECT_EQ(CheckBackChannel(wwiv, DoorSysCaller()), "");  // user 2: bytes 2048 to 3071
    BbsCaller user3 = DoorSysCaller();
    user3.UserNumber = 3;
    EXPECT_NE(CheckBackChannel(wwiv, user3).find("too short"), std::string::npos);
    BbsCaller noUser = DoorSysCaller();
    noUser.UserNumber = -1;
    EXPECT_NE(CheckBackChannel(wwiv, noUser).find("user number"), std::string::npos);

    EXPECT_NE(CheckNew("maximus=missing.bbs", "door32.sys", DoorSysCaller()), "");
    for (const char* bad : {"door32", "wwiv", "wwiv=", "maximus", "none=x", "door.sys=x"})
        EXPECT_FALSE(ParseBackChannel(bad, "door32.sys")) << bad;
}

TEST(BridgeWriteBack, ModUserIsWrittenAndAddsUpWithOneAlreadyThere) {
    tv::testing::TempDir dir("tv_bridge_back");
    const BackChannel ch = *ParseBackChannel("moduser", "DOOR32.SYS");
    EXPECT_EQ(ch.Path, "./MODUSER.DAT");
    EXPECT_EQ(Write(ch, DoorSysCaller(), -12), "");
    EXPECT_EQ(ReadFile("MODUSER.DAT"), "\n\n\n\n\n\n\n\n-12\n");
    EXPECT_EQ(Write(ch, DoorSysCaller(), 5), "");
    EXPECT_EQ(ReadFile("MODUSER.DAT"), "\n\n\n\n\n\n\n\n-7\n");

    // Another program's file, in another letter case, with lines of its own.
    std::filesystem::remove("MODUSER.DAT");
    ASSERT_TRUE(WriteFile("moduser.dat", "60\r\nAB\r\n"));
    const BackChannel lower = *ParseBackChannel("moduser", "DOOR32.SYS");
    EXPECT_EQ(lower.Path, "./moduser.dat");
    EXPECT_EQ(Write(lower, DoorSysCaller(), 3), "");
    EXPECT_EQ(ReadFile("moduser.dat"), "60\r\nAB\r\n\r\n\r\n\r\n\r\n\r\n\r\n3\r\n");
}

uint16_t WordAt(const std::string& b, std::size_t off) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[off]) | static_cast<uint8_t>(b[off + 1])
                                                                    << 8);
}

TEST(BridgeWriteBack, MaximusWordInPlaceWithinItsRange) {
    tv::testing::TempDir dir("tv_bridge_back");
    std::string rec(400, '\x5A');
    rec[110] = 30;
    rec[111] = 0;
    ASSERT_TRUE(WriteFile("lastus.bbs", rec));
    struct stat before {};
    ASSERT_EQ(stat("lastus.bbs", &before), 0);
    const BackChannel ch = *ParseBackChannel("maximus=lastus.bbs", "door32.sys");
    EXPECT_EQ(Write(ch, DoorSysCaller(), 300), "");
    std::string after = ReadFile("lastus.bbs");
    EXPECT_EQ(WordAt(after, 110), 330);
    struct stat now {};
    ASSERT_EQ(stat("lastus.bbs", &now), 0);
    EXPECT_EQ(now.st_ino, before.st_ino);
    EXPECT_EQ(after.substr(0, 110) + after.substr(112), rec.substr(0, 110) + rec.substr(112));

    EXPECT_EQ(Write(ch, DoorSysCaller(), -1000), "");
    EXPECT_EQ(WordAt(ReadFile("lastus.bbs"), 110), 0);
    EXPECT_EQ(Write(ch, DoorSysCaller(), 70000), "");
    EXPECT_EQ(WordAt(ReadFile("lastus.bbs"), 110), 65535);

    // A file cut short since the check is refused, not extended.
    ASSERT_TRUE(WriteFile("lastus.bbs", std::string(111, '\0')));
    EXPECT_NE(Write(ch, DoorSysCaller(), 5).find("too short"), std::string::npos);
    EXPECT_EQ(ReadFile("lastus.bbs").size(), 111u);
}

TEST(BridgeWriteBack, WwivTimeOnTodayThatIsNoNumberIsLeftAlone) {
    tv::testing::TempDir dir("tv_bridge_back");
    std::string lst(3 * 1024, '\0');
    for (int i = 0; i < 4; ++i) lst[2 * 1024 + 868 + i] = '\xFF';  // a NaN
    ASSERT_TRUE(WriteFile("user.lst", lst));
    const BackChannel ch = *ParseBackChannel("wwiv=user.lst", "door32.sys");
    EXPECT_NE(Write(ch, DoorSysCaller(), 5).find("not a number"), std::string::npos);
    EXPECT_EQ(ReadFile("user.lst"), lst);
}

TEST(BridgeWriteBack, WwivTimeOnTodayAtTheFloatsEndIsReportedInFull) {
    tv::testing::TempDir dir("tv_bridge_back");
    std::string lst(3 * 1024, '\0');
    const float huge = 3.4e38f;
    std::memcpy(&lst[2 * 1024 + 868], &huge, 4);
    ASSERT_TRUE(WriteFile("user.lst", lst));
    const BackChannel ch = *ParseBackChannel("wwiv=user.lst", "door32.sys");
    std::string done;
    EXPECT_EQ(WriteBack(ch, DoorSysCaller(), -5, done), "");
    // The whole number of seconds, not a wrapped 64-bit integer.
    EXPECT_NE(done.find("timeontoday: 339999995214436424907732413799364296704 -> "),
              std::string::npos)
        << done;
    EXPECT_EQ(done.find('-', done.find("timeontoday")), done.find("->", done.find("timeontoday")))
        << done;
}

// Another program (the BBS, stopped or on a stuck disk) holds a lock on the
// whole file for as long as it lives.
class LockHolder {
  public:
    explicit LockHolder(const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(path.c_str(), O_RDWR);
            struct flock l {};
            l.l_type = F_WRLCK;
            l.l_whence = SEEK_SET;
            const char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &l) == 0 ? 'y' : 'n';
            if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        char ok = 'n';
        if (pid_ > 0 && ::read(ready[0], &ok, 1) != 1) ok = 'n';
        held_ = ok == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~LockHolder() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool Held() const { return held_; }

  private:
    pid_t pid_ = -1;
    bool held_ = false;
};

// Runs the write-back in a child process so that a wait without end fails
// the test instead of hanging it: 0 when it reported that the file could
// not be locked, 1 when it did anything else, -1 when it was still waiting
// after 20 seconds.
int WriteBackInChild(const BackChannel& ch) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string e = Write(ch, DoorSysCaller(), 5);
        ::_exit(e.find("cannot lock") != std::string::npos ? 0 : 1);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The bridge's signals are blocked while it writes back, so a lock wait
// without end would keep it, and the BBS waiting for it, until SIGKILL. The
// wait is bounded: the write-back is given up and reported, and the file
// stays as it was.
TEST(BridgeWriteBack, AFileAnotherProgramKeepsLockedIsGivenUpNotWaitedForWithoutEnd) {
    tv::testing::TempDir dir("tv_bridge_back");
    const std::string doorSys = DoorSys("30");
    const std::string lastus(400, '\x11');
    ASSERT_TRUE(WriteFile("DOOR.SYS", doorSys));
    ASSERT_TRUE(WriteFile("lastus.bbs", lastus));
    const BackChannel channels[] = {*ParseBackChannel("door.sys", "DOOR.SYS"),
                                    *ParseBackChannel("maximus=lastus.bbs", "door32.sys")};
    for (const BackChannel& ch : channels) {
        SCOPED_TRACE(ch.Path);
        {
            LockHolder bbs(ch.Path);
            ASSERT_TRUE(bbs.Held());
            EXPECT_EQ(WriteBackInChild(ch), 0);
        }
        // Once the other program lets go, the write-back goes through.
        EXPECT_EQ(Write(ch, DoorSysCaller(), 5), "");
    }
    EXPECT_EQ(ReadFile("DOOR.SYS"), DoorSys("35"));
}

}  // namespace
}  // namespace tv::bridge
