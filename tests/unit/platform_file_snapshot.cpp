// Kept copies of files checked with one stat(): an unchanged file is not
// read again, every kind of change is, and a copy read too soon after the
// file's last change is not trusted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "platform/file_snapshot.h"
#include "support_files.h"
#include "support_temp_dir.h"

namespace tv {
namespace {

// Puts the file's modification time an hour back, as for a file the sysop
// saved long before the door shows it.
void Age(const std::string& path) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[0].tv_sec -= 3600;
    times[1].tv_sec -= 3600;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void Write(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(testing::WriteFile(path, bytes));
}

std::string Bytes(const std::shared_ptr<const std::string>& p) {
    return p ? *p : "(none)";
}

class FileSnapshotTest : public ::testing::Test {
  protected:
    testing::TempDir dir_{"tv_snapshot"};
    FileSnapshots files_;

    std::shared_ptr<const std::string> Get(const std::string& path) {
        return files_.Contents(path, std::nullopt);
    }
};

TEST_F(FileSnapshotTest, AnUnchangedFileIsReadOnce) {
    Write("PIC.ANS", "picture one");
    Age("PIC.ANS");
    const auto first = Get("PIC.ANS");
    EXPECT_EQ(Bytes(first), "picture one");
    // With the lstat() a look-up made, as the display files come.
    struct stat st {};
    ASSERT_EQ(::lstat("PIC.ANS", &st), 0);
    const auto second = files_.Contents("PIC.ANS", st);
    EXPECT_EQ(second, first);
    EXPECT_EQ(files_.Reads(), 1u);
}

// Each change after a trusted read: the next look gives the new bytes.
TEST_F(FileSnapshotTest, EveryChangeIsSeenOnTheNextLook) {
    const struct {
        const char* what;
        std::function<void()> change;
        std::string after;
    } cases[] = {
        {"edited in place, same size", [] { Write("PIC.ANS", "picture two"); }, "picture two"},
        {"grown", [] { Write("PIC.ANS", "picture one, longer"); }, "picture one, longer"},
        {"cut", [] { Write("PIC.ANS", "pic"); }, "pic"},
        {"replaced by a rename, same size and time",
         [] {
             Write("NEW.ANS", "picture new");
             Age("NEW.ANS");
             ASSERT_EQ(std::rename("NEW.ANS", "PIC.ANS"), 0);
         },
         "picture new"},
        {"removed", [] { ASSERT_EQ(::unlink("PIC.ANS"), 0); }, "(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write("PIC.ANS", "picture one");
        Age("PIC.ANS");
        ASSERT_EQ(Bytes(Get("PIC.ANS")), "picture one");
        c.change();
        EXPECT_EQ(Bytes(Get("PIC.ANS")), c.after);
    }
    errno = 0;
    EXPECT_EQ(Get("PIC.ANS"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

// A file changed a moment ago could change again within its timestamps'
// granularity without showing it, so its copy is read again next time.
TEST_F(FileSnapshotTest, ACopyOfAJustChangedFileIsReadAgain) {
    Write("PIC.ANS", "picture one");
    EXPECT_EQ(Bytes(Get("PIC.ANS")), "picture one");
    EXPECT_EQ(Bytes(Get("PIC.ANS")), "picture one");
    EXPECT_EQ(files_.Reads(), 2u);
    Age("PIC.ANS");
    Get("PIC.ANS");
    Get("PIC.ANS");
    EXPECT_EQ(files_.Reads(), 3u);
}

// What is no copy's is left to the ordinary read: errno 0 says so.
TEST_F(FileSnapshotTest, OnlyRegularFilesUpToTheLargestAreKept) {
    FileSnapshots small(8);
    Write("BIG.ANS", "nine bytes");
    ASSERT_EQ(::mkdir("DIR.ANS", 0755), 0);
    ASSERT_EQ(::mkfifo("PIPE.ANS", 0644), 0);
    for (const char* name : {"BIG.ANS", "DIR.ANS", "PIPE.ANS"}) {
        SCOPED_TRACE(name);
        errno = EINVAL;
        EXPECT_EQ(small.Contents(name, std::nullopt), nullptr);
        EXPECT_EQ(errno, 0);
    }
    Write("FIT.ANS", "eight by");
    EXPECT_EQ(Bytes(small.Contents("FIT.ANS", std::nullopt)), "eight by");
}

TEST_F(FileSnapshotTest, MoreFilesThanAreKeptStillReadRight) {
    FileSnapshots two(FileSnapshots::kDefaultLargestFile, 2);
    for (const char* name : {"A", "B", "C"}) {
        Write(name, std::string("file ") + name);
        Age(name);
    }
    for (int round = 0; round < 2; ++round) {
        for (const char* name : {"A", "B", "C"})
            EXPECT_EQ(Bytes(two.Contents(name, std::nullopt)), std::string("file ") + name);
    }
}

}  // namespace
}  // namespace tv
