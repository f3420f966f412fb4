// The file layer's guarded opens, exclusive temporary files and bounded
// locks, against what another local user can put in a shared directory: a
// symbolic link to a file of ours, a FIFO, another file swapped in.
//
// A link "of another user" is made here by giving it another owner
// (lchown), which needs root; without root those cases skip.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "platform/dos_files.h"
#include "platform/file_lock.h"
#include "platform/safe_files.h"
#include "support_temp_dir.h"

namespace tv {
namespace {

constexpr uid_t kOtherUser = 54321;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A symbolic link at `link` to `target`, owned by another user.
bool OthersLink(const std::string& target, const std::string& link) {
    if (symlink(target.c_str(), link.c_str()) != 0) return false;
    return lchown(link.c_str(), kOtherUser, kOtherUser) == 0;
}

class SafeFiles : public ::testing::Test {
  protected:
    testing::TempDir dir{"tv_safe_files"};
    void SetUp() override { Write("victim", "private bytes"); }
};

TEST_F(SafeFiles, AnotherUsersLinkIsNeverWrittenThrough) {
    if (geteuid() != 0) GTEST_SKIP() << "making a link of another user's needs root";
    ASSERT_TRUE(OthersLink("victim", "LINK"));
    // Every way the door and the bridge write a file.
    errno = 0;
    EXPECT_FALSE(OpenForWrite("LINK", O_RDWR));
    EXPECT_EQ(errno, kErrLinkRefused);
    EXPECT_FALSE(OpenForWrite("LINK", O_WRONLY | O_CREAT | O_APPEND));
    EXPECT_FALSE(AppendToFile("LINK", "appended"));
    EXPECT_FALSE(RewriteInPlace("LINK", "rewritten"));
    EXPECT_FALSE(WriteInPlaceAt("LINK", 0, "XX"));
    EXPECT_FALSE(ReplaceFileAtomically("LINK", "replaced"));
    EXPECT_FALSE(FileLock::Acquire("LINK", 0));
    EXPECT_EQ(Read("victim"), "private bytes");
    // A link to a link of another user's is refused too.
    ASSERT_EQ(symlink("LINK", "MINE"), 0);
    EXPECT_FALSE(OpenForWrite("MINE", O_RDWR));
    EXPECT_FALSE(ReplaceFileAtomically("MINE", "replaced"));
    EXPECT_EQ(Read("victim"), "private bytes");
    // A dangling one cannot make a new file appear where it points.
    ASSERT_TRUE(OthersLink("planted", "DANGLING"));
    EXPECT_FALSE(AppendToFile("DANGLING", "x"));
    EXPECT_FALSE(access("planted", F_OK) == 0);
}

TEST_F(SafeFiles, ThisUsersOwnLinkIsFollowed) {
    ASSERT_EQ(symlink("victim", "OWN"), 0);
    EXPECT_TRUE(AppendToFile("OWN", "+"));
    EXPECT_EQ(Read("victim"), "private bytes+");
    EXPECT_TRUE(ReplaceFileAtomically("OWN", "new"));
    struct stat st {};
    ASSERT_EQ(lstat("OWN", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Read("victim"), "new");
}

TEST_F(SafeFiles, NothingButARegularFileIsOpenedAndNoOpenWaits) {
    ASSERT_EQ(mkfifo("FIFO", 0666), 0);
    ASSERT_EQ(mkdir("DIR", 0755), 0);
    for (const char* name : {"FIFO", "DIR"}) {
        for (const int flags : {O_WRONLY, O_RDWR, O_WRONLY | O_CREAT | O_APPEND}) {
            errno = 0;
            EXPECT_FALSE(OpenForWrite(name, flags)) << name << " " << flags;
            EXPECT_EQ(errno, kErrNotRegular) << name << " " << flags;
        }
        EXPECT_FALSE(ReadRegularFile(name)) << name;
        EXPECT_FALSE(AppendToFile(name, "x")) << name;
        EXPECT_FALSE(ReplaceFileAtomically(name, "x")) << name;
    }
    EXPECT_EQ(FileProblem(kErrNotRegular), "not a regular file");
}

TEST_F(SafeFiles, AFileSwappedInAfterItWasReadIsRefused) {
    const std::optional<FileId> read = IdentityOf(OpenForWrite("victim", O_RDWR).get());
    ASSERT_TRUE(read);
    EXPECT_TRUE(OpenForWrite("victim", O_RDWR, 0666, read));
    Write("other", "someone else's");
    ASSERT_EQ(rename("other", "victim"), 0);
    errno = 0;
    EXPECT_FALSE(OpenForWrite("victim", O_RDWR, 0666, read));
    EXPECT_EQ(errno, kErrLinkRefused);
}

TEST_F(SafeFiles, ANewFileIsCreatedOnlyWhereTheNameIsFree) {
    UniqueFd fd = OpenForWrite("NEW", O_WRONLY | O_CREAT, 0640);
    ASSERT_TRUE(fd);
    struct stat st {};
    ASSERT_EQ(stat("NEW", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Made meanwhile by another node of ours: opened, not an error.
    EXPECT_TRUE(OpenForWrite("NEW", O_WRONLY | O_CREAT));
}

TEST_F(SafeFiles, ExclusiveFilesHaveNamesNobodyCanGuess) {
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        std::optional<ExclusiveFile> f = CreateExclusive(".", "DOOR.SYS", "new");
        ASSERT_TRUE(f);
        names.insert(f->Path);
        struct stat st {};
        ASSERT_EQ(fstat(f->Fd.get(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(ExclusiveNamePid(f->Path, "DOOR.SYS", "new"), getpid()) << f->Path;
        EXPECT_EQ(f->Path.size(), std::string(".DOOR.SYS..0123456789abcdef.new").size() +
                                      std::to_string(getpid()).size());
    }
    EXPECT_EQ(names.size(), 20u);

    struct NameCase {
        const char* name;
        long pid;
    };
    const NameCase cases[] = {
        {".DOOR.SYS.42.0123456789abcdef.new", 42},
        {".DOOR.SYS.42.0123456789abcde.new", 0},    // 15 digits
        {".DOOR.SYS.42.0123456789ABCDEF.new", 0},   // upper case
        {".DOOR.SYS.042.0123456789abcdef.new", 0},  // leading zero
        {".DOOR.SYS.42.new", 0},                    // the old, guessable form
        {".DOOR.SYS..0123456789abcdef.new", 0},
        {".DOOR.SYS.42.0123456789abcdef.tmp", 0},
        {".door.sys.42.0123456789abcdef.new", 0},
    };
    for (const NameCase& c : cases) EXPECT_EQ(ExclusiveNamePid(c.name, "DOOR.SYS", "new"), c.pid);
}

TEST_F(SafeFiles, ALockHeldElsewhereIsWaitedForABoundedTime) {
    const UniqueFd a = OpenForWrite("victim", O_RDWR);
    const UniqueFd b = OpenForWrite("victim", O_RDWR);
    ASSERT_TRUE(LockRange(a.get(), 4, 2, 0));
    errno = 0;
    EXPECT_FALSE(LockRange(b.get(), 0, 0, 20));
    EXPECT_EQ(errno, EAGAIN);
    // Other bytes of the same file are free.
    EXPECT_TRUE(LockRange(b.get(), 6, 2, 0));
    EXPECT_FALSE(LockRange(b.get(), 5, 1, 0));
}

}  // namespace
}  // namespace tv
