// What the bridge's end-to-end tests share: a game directory with the door's
// configuration and a BBS directory beside it, laid out as the BBS leaves
// it; the bridge run in front of the door with the caller on a socket pair;
// a hand played and the caller quitting, or hanging up mid-hand.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "link_caller.h"

namespace tv::e2e::bridge {

inline const char* BridgePath() {
    return TV_BRIDGE;
}

// <root>/ the game directory (TLVN.CFG, line 1 "node"), <root>/node/ the
// door's drop directory, <root>/bbs/ the BBS's own directory.
class BbsNode {
  public:
    BbsNode() : game_(Setup()) { std::filesystem::create_directories(BbsDir()); }
    DemoNode& Game() { return game_; }
    std::string BbsDir() const { return game_.Dir() + "/bbs"; }
    std::string Bbs(const std::string& name) const { return BbsDir() + "/" + name; }
    void WriteBbs(const std::string& name, const std::string& bytes) const {
        game_.WriteFile(Bbs(name), bytes);
    }
    std::string ReadBbs(const std::string& name) const { return game_.ReadFile(Bbs(name)); }
    // The bridge and the door run on a clock that starts at the top of a
    // minute (kAtAMinuteStart), for a test that counts minutes or coins.
    void StartClockAtAMinute() { clockAtAMinute_ = true; }
    bool ClockAtAMinute() const { return clockAtAMinute_; }
    // The time limit in the door's EXITINFO.BBS after the door.
    long DoorTimeLimit() const { return U16At(game_.ReadFile("node/EXITINFO.BBS"), 1293); }
    // The BBS directory's entries, for "nothing else was written".
    std::vector<std::string> BbsEntries() const {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(BbsDir()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    static NodeSetup Setup() {
        NodeSetup s;
        s.DropFiles = false;  // the bridge writes them
        return s;
    }
    DemoNode game_;
    bool clockAtAMinute_ = false;
};

// The bridge run with `args`, from `cwd` (the game directory when empty),
// on a socket pair whose door end is descriptor 3; `runAs` goes in front of
// the bridge (setpriv and its options, to run it as another user); `bridge`
// is the bridge program (a copy of this build's, say).
inline std::unique_ptr<link::CallerSession> SpawnBridge(
    BbsNode& node, const std::vector<std::string>& args, bool telnet, const std::string& cwd = "",
    const std::vector<std::pair<std::string, std::string>>& env = {},
    const std::vector<std::string>& runAs = {}, const std::string& bridge = BridgePath()) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        ADD_FAILURE() << "socketpair";
        return nullptr;
    }
    link::SpawnSetup sp;
    sp.Args = runAs;  // such as setpriv and its options
    sp.Args.push_back(bridge);
    sp.Args.insert(sp.Args.end(), args.begin(), args.end());
    sp.Cwd = cwd.empty() ? node.Game().Dir() : cwd;
    sp.PassFd = sv[1];
    sp.ChildFd = 3;
    sp.Env = env;
    sp.LogFile = node.Game().Path("bridge.log");
    sp.Env.push_back({"TLVN_NOTICE_SECONDS", "0"});
    sp.Env.push_back({"TZ", "UTC"});
    if (node.ClockAtAMinute()) {
        sp.Faketime = true;
        sp.FaketimeSpec = kAtAMinuteStart;
    }
    auto s = std::make_unique<link::CallerSession>(sp, sv[0]);
    s->SetTelnet(telnet);
    return s;
}

// The bridge with the door (or a stand-in at `door`), on a socket pair
// whose door end is descriptor 3.
inline std::unique_ptr<link::CallerSession> RunBridge(
    BbsNode& node, const std::vector<std::string>& bridgeArgs,
    const std::vector<std::string>& doorArgs, bool telnet = false,
    const std::string& door = DoorPath(),
    const std::vector<std::pair<std::string, std::string>>& env = {},
    const std::vector<std::string>& runAs = {}, const std::string& bridge = BridgePath()) {
    std::vector<std::string> args = bridgeArgs;
    args.push_back("--");
    args.push_back(door);
    args.push_back("TLVN.CFG");
    args.insert(args.end(), doorArgs.begin(), doorArgs.end());
    return SpawnBridge(node, args, telnet, "", env, runAs, bridge);
}

// The game directory as tlvn-setup --board BOARD leaves it: NODE1.CFG to
// NODE4.CFG (copies of TLVN.CFG) and the bridge's settings, naming this
// build's door.
inline void LayOutForBoard(BbsNode& node, const std::string& board, const std::string& back = "",
                           const std::string& charset = "") {
    const std::string cfg = node.Game().ReadFile("TLVN.CFG");
    for (int n = 1; n <= 4; ++n) node.Game().WriteFile("NODE" + std::to_string(n) + ".CFG", cfg);
    std::string settings = "# tlvn-bridge settings\nboard=" + board + "\ndoor=" + DoorPath() + "\n";
    if (!back.empty()) settings += "back=" + back + "\n";
    if (!charset.empty()) settings += "charset=" + charset + "\n";
    node.Game().WriteFile("tlvn-bridge.cfg", settings);
}

// A drop file as a real board wrote it (tests/fixtures/boards/BOARD/NAME).
inline std::string BoardFixture(const std::string& board, const std::string& name) {
    return ReadFileBytes(std::string(TV_FIXTURES_DIR) + "/boards/" + board + "/" + name);
}

using link::CoinsOnceDrawn;

// Deals one hand and waits for the cards (the bet is taken).
template <class Session>
bool DealAHand(Session& c) {
    const Screen& s = c.CallerScreen();
    c.Send("T");
    return c.WaitUntil(
        [&] { return ReadGameFields(s).Message == "SPACE to hold card, ENTER to draw"; },
        "the deal");
}

// Plays hands until the coins differ from those at the start (a hand that
// pays back its bet changes nothing), then quits and sees the summary to
// its end (or, without `lastKey`, stops at the summary's key).
template <class Session>
bool PlayAndQuit(Session& c, bool lastKey = true) {
    const Screen& s = c.CallerScreen();
    const long start = CoinsOnceDrawn(c);
    long coins = start;
    for (long hand = 1; hand <= 20 && coins == start; ++hand) {
        if (!DealAHand(c)) return false;
        const long bet = coins - 5;
        c.Send("\r");
        // The result, with the winnings counted into the coins.
        if (!c.WaitUntil(
                [&] {
                    const GameFields f = ReadGameFields(s);
                    const long paid = PayoutInMessage(f.Message);
                    return paid >= 0 && ToNumber(f.Coins) == bet + paid &&
                           ToNumber(f.TurnsTaken) == hand;
                },
                "the result of the hand"))
            return false;
        coins = ToNumber(ReadGameFields(s).Coins);
    }
    c.Send("Q");
    if (!c.WaitUntil([&] { return s.Contains("Adjusted time limit:"); }, "the summary"))
        return false;
    if (!c.WaitUntil([&] { return s.Contains("Press [any key] to continue"); }, "its last key"))
        return false;
    if (lastKey) c.Send(" ");
    return true;
}

// The caller hangs up mid-hand as Maximus does it: SIGTERM to the bridge,
// SIGKILL 250 ms later if it is still there. Returns the exit code, or -1
// when the SIGKILL was needed.
inline int HangUpLikeMaximus(link::CallerSession& c) {
    kill(c.Pid(), SIGTERM);
    const auto kill_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (std::chrono::steady_clock::now() < kill_at) {
        if (c.Exited()) return *c.ExitCode();
        c.Pump(1);
    }
    if (c.Exited()) return *c.ExitCode();
    kill(c.Pid(), SIGKILL);
    c.WaitExit(kEventWait);
    return -1;
}

// The harness's door seen from its caller link, with Pump.
struct DoorCaller {
    Door& door;
    Screen& CallerScreen() { return door.CallerScreen(); }
    void Send(std::string_view bytes) { door.SendCaller(bytes); }
    void Pump(int ms) { door.Pump(ms); }
    bool WaitUntil(const std::function<bool()>& pred, std::string_view what,
                   std::chrono::milliseconds timeout = kEventWait) {
        return door.WaitUntil(pred, what, timeout);
    }
};

inline ino_t Inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A binary file of `size` bytes, every byte set (so a change shows).
inline std::string PatternBytes(std::size_t size) {
    std::string b(size, '\0');
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<char>(i * 7 + 3);
    return b;
}

inline void PutU16(std::string& b, std::size_t off, uint16_t v) {
    b[off] = static_cast<char>(v & 0xFF);
    b[off + 1] = static_cast<char>(v >> 8);
}

inline constexpr long kMinutes = 60;

// DOOR.SYS as Synchronet writes it for a native door: 52 lines, upper
// case, LF only; line 14 the password, line 42 the minute bank.
inline std::vector<std::string> DoorSysLines(long minutes, long bank) {
    std::vector<std::string> l = {"COM0:",
                                  "38400",
                                  "8",
                                  "2",
                                  "38400",
                                  "Y",
                                  "Y",
                                  "Y",
                                  "Y",
                                  "MARY CALLER",
                                  "SPRINGFIELD, OR",
                                  "555-0100",
                                  "555-0101",
                                  "HUNTER2SECRET",
                                  "50",
                                  "12",
                                  "12/23/26",
                                  std::to_string(minutes * 60),
                                  std::to_string(minutes),
                                  "GR",
                                  "24",
                                  "N",
                                  "",
                                  "1",
                                  "12/31/99",
                                  "7",
                                  "Z",
                                  "0",
                                  "0",
                                  "0",
                                  "0",
                                  "01/01/80",
                                  "/sbbs/node2/",
                                  "/sbbs/text/",
                                  "SAM SYSOP",
                                  "MARYC",
                                  "",
                                  "Y",
                                  "Y",
                                  "N",
                                  "7",
                                  std::to_string(bank)};
    while (l.size() < 52) l.push_back("0");
    return l;
}

inline std::string Join(const std::vector<std::string>& l) {
    return tv::testing::JoinLines(l, "\n");
}

// The same DOOR.SYS with another minute bank.
inline std::string WithBank(std::vector<std::string> l, long bank) {
    l[41] = std::to_string(bank);
    return Join(l);
}

}  // namespace tv::e2e::bridge
