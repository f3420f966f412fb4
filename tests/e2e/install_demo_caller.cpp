// The installed tree, used the way a sysop uses it: this build is installed
// into a scratch DESTDIR with `cmake --install`, tlvn-setup lays out a game
// directory from the installed share files, tlvn-mkdrop writes a caller's
// drop files, and the installed door plays one hand and quits there. Nothing
// of the source or build tree is used after the install.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "harness.h"

extern char** environ;

namespace tv::e2e {
namespace {

namespace fs = std::filesystem;

#ifndef TV_BUILD_TREE
#error "TV_BUILD_TREE names the build directory to install (set by cmake/TollvaneInstall.cmake)"
#endif
#ifndef TV_CMAKE
#define TV_CMAKE "cmake"
#endif

constexpr const char* kPrefix = "/usr/local";

struct ToolRun {
    int Code = -1;
    std::string Out, Err;
};

// Runs a program with extra environment, its output caught in files.
ToolRun RunTool(const std::vector<std::string>& argv, const std::string& scratch,
                const std::vector<std::string>& env = {}) {
    const std::string outPath = scratch + "/run.out", errPath = scratch + "/run.err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> envStrings(env);
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    ToolRun run;
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, args.data(), envp.data()) == 0) {
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.Code = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&fa);
    run.Out = ReadFileBytes(outPath);
    run.Err = ReadFileBytes(errPath);
    return run;
}

std::string Describe(const ToolRun& r) {
    return "exit " + std::to_string(r.Code) + "\nstdout:\n" + r.Out + "\nstderr:\n" + r.Err;
}

// One install of this build for every test of the file.
class InstalledTree : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/tv-install-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        scratch_ = tmpl;
        destdir_ = scratch_ + "/root";
        install_ = RunTool({TV_CMAKE, "--install", TV_BUILD_TREE, "--prefix", kPrefix}, scratch_,
                           {"DESTDIR=" + destdir_});
    }
    static void TearDownTestSuite() {
        if (!std::getenv("TV_E2E_KEEP") && !scratch_.empty()) fs::remove_all(scratch_);
    }
    void SetUp() override { ASSERT_EQ(install_.Code, 0) << Describe(install_); }

    static std::string Installed(const std::string& rel) { return destdir_ + kPrefix + "/" + rel; }
    // A game directory of the test's own under the scratch directory.
    static std::string GameDir(const std::string& name) { return scratch_ + "/" + name; }
    static ToolRun LayOut(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {Installed("bin/tlvn-setup")};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTool(argv, scratch_);
    }

    static inline std::string scratch_, destdir_;
    static inline ToolRun install_;
};

// The display files the project ships (share/*.ANS, share/*.ASC).
std::vector<std::string> ShippedDisplayFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(ShareDir())) {
        const std::string ext = e.path().extension().string();
        if (ext == ".ANS" || ext == ".ASC") names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(InstalledTree, PutsProgramsShareFilesAndManPagesInPlace) {
    for (const char* prog : {"tollvane", "tlvn-mkdrop", "tlvn-setup", "tlvn-bridge", "tlvn-odds"}) {
        EXPECT_EQ(::access(Installed(std::string("bin/") + prog).c_str(), X_OK), 0) << prog;
    }
    EXPECT_EQ(ReadFileBytes(Installed("share/tollvane/TLVN.CFG")),
              ReadFileBytes(std::string(ShareDir()) + "/TLVN.CFG"));
    const auto shipped = ShippedDisplayFiles();
    ASSERT_FALSE(shipped.empty());
    for (const auto& name : shipped) {
        EXPECT_EQ(ReadFileBytes(Installed("share/tollvane/" + name)),
                  ReadFileBytes(std::string(ShareDir()) + "/" + name))
            << name;
    }
    EXPECT_TRUE(FileExists(Installed("share/man/man6/tollvane.6")));
    EXPECT_TRUE(FileExists(Installed("share/man/man1/tlvn-mkdrop.1")));
    EXPECT_TRUE(FileExists(Installed("share/man/man1/tlvn-setup.1")));
    EXPECT_TRUE(FileExists(Installed("share/man/man1/tlvn-bridge.1")));
    EXPECT_TRUE(FileExists(Installed("share/man/man1/tlvn-odds.1")));
    // Every installed program has its page, and nothing else is in bin/.
    for (const auto& e : fs::directory_iterator(Installed("bin"))) {
        const std::string prog = e.path().filename().string();
        const bool page = FileExists(Installed("share/man/man1/" + prog + ".1")) ||
                          FileExists(Installed("share/man/man6/" + prog + ".6"));
        EXPECT_TRUE(page) << "no man page for " << prog;
        EXPECT_TRUE(prog == "tollvane" || prog.starts_with("tlvn-")) << prog;
    }
}

TEST_F(InstalledTree, DemoCallerPlaysAHandAndQuitsInAGameDirectoryFromTheInstalledFiles) {
    const std::string game = GameDir("game");
    const ToolRun setup = LayOut({"--nodes", "2", game});
    ASSERT_EQ(setup.Code, 0) << Describe(setup);

    // The installed display files and the installed sample's values.
    for (const auto& name : ShippedDisplayFiles()) {
        EXPECT_EQ(ReadFileBytes(game + "/" + name),
                  ReadFileBytes(Installed("share/tollvane/" + name)))
            << name;
    }
    const auto sample = DosLines(ReadFileBytes(Installed("share/tollvane/TLVN.CFG")));
    // The fifteen fixed lines, then the setting for cards nobody can predict.
    ASSERT_GE(sample.size(), 16u);
    EXPECT_EQ(sample.back(), "CARDS=STRONG");
    for (int n = 1; n <= 2; ++n) {
        const std::string cfg = ReadFileBytes(game + "/NODE" + std::to_string(n) + ".CFG");
        std::vector<std::string> expected = {game + "/node" + std::to_string(n), game + "/bank"};
        expected.insert(expected.end(), sample.begin() + 2, sample.end());
        // A new installation asks the caller's terminal for its character
        // set, and keeps the debug log in the game directory.
        expected.push_back("CHARSET=AUTO");
        expected.push_back("DEBUGDIR=" + game);
        EXPECT_EQ(cfg, testing::JoinLines(expected)) << "node " << n;
        EXPECT_TRUE(fs::is_directory(game + "/node" + std::to_string(n)));
    }
    EXPECT_TRUE(fs::is_directory(game + "/bank"));

    const ToolRun drop = RunTool({Installed("bin/tlvn-mkdrop"), "--dir", game + "/node1", "--name",
                                  "Demo Caller", "--port", "COM0", "--minutes", "60"},
                                 scratch_);
    ASSERT_EQ(drop.Code, 0) << Describe(drop);

    DoorSetup d;
    d.Exe = Installed("bin/tollvane");
    d.Args = {"NODE1.CFG", "/N1"};
    d.Cwd = game;
    d.Faketime = true;  // no minute passes before the 30 coins are seen
    d.FaketimeSpec = kAtAMinuteStart;
    Door door(d);
    Screen& s = door.Sysop();
    ASSERT_TRUE(AnswerStartup(door));
    ASSERT_TRUE(door.WaitUntil([&] { return ReadGameFields(s).Coins == "30"; }, "30 coins"));

    door.Send("T");
    ASSERT_TRUE(door.WaitUntil(
        [&] { return ReadGameFields(s).Message == "SPACE to hold card, ENTER to draw"; },
        "the deal"));
    door.Send("\r");
    ASSERT_TRUE(door.WaitUntil(
        [&] {
            GameFields f = ReadGameFields(s);
            return f.TurnsTaken == "1" && f.Message != "SPACE to hold card, ENTER to draw" &&
                   !f.Message.empty() && ToNumber(f.MinutesSpent) >= 0;
        },
        "the result of the hand"));
    // A win is counted up on the screen coin by coin: take the coins once
    // they have stopped moving.
    long coins = ToNumber(ReadGameFields(s).Coins);
    for (int settled = 0; settled < 3;) {
        door.Pump(200);
        const long now = ToNumber(ReadGameFields(s).Coins);
        settled = now == coins ? settled + 1 : 0;
        coins = now;
    }
    EXPECT_GE(coins, 25) << door.Describe();

    door.Send("Q");
    ASSERT_TRUE(door.WaitUntil(
        [&] { return s.Contains("Adjusted time limit:") && s.Contains("Press [any key]"); },
        "the summary"));
    auto value = [&](const std::string& label) {
        const int r = s.Find(label);
        return r ? ToNumber(s.Field(r, 39, 42)) : long(INT32_MIN);
    };
    const long cameIn = value("Time you came in with: ");
    const long endedWith = value("Time you ended with:   ");
    EXPECT_EQ(cameIn, 60);
    EXPECT_EQ(endedWith, coins * 2);
    door.Send(" ");
    EXPECT_EQ(door.WaitExit(), 0) << door.Describe();

    // The minutes went back into the drop files, and the game's files are
    // in the game directory, beside the display files.
    const auto dorinfo = DosLines(ReadFileBytes(game + "/node1/DORINFO1.DEF"));
    ASSERT_EQ(dorinfo.size(), 12u);
    EXPECT_EQ(ToNumber(dorinfo[11]), 60 + (endedWith - cameIn));
    EXPECT_EQ(ReadFileBytes(game + "/TLVN.TRN"), "DEMO CALLER:1\r\n");
    EXPECT_NE(ReadFileBytes(game + "/TLVN.HST").find("Demo Caller"), std::string::npos);
    EXPECT_FALSE(FileExists(game + "/TLVN_ERR.LOG"));
    // The session record: its header and the session's one line.
    const auto record = DosLines(ReadFileBytes(game + "/TLVNSESS.TSV"));
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[0].rfind("start\tend\tnode\tcaller\t", 0), 0u) << record[0];
    const std::string& line = record[1];
    EXPECT_NE(
        line.find("\t1\tDEMO CALLER\t60\t" + std::to_string(60 + (endedWith - cameIn)) + "\t"),
        std::string::npos)
        << line;
    EXPECT_EQ(line.substr(line.size() - 7), "\t0\tQuit") << line;
}

// A sample of the fifteen fixed lines only (an older package's): the new
// install still deals cards nobody can predict.
TEST_F(InstalledTree, NewInstallDealsStrongCardsFromAnOlderSampleToo) {
    const std::string share = GameDir("old-share");
    fs::create_directories(share);
    for (const auto& name : ShippedDisplayFiles())
        fs::copy_file(Installed("share/tollvane/" + name), share + "/" + name);
    auto sample = DosLines(ReadFileBytes(Installed("share/tollvane/TLVN.CFG")));
    sample.resize(15);
    ASSERT_TRUE(testing::WriteFile(share + "/TLVN.CFG", testing::JoinLines(sample)));
    const std::string game = GameDir("old-sample");
    const ToolRun setup = LayOut({"--quiet", "--share", share, game});
    ASSERT_EQ(setup.Code, 0) << Describe(setup);
    const auto cfg = DosLines(ReadFileBytes(game + "/NODE1.CFG"));
    ASSERT_GE(cfg.size(), 16u);
    EXPECT_NE(std::find(cfg.begin() + 15, cfg.end(), "CARDS=STRONG"), cfg.end());
}

TEST_F(InstalledTree, SetupRefusesToReplaceASysopsFilesUnlessForced) {
    const std::string game = GameDir("refuse");
    ASSERT_EQ(LayOut({"--quiet", game}).Code, 0);
    const std::string edited = "/srv/drop\r\n/srv/bank\r\n\r\n3\r\n";
    ASSERT_TRUE(testing::WriteFile(game + "/NODE1.CFG", edited));
    ASSERT_TRUE(testing::WriteFile(game + "/TLVN.TRN", "A CALLER:4\r\n"));
    ASSERT_TRUE(testing::WriteFile(game + "/TLVN.ANS", "my own field\r\n"));
    fs::remove(game + "/YOUWON.ASC");

    // Two nodes now: NODE2.CFG is new, but NODE1.CFG and TLVN.ANS are there.
    const ToolRun refused = LayOut({"--nodes", "2", game});
    EXPECT_EQ(refused.Code, 1) << Describe(refused);
    EXPECT_NE(refused.Err.find(game + "/NODE1.CFG is there already"), std::string::npos)
        << refused.Err;
    EXPECT_NE(refused.Err.find(game + "/TLVN.ANS is there already"), std::string::npos)
        << refused.Err;
    // Nothing at all was written.
    EXPECT_EQ(ReadFileBytes(game + "/NODE1.CFG"), edited);
    EXPECT_EQ(ReadFileBytes(game + "/TLVN.ANS"), "my own field\r\n");
    EXPECT_FALSE(FileExists(game + "/NODE2.CFG"));
    EXPECT_FALSE(FileExists(game + "/YOUWON.ASC"));
    EXPECT_FALSE(FileExists(game + "/node2"));

    // --force replaces the display files and configurations, and only them,
    // keeping the values the sysop changed in a configuration.
    const ToolRun forced = LayOut({"--nodes", "2", "--force", "--quiet", game});
    EXPECT_EQ(forced.Code, 0) << Describe(forced);
    EXPECT_EQ(forced.Out, "");
    const std::vector<std::string> node1 = DosLines(ReadFileBytes(game + "/NODE1.CFG"));
    ASSERT_GE(node1.size(), 15u);
    EXPECT_EQ(node1[0], "/srv/drop");
    EXPECT_EQ(node1[1], "/srv/bank");
    EXPECT_EQ(node1[3], "3");
    EXPECT_EQ(node1[5], "500");  // the sample's, where the file had none
    EXPECT_EQ(DosLines(ReadFileBytes(game + "/NODE2.CFG"))[0], game + "/node2");
    EXPECT_EQ(ReadFileBytes(game + "/TLVN.ANS"),
              ReadFileBytes(Installed("share/tollvane/TLVN.ANS")));
    EXPECT_TRUE(FileExists(game + "/YOUWON.ASC"));
    EXPECT_TRUE(fs::is_directory(game + "/node2"));
    EXPECT_EQ(ReadFileBytes(game + "/TLVN.TRN"), "A CALLER:4\r\n");
    // No temporary file is left behind.
    for (const auto& e : fs::directory_iterator(game)) {
        EXPECT_EQ(e.path().filename().string().find(".tlvn-setup."), std::string::npos) << e.path();
    }
}

// --board: the bridge's settings naming the installed door, the board's
// values in the configurations, the command line for the BBS; --force then
// keeps what the sysop changed and follows a new board where nobody did.
TEST_F(InstalledTree, SetupForABoardWritesTheBridgeSettingsAndKeepsEdits) {
    const std::string game = GameDir("board");
    const ToolRun laid = LayOut({"--board", "enigma", "--nodes", "2", game});
    ASSERT_EQ(laid.Code, 0) << Describe(laid);
    EXPECT_NE(laid.Out.find(Installed("bin/tlvn-bridge") + " " + game + " {dropFilePath} /STDIO"),
              std::string::npos)
        << laid.Out;
    const std::string settings = ReadFileBytes(game + "/tlvn-bridge.cfg");
    for (const std::string& line : std::vector<std::string>{
             "board=enigma", "door=" + Installed("bin/tollvane"), "back=none", "charset=UTF8"})
        EXPECT_NE(settings.find("\n" + line + "\n"), std::string::npos) << settings;
    EXPECT_EQ(DosLines(ReadFileBytes(game + "/NODE1.CFG"))[5], "32000");

    // The sysop's maximum winnings on node 1 and a channel of their own.
    std::vector<std::string> cfg = DosLines(ReadFileBytes(game + "/NODE1.CFG"));
    cfg[5] = "1000";
    ASSERT_TRUE(testing::WriteFile(game + "/NODE1.CFG", testing::JoinLines(cfg)));
    ASSERT_TRUE(testing::WriteFile(
        game + "/tlvn-bridge.cfg",
        "board=enigma\ndoor=" + Installed("bin/tollvane") + "\nback=moduser\ncharset=UTF8\n"));
    const ToolRun again = LayOut({"--board", "synchronet", "--nodes", "2", "--force", game});
    ASSERT_EQ(again.Code, 0) << Describe(again);
    EXPECT_EQ(DosLines(ReadFileBytes(game + "/NODE1.CFG"))[5], "1000");
    EXPECT_EQ(DosLines(ReadFileBytes(game + "/NODE2.CFG"))[5], "500");  // the board's own
    const std::string after = ReadFileBytes(game + "/tlvn-bridge.cfg");
    EXPECT_NE(after.find("\nboard=synchronet\n"), std::string::npos) << after;
    EXPECT_NE(after.find("\nback=moduser\n"), std::string::npos) << after;  // the sysop's
    EXPECT_NE(after.find("\ncharset=\n"), std::string::npos) << after;      // enigma's, so replaced
}

TEST_F(InstalledTree, SetupPutsTheBankWhereItIsToldAndNamesItInEveryNode) {
    const std::string game = GameDir("own-bank");
    const std::string bank = GameDir("shared/timebank");
    ASSERT_EQ(LayOut({"--quiet", "--nodes", "3", "--bank", bank, game}).Code, 0);
    for (int n = 1; n <= 3; ++n) {
        const auto cfg = DosLines(ReadFileBytes(game + "/NODE" + std::to_string(n) + ".CFG"));
        ASSERT_GE(cfg.size(), 2u);
        EXPECT_EQ(cfg[0], game + "/node" + std::to_string(n));
        EXPECT_EQ(cfg[1], bank);
    }
    EXPECT_TRUE(fs::is_directory(bank));
    EXPECT_FALSE(FileExists(game + "/bank"));
}

struct BadLayout {
    const char* Name;
    // "@" stands for the test's game directory, "%" for a file in the scratch
    // directory.
    std::vector<std::string> Args;
    int Code;
};

void PrintTo(const BadLayout& c, std::ostream* os) {
    *os << c.Name;
}

class InstalledSetupRefuses : public InstalledTree,
                              public ::testing::WithParamInterface<BadLayout> {};

TEST_P(InstalledSetupRefuses, AndMakesNothing) {
    const std::string game = GameDir(std::string("bad-") + GetParam().Name);
    // A file where the time bank's directory would go.
    ASSERT_TRUE(testing::WriteFile(GameDir("a-file"), "x"));
    std::vector<std::string> args;
    for (const auto& a : GetParam().Args) {
        args.push_back(a == "@" ? game : a == "%" ? GameDir("a-file") : a);
    }
    const ToolRun run = LayOut(args);
    EXPECT_EQ(run.Code, GetParam().Code) << Describe(run);
    EXPECT_NE(run.Err, "");
    EXPECT_FALSE(FileExists(game)) << Describe(run);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstalledSetupRefuses,
    ::testing::Values(BadLayout{"NoNodes", {"--nodes", "0", "@"}, 2},
                      BadLayout{"TooManyNodes", {"--nodes", "1000", "@"}, 2},
                      BadLayout{"NodesNotANumber", {"--nodes", "2x", "@"}, 2},
                      BadLayout{"UnknownOption", {"--frobnicate", "@"}, 2},
                      BadLayout{"TwoGameDirectories", {"@", "/tmp/elsewhere"}, 2},
                      BadLayout{"BankTooLongForAConfigurationLine",
                                {"--bank", "/tmp/" + std::string(220, 'b'), "@"},
                                2},
                      BadLayout{"BankWithALineEnd", {"--bank", "/tmp/bank\r\nC:\\DOS", "@"}, 2},
                      BadLayout{"BankIsAFile", {"--bank", "%", "@"}, 3}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(InstalledTree, SetupFindsTheShareFilesWhereverTheTreeIsMoved) {
    // The whole installed tree moved elsewhere, as a sysop may unpack it.
    const std::string moved = scratch_ + "/moved";
    fs::copy(destdir_ + kPrefix, moved, fs::copy_options::recursive);
    const std::string game = GameDir("moved-game");
    const ToolRun run = RunTool({moved + "/bin/tlvn-setup", game}, scratch_);
    ASSERT_EQ(run.Code, 0) << Describe(run);
    EXPECT_NE(run.Out.find("display files from " + moved + "/share/tollvane"), std::string::npos)
        << run.Out;
    EXPECT_EQ(ReadFileBytes(game + "/TLVN.ANS"), ReadFileBytes(moved + "/share/tollvane/TLVN.ANS"));

    // Bad command lines and a tree without its share files.
    EXPECT_EQ(RunTool({moved + "/bin/tlvn-setup"}, scratch_).Code, 2);
    EXPECT_EQ(RunTool({moved + "/bin/tlvn-setup", "--nodes", "0", game}, scratch_).Code, 2);
    fs::remove_all(moved + "/share/tollvane");
    const ToolRun lost = RunTool({moved + "/bin/tlvn-setup", GameDir("nowhere")}, scratch_);
    EXPECT_EQ(lost.Code, 3) << Describe(lost);
    EXPECT_FALSE(FileExists(GameDir("nowhere")));
}

}  // namespace
}  // namespace tv::e2e
