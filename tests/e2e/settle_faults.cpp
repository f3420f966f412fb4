// A game directory that fails under the door while a caller plays: the
// error log is a directory, the disk fills up, the directory or the ledger
// becomes read-only. The caller plays one hand and hangs up. Whatever
// fails, the caller's minutes reach the drop files, the ledger keeps the
// hand where it can still be written (so a hang-up never buys unlimited
// hands), each failure is named, and the door ends with the first failure's
// run-time error.
//
// The tests run as root, who may write any file whatever its mode: the
// read-only cases use the immutable flag, the full disk a small tmpfs. A
// machine that allows neither skips those cases.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "harness.h"
#include "support_immutable.h"

namespace tv::e2e {
namespace {

namespace fs = std::filesystem;

const char* kClock = "@2026-03-14 12:00:00";

// A small tmpfs, made the directory the scratch nodes are made in.
class SmallDisk {
  public:
    SmallDisk() {
        char tmpl[] = "/tmp/tv_disk_XXXXXX";
        if (!::mkdtemp(tmpl)) return;
        dir_ = tmpl;
        if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=2m") != 0) return;
        mounted_ = true;
        const char* old = std::getenv("TMPDIR");
        if (old) savedTmp_ = old;
        ::setenv("TMPDIR", dir_.c_str(), 1);
    }
    ~SmallDisk() {
        if (savedTmp_)
            ::setenv("TMPDIR", savedTmp_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
        if (!dir_.empty()) ::rmdir(dir_.c_str());
    }
    bool Mounted() const { return mounted_; }
    // Writes a file in `dir` until the disk is full.
    static void Fill(const std::string& dir) {
        int fd = ::open((dir + "/FILLER").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return;
        std::string block(65536, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }

  private:
    std::string dir_;
    bool mounted_ = false;
    std::optional<std::string> savedTmp_;
};

enum class Fault { LogIsADirectory, DiskFull, GameDirReadOnly, LedgerReadOnly };

struct FaultCase {
    Fault fault;
    const char* name;
    int exitCode;
    const char* firstNamed;  // the first failure's message, as the sysop sees it
    bool ledgerSaved;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class SettleFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SettleFaults, HangUpAfterOneHandSettlesTheMinutesFirst) {
    const FaultCase& c = GetParam();
    std::unique_ptr<SmallDisk> disk;
    if (c.fault == Fault::DiskFull) {
        disk = std::make_unique<SmallDisk>();
        if (!disk->Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    DemoNode node;
    node.WriteFile("TLVN.DTE", std::string("\x96\x00\x00\xE8\x36\x16", 6));  // 14 March 2026
    node.WriteFile("TLVN.TRN", "OTHER CALLER:4\r\nTEST CALLER:7\r\n");
    if (c.fault == Fault::LogIsADirectory) fs::create_directory(node.Path("TLVN_ERR.LOG"));
    DoorSetup d = node.Local();
    d.Link = Caller::Handle;
    d.Args = {"TLVN.CFG"};
    d.Faketime = true;
    d.FaketimeSpec = kClock;
    Door door(d);
    Screen& s = door.Sysop();
    ASSERT_TRUE(AnswerStartup(door));
    ASSERT_TRUE(door.WaitUntil([&] { return ReadGameFields(s).TurnsTaken == "7"; }, "7 turns"));
    door.Send("T");
    ASSERT_TRUE(door.WaitUntil(
        [&] { return ReadGameFields(s).Message == "SPACE to hold card, ENTER to draw"; },
        "the deal"));
    door.Send("\r");
    ASSERT_TRUE(door.WaitUntil([&] { return ReadGameFields(s).TurnsTaken == "8"; }, "the hand"));
    door.Pump(300);
    const long coins = ToNumber(ReadGameFields(s).Coins);

    std::optional<testing::Immutable> immutable;
    std::string immutablePath;
    switch (c.fault) {
        case Fault::DiskFull:
            SmallDisk::Fill(node.Dir());
            break;
        case Fault::GameDirReadOnly:
            immutablePath = node.Dir();
            break;
        case Fault::LedgerReadOnly:
            immutablePath = node.Path("TLVN.TRN");
            break;
        default:
            break;
    }
    if (!immutablePath.empty()) {
        immutable.emplace(immutablePath);
        if (!immutable->Active()) {
            door.HangUp();
            door.WaitExit();
            GTEST_SKIP() << "no immutable files here";
        }
    }
    door.HangUp();
    const int code = door.WaitExit();
    immutable.reset();
    if (disk) node.Remove("FILLER");

    std::printf("%s: exit code %d, drop files %u and %s (coins %ld)\n", c.name, code,
                U16At(node.ReadFile(node.DropDir() + "/EXITINFO.BBS"), 1293),
                DosLines(node.ReadFile(node.DropDir() + "/DORINFO1.DEF")).back().c_str(), coins);
    EXPECT_EQ(code, c.exitCode) << door.Describe();
    // Came in with 60 minutes at 2 a coin: the limit is twice the coins held.
    EXPECT_EQ(U16At(node.ReadFile(node.DropDir() + "/EXITINFO.BBS"), 1293), coins * 2);
    auto dorinfo = DosLines(node.ReadFile(node.DropDir() + "/DORINFO1.DEF"));
    ASSERT_EQ(dorinfo.size(), 12u);
    EXPECT_EQ(dorinfo[11], std::to_string(coins * 2));
    EXPECT_EQ(node.ReadFile("TLVN.TRN"), c.ledgerSaved ? "OTHER CALLER:4\r\nTEST CALLER:8\r\n"
                                                       : "OTHER CALLER:4\r\nTEST CALLER:7\r\n");
    // On the sysop's terminal once the console is gone, with the report.
    door.Pump(100);
    EXPECT_NE(s.Raw().find(c.firstNamed), std::string::npos) << door.Describe();
    EXPECT_NE(s.Raw().find("Runtime error " + std::to_string(c.exitCode) + " at "),
              std::string::npos)
        << door.Describe();
    EXPECT_FALSE(node.Exists("TLVNTURN.$$$"));
}

const FaultCase kCases[] = {
    {Fault::LogIsADirectory, "LogIsADirectory", 101, "\u25A0 Cannot write TLVN_ERR.LOG", true},
    {Fault::DiskFull, "DiskFull", 101, "\u25A0 Cannot write TLVN.TRN", false},
    {Fault::GameDirReadOnly, "GameDirReadOnly", 5, "\u25A0 Cannot write TLVNTURN.$$$", false},
    {Fault::LedgerReadOnly, "LedgerReadOnly", 5, "\u25A0 Cannot write TLVN.TRN", false},
};

INSTANTIATE_TEST_SUITE_P(Faults, SettleFaults, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tv::e2e
