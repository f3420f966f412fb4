// A hang-up that comes while the settlement waits for another node's lock
// on the ledger: the wait ends at once, the settlement finishes (the
// history is written), and the session is over: exit code 1. The end screens after the quit are not
// shown and no key is waited for, as with a hang-up at any other point after the quit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "harness.h"

namespace tv::e2e {
namespace {

// Another node holds TLVN.LCK (an open file description lock, as the door
// takes it) until the test lets go.
class OtherNodeLock {
  public:
    explicit OtherNodeLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &l) == 0;
    }
    ~OtherNodeLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Held() const { return held_; }

  private:
    int fd_ = -1;
    bool held_ = false;
};

timespec ModifiedAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return timespec{};
    return st.st_mtim;
}

TEST(SettleHangup, ASighupDuringTheLedgerLockWaitEndsTheSession) {
    DemoNode node;
    DoorSetup d = node.Local();
    d.Link = Caller::Handle;
    d.Args = {"TLVN.CFG"};
    // The clock starts at the top of a minute, so a slow start-up does not
    // cost the caller a minute before the coins are counted.
    d.Faketime = true;
    d.FaketimeSpec = kAtAMinuteStart;
    Door door(d);
    Screen& s = door.Sysop();
    ASSERT_TRUE(AnswerStartup(door));
    ASSERT_TRUE(door.WaitUntil([&] { return ReadGameFields(s).Coins == "30"; }, "30 coins"));
    OtherNodeLock lock(node.Path("TLVN.LCK"));
    ASSERT_TRUE(lock.Held());
    const std::string dorinfo = node.DropDir() + "/DORINFO1.DEF";
    const timespec written = ModifiedAt(dorinfo);
    door.SendCaller("Q");
    // The settlement writes the drop files and then waits for the ledger's
    // lock (3 seconds at most); the BBS's hang-up comes as soon as the drop
    // files are written, so before that wait ends.
    ASSERT_TRUE(door.WaitUntil(
        [&] {
            const timespec now = ModifiedAt(dorinfo);
            return now.tv_sec != written.tv_sec || now.tv_nsec != written.tv_nsec;
        },
        "the drop files written"));
    door.Signal(SIGHUP);
    // The session ends as a hang-up, without the end screens' key waits.
    EXPECT_EQ(door.WaitExit(kEventWait), 1) << door.Describe();
    EXPECT_FALSE(door.CallerScreen().Contains("Press [any key] to continue")) << door.Describe();
    EXPECT_NE(node.ReadFile("TLVN.HST"), "");
}

}  // namespace
}  // namespace tv::e2e
