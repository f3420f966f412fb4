// Soak of the shared files: 8 door processes on 8 node directories run from
// one game directory with one bank directory, 200 sessions in all, in rounds
// whose sessions quit at the same moment so that their settlements overlap.
// Some sessions are killed with SIGKILL at a random moment: during play, or
// just after the quit, while they settle.
//
// Each caller plays on one node only (a caller is never online twice), so
// the ledger count of every caller is known: the hands of the sessions that
// settled. Checked after every session and at the end:
//   - TLVN.TRN holds one line per caller, with the caller's true count;
//   - TLVN.HST holds five well-formed lines;
//   - every deposit a settled session made is in THEBANK.EXT, and the bank
//     holds nothing else but deposits of killed sessions;
//   - no drop file is truncated: DORINFO1.DEF has its 12 lines and
//     EXITINFO.BBS its 2363 bytes, every byte but the two time fields as the
//     BBS wrote it; after a settled session the time limit is the start's
//     plus the minutes won (less the minutes lost) less the deposits;
//   - no error log.
// A kill while settling comes 0 to 300 ms after the quit: in the
// settlement itself, or at the summary and deposit screens.
//
// The doors run as remote sessions on /STDIO with the clock ten times fast
// (libfaketime), starting at 10:00 on 14 March 2026 each time. Odd nodes
// have a forced event at 10:30 (the deposit before the event), even nodes
// deposit what lies above the maximum winnings of 100 minutes.
//
// Settings (environment): TV_SOAK_NODES (8), TV_SOAK_SESSIONS (200),
// TV_SOAK_KILL_PERCENT (15), TV_SOAK_SEED, TV_SOAK_KEEP (keep the directory),
// TV_DOOR / TV_MKDROP (the binaries; default: next to this program's build).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/unit/support_files.h"

namespace {

namespace fs = std::filesystem;
using tv::testing::DosLines;
using tv::testing::ReadFile;
using tv::testing::WriteFile;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// Handed to tlvn-mkdrop as the caller's minutes and used again by the checks as the point from
// which a changed time limit is measured, so both sides must keep the same figure.
constexpr int kStartMinutes = 300;
constexpr int kMaxWinnings = 100;
// The offsets below are read as two-byte fields, so bytes 721, 722, 1293 and 1294 are the ones
// that may differ after a session. CheckDropFiles compares the rest one by one.
constexpr std::size_t kExitInfoSize = 2363;
constexpr std::size_t kTodayOffset = 721;
constexpr std::size_t kLimitOffset = 1293;
// In libfaketime's notation: start at this moment and let the clock run ten times fast. Each door
// process gets it afresh, so later rounds start at the same hour as the first.
constexpr const char* kClock = "@2026-03-14 10:00:00 x10";
// CallerOf picks the first name by node and the last name by round. Twelve different first names
// keep the callers of one round apart for up to twelve nodes.
constexpr const char* kFirstNames[] = {"AMY",  "BEN",  "CARA", "DAN", "EVE", "FINN",
                                       "GWEN", "HUGO", "IDA",  "JON", "KAI", "LEA"};
constexpr const char* kLastNames[] = {"BROOK", "STONE", "FIELD"};

// An unset or empty variable gives the fallback. Text that is no number gives 0 through atoi,
// which the Soak constructor then raises to 1 for the node and session counts.
int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// Reads a little-endian word: the bytes 2C 01 give 0x012C, which is 300. The uint8_t casts keep a
// byte above 7F from being sign-extended into the high half. A buffer too short for both bytes
// gives 0.
uint16_t U16At(const std::string& b, std::size_t off) {
    return b.size() < off + 2 ? 0 : uint16_t(uint8_t(b[off]) | (uint8_t(b[off + 1]) << 8));
}

// Accepts an optional minus sign and then at least one digit, so "-12" passes while "", "-" and
// "12 " do not. The callers test with it before std::stol, which would throw on text without
// digits.
bool IsNumber(const std::string& s) {
    std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
    return i < s.size() && s.find_first_not_of("0123456789", i) == std::string::npos;
}

// The caller's output as plain text: escape sequences left out.
std::string Plain(const std::string& bytes) {
    // Works on the whole output gathered so far, not on one read. A sequence cut off at the end is
    // dropped to the end of the text and comes out right on the next call, when its remaining
    // bytes have arrived.
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1B') {
            std::size_t j = i + 1;
            if (j < bytes.size() && bytes[j] == '[') {
                ++j;
                while (j < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[j]))) ++j;
            }
            // j stands on the letter that ends the sequence, and the loop's own ++i steps past it:
            // "\x1B[1;31mHi" gives "Hi".
            i = j;
            continue;
        }
        out += bytes[i];
    }
    return out;
}

std::size_t Count(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    // The search goes on one character after each match, so overlapping matches would count
    // separately. The prompts counted here cannot overlap themselves.
    for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

// The numbers that follow a label in the plain text, in order.
std::vector<long> FiguresAfter(const std::string& plain, const std::string& label) {
    std::vector<long> v;
    // Each occurrence of the label is looked at, so a figure shown twice is returned twice.
    // CheckSession relies on this when it asks for exactly one summary and one deposit.
    for (std::size_t p = plain.find(label); p != std::string::npos; p = plain.find(label, p + 1)) {
        std::size_t q = p + label.size();
        while (q < plain.size() && plain[q] == ' ') ++q;
        std::size_t e = q;
        if (e < plain.size() && plain[e] == '-') ++e;
        while (e < plain.size() && std::isdigit(static_cast<unsigned char>(plain[e]))) ++e;
        std::string digits = plain.substr(q, e - q);
        // A label whose number has not been shown, or is followed by other text, adds nothing to
        // the result. The vector may therefore be shorter than the number of labels.
        if (IsNumber(digits)) v.push_back(std::stol(digits));
    }
    return v;
}

// Turns the ledger's form of a name into the history's: "AMY BROOK" becomes "Amy Brook". A letter
// is raised at the start and after a space or hyphen, and lowered elsewhere.
std::string ProperName(const std::string& s) {
    std::string r = s;
    bool up = true;
    for (char& c : r) {
        c = up ? char(std::toupper(static_cast<unsigned char>(c)))
               : char(std::tolower(static_cast<unsigned char>(c)));
        up = c == ' ' || c == '-';
    }
    return r;
}

// Runs a program to its end with its output thrown away and returns its exit code. A program that
// could not be started gives 127, and one ended by a signal gives -1, so a test against 0 catches
// both.
int RunTool(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        std::vector<char*> av;
        for (auto& a : args) av.push_back(const_cast<char*>(a.c_str()));
        av.push_back(nullptr);
        execv(av[0], av.data());
        // Reached only when execv fails. _exit leaves without running the parent's exit handlers
        // or flushing its copied stdio buffers a second time.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns the first library found, or an empty string, which makes Run stop with an error before
// it creates anything.
std::string FindFaketime() {
    for (const char* p :
         {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
          "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
          "/usr/lib/faketime/libfaketime.so.1", "/usr/local/lib/faketime/libfaketime.so.1"})
        if (fs::exists(p)) return p;
    return {};
}

// A session goes from Club through Banner to Menu, then alternates between Deal and Result for
// each hand, and waits in Ready for the common quit. Done can follow from any phase, as soon as
// the door's end of the socket closes. The "stuck" message prints the phase by its number, counted
// from 0.
enum class Phase { Club, Banner, Menu, Deal, Result, Ready, Quitting, Done };
// The planned kill, not the outcome. CheckSession takes the outcome from the wait status, since a
// door may end before its kill is due.
enum class Kill { None, DuringPlay, WhileSettling };

// One door process and the caller who plays on it, kept for a single round. Advance moves State on
// from what is in Out, RunRound handles the socket, the kill and the quit, and CheckSession reads
// the remains once the process is gone.
struct Session {
    int Node = 0;
    std::string Caller;  // upper case, as the ledger keys it
    pid_t Pid = -1;
    // -1 before the start and after the door has closed its end. RunRound ends when no session has
    // a descriptor left.
    int Fd = -1;
    // The raw output since the start, never trimmed: Advance counts prompts over the whole of it
    // and CheckSession finds the summary in it.
    std::string Out;
    Phase State = Phase::Club;
    bool AnsweredAnsi = false;
    int HandsWanted = 0, HandsDone = 0;
    Kill KillMode = Kill::None;
    // KillAt at its default value means that no kill is timed yet. A WhileSettling session stays
    // that way until its quit key is sent.
    Clock::time_point Started, KillAt, NextSpace;
    bool KillSent = false;
    int Status = 0;
    // EXITINFO.BBS as tlvn-mkdrop left it, read before the door starts. CheckDropFiles compares
    // the file with this copy after the session.
    std::string ExitInfoBefore;
};

struct Figures {
    // KilledTooLate counts sessions picked for a kill that did not end by SIGKILL; those that
    // ended normally are counted in Settled as well.
    int Sessions = 0, Settled = 0, KilledInPlay = 0, KilledSettling = 0, KilledTooLate = 0;
    int Hands = 0, Deposits = 0, DepositsOfKilled = 0, StrayFiles = 0, MaxOverlap = 0;
    double Seconds = 0;
    // Errors make the benchmark fail. Strays are only reported, since a writer killed halfway may
    // well leave a temporary file behind.
    std::vector<std::string> Errors, Strays;
};

// Owns the scratch directory and the books of what the shared files should hold. Run plays the
// rounds one after another; after each, CheckSession compares the files with the books and brings
// the books up to date, and FinalChecks compares the end state with the sum of all rounds.
class Soak {
  public:
    Soak() {
        nodes_ = std::max(1, EnvInt("TV_SOAK_NODES", 8));
        sessions_ = std::max(1, EnvInt("TV_SOAK_SESSIONS", 200));
        killPercent_ = std::clamp(EnvInt("TV_SOAK_KILL_PERCENT", 15), 0, 100);
        rng_.seed(static_cast<uint32_t>(EnvInt("TV_SOAK_SEED", 20260314)));
        // The binaries are looked for two levels above this program: run as build/bench/x, it
        // takes build/tollvane and build/tlvn-mkdrop, unless the environment names others.
        fs::path exe = fs::read_symlink("/proc/self/exe");
        fs::path build = exe.parent_path().parent_path();
        door_ = std::getenv("TV_DOOR") ? std::getenv("TV_DOOR") : (build / "tollvane").string();
        mkdrop_ =
            std::getenv("TV_MKDROP") ? std::getenv("TV_MKDROP") : (build / "tlvn-mkdrop").string();
        faketime_ = FindFaketime();
    }

    Figures Run() {
        if (!fs::exists(door_) || !fs::exists(mkdrop_) || faketime_.empty()) {
            figures_.Errors.push_back("needs " + door_ + ", " + mkdrop_ + " and libfaketime");
            return figures_;
        }
        char tmpl[] = "/tmp/tv_soak_XXXXXX";
        if (!mkdtemp(tmpl)) {
            figures_.Errors.push_back("mkdtemp failed");
            return figures_;
        }
        root_ = tmpl;
        SetUpDirectories();
        auto t0 = Clock::now();
        int done = 0;
        // No new round starts once 20 errors have gathered, as later rounds would mostly repeat
        // them. The round in progress still finishes, and Error keeps at most 50.
        while (done < sessions_ && figures_.Errors.size() < 20) {
            int n = std::min(nodes_, sessions_ - done);
            // The last round may be smaller: 20 sessions on 8 nodes run as 8, 8 and 4, with round
            // numbers 0, 1 and 2.
            RunRound(done / nodes_, n);
            done += n;
        }
        figures_.Seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        FinalChecks();
        if (!std::getenv("TV_SOAK_KEEP")) {
            // The error_code form of remove_all does not throw on a file system error, so a failed
            // clean-up cannot lose the figures.
            std::error_code ec;
            fs::remove_all(root_, ec);
        } else {
            std::printf("soak directory kept: %s\n", root_.c_str());
        }
        return figures_;
    }

  private:
    fs::path NodeDir(int node) const { return root_ / ("node" + std::to_string(node + 1)); }
    // Node 2 in round 4 gives "CARA STONE". The last name comes round again after three rounds, so
    // a long soak tests the update of an existing ledger line as well as the adding of a new one.
    std::string CallerOf(int node, int round) const {
        return std::string(kFirstNames[node % 12]) + " " + kLastNames[round % 3];
    }
    void Error(const std::string& e) {
        if (figures_.Errors.size() < 50) figures_.Errors.push_back(e);
    }

    void SetUpDirectories() {
        fs::create_directories(root_ / "bank");
        for (int n = 0; n < nodes_; ++n) {
            fs::create_directories(NodeDir(n));
            // The directories are written relative to the game directory, which works because
            // Spawn changes to root_ before it starts the door.
            std::string cfg = "node" + std::to_string(n + 1) + "\\\r\nbank\\\r\n\r\n2\r\n100\r\n" +
                              std::to_string(kMaxWinnings) + "\r\n";
            // The nine figures equal the pay table kShipped in odds_analysis.cpp without its
            // leading 0.
            for (const char* p : {"5", "15", "20", "25", "30", "35", "50", "70", "90"})
                cfg += std::string(p) + "\r\n";
            WriteFile(root_ / ("NODE" + std::to_string(n + 1) + ".CFG"), cfg);
        }
    }

    void MakeDropFiles(int node, const std::string& caller) {
        std::vector<std::string> args = {
            mkdrop_, "--dir",     NodeDir(node).string(),       "--name",
            caller,  "--minutes", std::to_string(kStartMinutes)};
        // Nodes count from 0 here, so the forced event goes to index 1, 3 and so on, which are the
        // directories node2, node4 and so on.
        if (node % 2 == 1) {
            for (const char* a :
                 {"--event-enabled", "1", "--event-time", "10:30", "--event-forced", "1"})
                args.emplace_back(a);
        }
        if (RunTool(args) != 0) Error("tlvn-mkdrop failed for node " + std::to_string(node + 1));
    }

    void Spawn(Session& s) {
        int sv[2];
        // Both ends close on exec, so no door inherits the socket of another session. The copies
        // that dup2 makes on descriptors 0 and 1 do not carry the flag and stay open in the door.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
            Error("socketpair failed");
            return;
        }
        std::string cfg = "NODE" + std::to_string(s.Node + 1) + ".CFG";
        std::string nodeSwitch = "/N" + std::to_string(s.Node + 1);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string_view entry(*e);
            // rfind with position 0 tests for a prefix. Settings inherited from this program's own
            // environment are left out so that they cannot compete with the ones added below.
            if (entry.rfind("LD_PRELOAD=", 0) == 0 || entry.rfind("FAKETIME", 0) == 0 ||
                entry.rfind("ASAN_OPTIONS=", 0) == 0 || entry.rfind("RV_", 0) == 0)
                continue;
            env.emplace_back(entry);
        }
        env.push_back("LD_PRELOAD=" + faketime_);
        env.push_back(std::string("FAKETIME=") + kClock);
        env.push_back("FAKETIME_NO_CACHE=1");
        // Lets a door built with AddressSanitizer start although libfaketime is loaded ahead of
        // the sanitizer's runtime. Leak detection is off, so a leak report cannot change the exit
        // status that CheckSession tests.
        env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
        std::string logPath = (NodeDir(s.Node) / "door.log").string();
        pid_t pid = fork();
        if (pid == 0) {
            dup2(sv[1], 0);
            dup2(sv[1], 1);
            // Appending keeps the error output of earlier rounds on the same node, as the log is
            // shared by the node's sessions.
            int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (log >= 0) dup2(log, 2);
            // The configuration file and the directories named in it are relative to the game
            // directory, so a door started elsewhere would not find them.
            if (chdir(root_.c_str()) != 0) _exit(126);
            std::vector<std::string> args = {door_, cfg, nodeSwitch, "/STDIO"};
            std::vector<char*> av, ev;
            for (auto& a : args) av.push_back(const_cast<char*>(a.c_str()));
            av.push_back(nullptr);
            for (auto& e : env) ev.push_back(const_cast<char*>(e.c_str()));
            ev.push_back(nullptr);
            execve(av[0], av.data(), ev.data());
            _exit(127);
        }
        // The parent must give up its copy of the door's end. While it stayed open, read would
        // never report the end of the stream after the door exits, and the round would run into
        // its deadline.
        close(sv[1]);
        s.Pid = pid;
        s.Fd = sv[0];
        // RunRound reads each socket until nothing is left. Without O_NONBLOCK the last read would
        // wait and hold up the other sessions.
        fcntl(s.Fd, F_SETFL, O_NONBLOCK);
        s.Started = Clock::now();
    }

    static void SendKeys(Session& s, const std::string& keys) {
        // A closed session takes no keys. A failed send needs no handling here, because RunRound
        // learns of the door's end from its next read.
        if (s.Fd < 0) return;
        // A door that has gone away must not take this program with it (SIGPIPE).
        ssize_t n = send(s.Fd, keys.data(), keys.size(), MSG_NOSIGNAL);
        (void)n;
    }

    // Moves a session on by what its caller has been shown.
    void Advance(Session& s) {
        const std::string plain = Plain(s.Out);
        switch (s.State) {
            case Phase::Club:
                // The question stays in Out after it is answered, so the flag is what keeps a
                // second "Y" from being sent. The test below is a separate one, because a caller
                // may reach the club question in the same read or without the ANSI question.
                if (!s.AnsweredAnsi && plain.find("ANSI emulation") != std::string::npos) {
                    SendKeys(s, "Y");
                    s.AnsweredAnsi = true;
                }
                if (plain.find("CLUB character between the arrows") != std::string::npos) {
                    SendKeys(s, "Y ");  // the answer, then the key for the opening screen
                    s.State = Phase::Banner;
                }
                break;
            case Phase::Banner: {
                // The key prompt counts only when it comes after the event line. Searching from p
                // passes over any such prompt shown earlier.
                auto p = plain.find("Next System Event is in");
                if (p != std::string::npos &&
                    plain.find("Press [any key] to continue", p) != std::string::npos) {
                    SendKeys(s, " ");
                    s.State = Phase::Menu;
                }
                break;
            }
            case Phase::Menu:
                if (plain.find("Your Selection:") != std::string::npos) NextHand(s);
                break;
            case Phase::Deal:
                // Out still holds the prompts of the finished hands, so a new one has come only
                // when the count exceeds HandsDone: after 2 hands, the third prompt triggers the
                // draw. Only Enter is sent, without the Space that would hold a card.
                if (Count(plain, "SPACE to hold card, ENTER to draw") > std::size_t(s.HandsDone)) {
                    SendKeys(s, "\r");
                    s.State = Phase::Result;
                }
                break;
            case Phase::Result:
                // Won and lost hands are added up, as each finished hand is expected to show one
                // of the two texts. The total passes HandsDone once the current hand is decided.
                if (Count(plain, "Paying out") + Count(plain, "You lose!") >
                    std::size_t(s.HandsDone)) {
                    ++s.HandsDone;
                    NextHand(s);
                }
                break;
            // Ready and Quitting are moved on by RunRound and not by what is on the screen.
            default:
                break;
        }
    }

    // Called from the menu and after each result. A session that wants 0 hands goes straight to
    // Ready and settles without having played.
    void NextHand(Session& s) {
        if (s.HandsDone < s.HandsWanted) {
            SendKeys(s, "T");
            s.State = Phase::Deal;
        } else {
            s.State = Phase::Ready;
        }
    }

    // Plays one session on each of the first `count` nodes at the same time. It prepares the drop
    // files, starts the doors, serves them from a single polling loop until their sockets have
    // closed, collects the exit statuses and only then checks the files.
    void RunRound(int round, int count) {
        std::vector<Session> ss(count);
        std::uniform_int_distribution<int> hands(0, 4), percent(0, 99), playMs(50, 1500),
            settleMs(0, 300);
        for (int i = 0; i < count; ++i) {
            Session& s = ss[i];
            s.Node = i;
            s.Caller = CallerOf(i, round);
            s.HandsWanted = hands(rng_);
            // With 15 percent, rolls of 0 to 14 pick a session for a kill, and a second roll
            // decides evenly between the two kinds.
            if (percent(rng_) < killPercent_)
                s.KillMode = percent(rng_) < 50 ? Kill::DuringPlay : Kill::WhileSettling;
            MakeDropFiles(i, s.Caller);
            s.ExitInfoBefore = ReadFile(NodeDir(i) / "EXITINFO.BBS");
            // The ledger count the caller must have at the start, 0 for one without a line yet.
            // CheckSession judges the new count against it.
            ledgerBefore_[s.Caller] = expected_.count(s.Caller) ? expected_[s.Caller] : 0;
        }
        // A loop of its own, so that the doors start close together and none starts before the
        // round's drop files are ready.
        for (auto& s : ss) {
            Spawn(s);
            if (s.KillMode == Kill::DuringPlay) s.KillAt = s.Started + Ms(playMs(rng_));
        }

        bool quitSent = false;
        auto deadline = Clock::now() + std::chrono::seconds(60);
        for (;;) {
            std::vector<pollfd> pfds;
            for (auto& s : ss)
                if (s.Fd >= 0) pfds.push_back({s.Fd, POLLIN, 0});
            if (pfds.empty()) break;
            // The wait of at most 10 ms lets the timed kills and key presses go on while the doors
            // are silent. The poll results are not looked at: each open socket is simply read
            // until it is empty.
            poll(pfds.data(), pfds.size(), 10);
            auto now = Clock::now();
            for (auto& s : ss) {
                if (s.Fd < 0) continue;
                char buf[8192];
                for (;;) {
                    ssize_t n = read(s.Fd, buf, sizeof buf);
                    if (n > 0) {
                        s.Out.append(buf, std::size_t(n));
                        continue;
                    }
                    // 0 means the door's end has closed, and an error other than the two named is
                    // treated the same way. EAGAIN and EINTR only end this pass, and the session
                    // is read again on the next one.
                    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                        close(s.Fd);
                        s.Fd = -1;
                        s.State = Phase::Done;
                    }
                    break;
                }
                if (s.Fd >= 0) Advance(s);
                // The test against the default time point holds back a WhileSettling kill until
                // the quit has set its time; otherwise it would fall due at once.
                if (s.KillMode != Kill::None && !s.KillSent && s.KillAt != Clock::time_point{} &&
                    now >= s.KillAt) {
                    // The socket stays open after the kill, so output the door had already sent is
                    // still read, including a deposit line that CheckSession must know about.
                    kill(s.Pid, SIGKILL);
                    s.KillSent = true;
                }
                // A Space every 100 ms answers the key prompts of the closing screens without
                // having to recognise them.
                if (s.State == Phase::Quitting && now >= s.NextSpace) {
                    SendKeys(s, " ");
                    s.NextSpace = now + Ms(100);
                }
            }
            // Everyone who is to quit quits at the same moment.
            if (!quitSent) {
                // Sessions marked DuringPlay are not waited for and never send the quit key. One
                // that has finished its hands sits in Ready until its kill falls due.
                bool all = std::all_of(ss.begin(), ss.end(), [](const Session& s) {
                    return s.State == Phase::Ready || s.State == Phase::Done ||
                           s.KillMode == Kill::DuringPlay;
                });
                if (all) {
                    quitSent = true;
                    int quitting = 0;
                    for (auto& s : ss) {
                        if (s.State != Phase::Ready || s.KillMode == Kill::DuringPlay) continue;
                        SendKeys(s, "Q");
                        s.State = Phase::Quitting;
                        s.NextSpace = Clock::now() + Ms(100);
                        if (s.KillMode == Kill::WhileSettling)
                            s.KillAt = Clock::now() + Ms(settleMs(rng_));
                        ++quitting;
                    }
                    // The largest number of doors sent the quit key in one go, which is the upper
                    // bound on how many settlements could overlap.
                    figures_.MaxOverlap = std::max(figures_.MaxOverlap, quitting);
                }
            }
            if (now > deadline) {
                Error("round " + std::to_string(round) + " did not finish in time");
                for (auto& s : ss) {
                    if (s.Fd >= 0) {
                        std::string tail = Plain(s.Out);
                        if (tail.size() > 300) tail = tail.substr(tail.size() - 300);
                        Error("node " + std::to_string(s.Node + 1) + " stuck in phase " +
                              std::to_string(int(s.State)) + ": ..." + tail);
                        kill(s.Pid, SIGKILL);
                    }
                }
                // The killed doors get another 10 seconds for their sockets to close. Without the
                // new deadline this branch would run again on each pass and repeat its errors.
                deadline = Clock::now() + std::chrono::seconds(10);
            }
        }
        // The statuses of the whole round are collected before the first check. The ledger is
        // shared, so it must not be read while another door may still be writing it.
        for (auto& s : ss)
            if (s.Pid > 0) waitpid(s.Pid, &s.Status, 0);
        for (auto& s : ss) CheckSession(s);
    }

    // Checks the two drop files of one node. The form of the files and the agreement of the two
    // time fields must hold even after a kill; the exact limit is tested only for a settled
    // session, and limitExpected is ignored otherwise.
    void CheckDropFiles(const Session& s, bool settled, long limitExpected) {
        const std::string who = "node " + std::to_string(s.Node + 1) + " (" + s.Caller + ")";
        std::string exitinfo = ReadFile(NodeDir(s.Node) / "EXITINFO.BBS");
        if (exitinfo.size() != kExitInfoSize) {
            Error(who + ": EXITINFO.BBS has " + std::to_string(exitinfo.size()) + " bytes");
            return;
        }
        for (std::size_t i = 0; i < kExitInfoSize; ++i) {
            if (i == kTodayOffset || i == kTodayOffset + 1 || i == kLimitOffset ||
                i == kLimitOffset + 1)
                continue;
            if (exitinfo[i] != s.ExitInfoBefore[i]) {
                Error(who + ": EXITINFO.BBS byte " + std::to_string(i) + " changed");
                // One changed byte is enough to report; a shifted file would otherwise fill the
                // error list by itself.
                break;
            }
        }
        auto lines = DosLines(ReadFile(NodeDir(s.Node) / "DORINFO1.DEF"));
        if (lines.size() != 12 || !IsNumber(lines[11])) {
            Error(who + ": DORINFO1.DEF is not 12 lines ending in the time");
            return;
        }
        const long limit = U16At(exitinfo, kLimitOffset);
        // Read as signed, because the field falls when minutes are won and may go below zero. A
        // caller who starts at 0 used and wins 35 ends with a limit of 335 and -35 used: 335 - 300
        // equals 0 - (-35).
        const long used = int16_t(U16At(exitinfo, kTodayOffset));
        const long usedBefore = int16_t(U16At(s.ExitInfoBefore, kTodayOffset));
        // Each write-back moves both fields by the same minutes.
        if (limit - kStartMinutes != usedBefore - used)
            Error(who + ": EXITINFO.BBS time fields disagree (" + std::to_string(limit) + ", " +
                  std::to_string(used) + ")");
        // A kill may fall between the updates of the two files, so only a settled session must
        // show the same limit in both.
        if (settled) {
            if (limit != limitExpected)
                Error(who + ": time limit " + std::to_string(limit) + ", expected " +
                      std::to_string(limitExpected));
            if (lines[11] != std::to_string(limit))
                Error(who + ": DORINFO1.DEF line 12 " + lines[11]);
        }
    }

    void CheckSession(const Session& s) {
        ++figures_.Sessions;
        const std::string who = "node " + std::to_string(s.Node + 1) + " (" + s.Caller + ")";
        // Taken from the wait status, so a door that got through its settlement before the signal
        // is held to the full checks of a settled one.
        const bool killed = WIFSIGNALED(s.Status) && WTERMSIG(s.Status) == SIGKILL;
        const std::string plain = Plain(s.Out);
        std::vector<long> deposits =
            FiguresAfter(plain, "Time automatically deposited into your bank account.. ");
        const long before = ledgerBefore_[s.Caller];

        if (!killed) {
            if (s.KillMode != Kill::None) ++figures_.KilledTooLate;
            if (!WIFEXITED(s.Status) || WEXITSTATUS(s.Status) != 0) {
                Error(who + ": ended with status " + std::to_string(s.Status));
                return;
            }
            ++figures_.Settled;
            figures_.Hands += s.HandsDone;
            figures_.Deposits += int(deposits.size());
            // These must be found in the bank at the end. They are kept as a list, since a caller
            // may deposit the same amount in several rounds.
            for (long d : deposits) owedDeposits_[s.Caller].push_back(d);
            // The time limit: the start's, plus or minus the minutes won or
            // lost, less the deposits.
            auto won = FiguresAfter(plain, "Time you won:");
            auto lost = FiguresAfter(plain, "Time you lost:");
            // The summary shows either a gain or a loss. 35 won gives 300 + 35 = 335, and a
            // deposit of 20 brings the limit to 315; 40 lost gives 260.
            long change = won.size() == 1 ? won[0] : lost.size() == 1 ? -lost[0] : 0;
            if (won.size() + lost.size() != 1) Error(who + ": no summary seen");
            long expectedLimit = std::max(0L, kStartMinutes + change);
            for (long d : deposits) expectedLimit = std::max(0L, expectedLimit - d);
            CheckDropFiles(s, true, expectedLimit);
            if (deposits.size() != 1)
                Error(who + ": " + std::to_string(deposits.size()) + " deposits shown");
            expected_[s.Caller] = before + s.HandsDone;
        } else {
            if (s.KillMode == Kill::DuringPlay)
                ++figures_.KilledInPlay;
            else
                ++figures_.KilledSettling;
            // The screen of a killed session does not prove that the bank file was written, so
            // these deposits may be in the bank but need not be.
            for (long d : deposits) maybeDeposits_[s.Caller].push_back(d);
            figures_.DepositsOfKilled += int(deposits.size());
            CheckDropFiles(s, false, 0);
        }

        // The caller's ledger line: one at most, with the count as it must be.
        int lines = 0;
        // Stays -1 when the caller has no line. A settled session then fails the comparison below
        // even with 0 hands played, so settling must leave a line in any case.
        long count = -1;
        for (const auto& l : DosLines(ReadFile(root_ / "TLVN.TRN"))) {
            auto colon = l.find(':');
            if (colon == std::string::npos || !IsNumber(l.substr(colon + 1))) {
                Error("TLVN.TRN line not well-formed: " + l);
                continue;
            }
            if (l.substr(0, colon) == s.Caller) {
                ++lines;
                count = std::stol(l.substr(colon + 1));
            }
        }
        if (lines > 1) Error(who + ": " + std::to_string(lines) + " ledger lines");
        if (!killed) {
            if (count != before + s.HandsDone)
                Error(who + ": ledger count " + std::to_string(count) + ", expected " +
                      std::to_string(before + s.HandsDone));
        } else {
            // Killed: the count as it was, or with this session's hands if
            // the kill came after the ledger was saved.
            long was = lines ? count : 0;
            if (was != before && was != before + s.HandsDone)
                Error(who + ": ledger count " + std::to_string(was) + " after a kill, expected " +
                      std::to_string(before) + " or " + std::to_string(before + s.HandsDone));
            // What the ledger really holds becomes the starting count for the caller's next round.
            // Without a line nothing is recorded, and FinalChecks does not ask for one.
            if (lines) expected_[s.Caller] = was;
        }
    }

    void Stray(const fs::path& p) {
        ++figures_.StrayFiles;
        figures_.Strays.push_back(fs::relative(p, root_).string());
    }

    void FinalChecks() {
        // The ledger: exactly the callers who settled, each with the true count.
        std::map<std::string, long> ledger;
        for (const auto& l : DosLines(ReadFile(root_ / "TLVN.TRN"))) {
            auto colon = l.find(':');
            if (colon == std::string::npos) {
                Error("TLVN.TRN: " + l);
                continue;
            }
            std::string name = l.substr(0, colon);
            if (ledger.count(name)) Error("TLVN.TRN: two lines for " + name);
            // A count that is not a number becomes -1, which no true count equals, so the
            // comparison below reports it.
            ledger[name] = IsNumber(l.substr(colon + 1)) ? std::stol(l.substr(colon + 1)) : -1;
        }
        for (const auto& [name, count] : expected_) {
            if (!ledger.count(name))
                Error("TLVN.TRN: no line for " + name);
            else if (ledger[name] != count)
                Error("TLVN.TRN: " + name + " has " + std::to_string(ledger[name]) +
                      ", true count " + std::to_string(count));
        }
        for (const auto& [name, count] : ledger)
            if (!expected_.count(name)) Error("TLVN.TRN: unexpected line for " + name);
        ledgerLines_ = int(ledger.size());

        // The history: five lines of the form "First Last won|lost n minutes".
        auto history = DosLines(ReadFile(root_ / "TLVN.HST"));
        // Fewer than five settled sessions need not fill the history, so its length is tested only
        // from the fifth on. The form of the lines is tested regardless.
        if (figures_.Settled >= 5 && history.size() != 5)
            Error("TLVN.HST has " + std::to_string(history.size()) + " lines");
        for (const auto& h : history) {
            bool ok = false;
            for (const char* word : {" won ", " lost "}) {
                auto p = h.find(word);
                if (p == std::string::npos || h.size() < 8 || h.substr(h.size() - 8) != " minutes")
                    continue;
                // In "Amy Brook won 35 minutes" the word starts at 9, so the name is the first 9
                // characters. The figure starts at 14 and has 24 - 8 - 9 - 5 = 2 characters, "35".
                std::string name = h.substr(0, p);
                std::string figure =
                    h.substr(p + std::strlen(word), h.size() - 8 - p - std::strlen(word));
                bool known = false;
                // The name must belong to one of the callers that CallerOf can produce: each node
                // with each of the three last names.
                for (int n = 0; n < nodes_; ++n)
                    for (int r = 0; r < 3; ++r) known = known || name == ProperName(CallerOf(n, r));
                ok = ok || (known && IsNumber(figure));
            }
            if (!ok) Error("TLVN.HST line not well-formed: " + h);
        }

        // The bank: every deposit of a settled session, and otherwise only
        // deposits that killed sessions had shown.
        std::map<std::string, std::multiset<long>> bank;
        for (const auto& l : DosLines(ReadFile(root_ / "bank" / "THEBANK.EXT"))) {
            auto colon = l.find(':');
            std::string figure = colon == std::string::npos ? "" : l.substr(colon + 1);
            // The amount may be padded on the left: "   20" is five characters wide and reads as
            // 20. A field of blanks alone is rejected.
            std::size_t digits = figure.find_first_not_of(' ');
            if (colon == std::string::npos || colon > 30 || figure.size() < 5 ||
                digits == std::string::npos || !IsNumber(figure.substr(digits))) {
                Error("THEBANK.EXT line not well-formed: " + l);
                continue;
            }
            bank[l.substr(0, colon)].insert(std::stol(figure.substr(digits)));
            ++bankLines_;
        }
        for (auto& [name, owed] : owedDeposits_) {
            auto& have = bank[name];
            for (long d : owed) {
                // Each deposit owed uses up one matching entry, so two deposits of 20 need two
                // lines in the bank. What is left in the multiset afterwards must be explained by
                // killed sessions.
                auto it = have.find(d);
                if (it == have.end()) {
                    Error("THEBANK.EXT: deposit of " + std::to_string(d) + " for " + name +
                          " is missing");
                    continue;
                }
                have.erase(it);
            }
        }
        for (auto& [name, rest] : bank) {
            // Works on a copy from which each match is removed, so one deposit shown by a killed
            // session accounts for one bank line at most. Shown deposits that are not in the bank
            // are no error.
            auto maybe = maybeDeposits_[name];
            for (long d : rest) {
                auto it = std::find(maybe.begin(), maybe.end(), d);
                if (it == maybe.end()) {
                    Error("THEBANK.EXT: deposit of " + std::to_string(d) + " for " + name +
                          " was never made");
                    continue;
                }
                maybe.erase(it);
            }
        }

        if (fs::exists(root_ / "TLVN_ERR.LOG"))
            Error("TLVN_ERR.LOG: " + ReadFile(root_ / "TLVN_ERR.LOG"));

        // Left-overs of killed writers (temporary files).
        std::set<std::string> known = {"TLVN.TRN",    "TLVN.DTE", "TLVN.HST",    "TLVN.LCK",
                                       "TLVNHST.LCK", "bank",     "TLVN_ERR.LOG"};
        for (int n = 0; n < nodes_; ++n) {
            known.insert("node" + std::to_string(n + 1));
            known.insert("NODE" + std::to_string(n + 1) + ".CFG");
        }
        // TLVN_ERR.LOG is among the known names because its presence has already been reported as
        // an error, and it should not count as a stray file too.
        for (auto& e : fs::directory_iterator(root_))
            if (!known.count(e.path().filename().string())) Stray(e.path());
        for (int n = 0; n < nodes_; ++n)
            for (auto& e : fs::directory_iterator(NodeDir(n))) {
                std::string f = e.path().filename().string();
                if (f != "DORINFO1.DEF" && f != "EXITINFO.BBS" && f != "door.log") Stray(e.path());
            }
        for (auto& e : fs::directory_iterator(root_ / "bank"))
            if (e.path().filename() != "THEBANK.EXT") Stray(e.path());
    }

  public:
    int LedgerLines() const { return ledgerLines_; }
    int BankLines() const { return bankLines_; }

  private:
    int nodes_ = 8, sessions_ = 200, killPercent_ = 15;
    std::mt19937 rng_;
    std::string door_, mkdrop_, faketime_;
    fs::path root_;
    Figures figures_;
    // expected_ holds the true hand count per caller and is carried from round to round;
    // ledgerBefore_ holds its value at the start of the caller's latest session.
    std::map<std::string, long> expected_, ledgerBefore_;
    // Both gather over the whole soak and are compared with the bank only in FinalChecks.
    std::map<std::string, std::vector<long>> owedDeposits_, maybeDeposits_;
    int ledgerLines_ = 0, bankLines_ = 0;
};

void BM_SharedFilesSoak(benchmark::State& state) {
    for (auto _ : state) {
        // A new object for each iteration gives it a directory and books of its own, so nothing
        // carries over from an earlier soak.
        Soak soak;
        Figures f = soak.Run();
        state.counters["sessions"] = f.Sessions;
        state.counters["settled"] = f.Settled;
        state.counters["killed_in_play"] = f.KilledInPlay;
        state.counters["killed_settling"] = f.KilledSettling;
        state.counters["kill_too_late"] = f.KilledTooLate;
        state.counters["hands"] = f.Hands;
        state.counters["deposits"] = f.Deposits;
        state.counters["deposits_of_killed"] = f.DepositsOfKilled;
        state.counters["quits_at_once"] = f.MaxOverlap;
        state.counters["ledger_lines"] = soak.LedgerLines();
        state.counters["bank_lines"] = soak.BankLines();
        state.counters["stray_files"] = f.StrayFiles;
        state.counters["seconds"] = f.Seconds;
        state.counters["errors"] = double(f.Errors.size());
        std::printf(
            "soak: %d sessions (%d settled, %d killed in play, %d killed while settling, "
            "%d kills too late), %d hands, %d deposits (+%d shown by killed sessions), "
            "%d quits at once, %d ledger lines, %d bank lines, %d stray temporary files, %.1f s\n",
            f.Sessions, f.Settled, f.KilledInPlay, f.KilledSettling, f.KilledTooLate, f.Hands,
            f.Deposits, f.DepositsOfKilled, f.MaxOverlap, soak.LedgerLines(), soak.BankLines(),
            f.StrayFiles, f.Seconds);
        for (const auto& e : f.Strays) std::printf("left by a killed session: %s\n", e.c_str());
        for (const auto& e : f.Errors) std::printf("soak error: %s\n", e.c_str());
        // The errors are printed first, as the benchmark's own message only says that there were
        // some.
        if (!f.Errors.empty())
            state.SkipWithError("the shared files did not hold up; see the soak errors");
    }
}

// One iteration is a complete soak. Real time is the measure because the work is done in the door
// processes, whose processor time is not this program's.
BENCHMARK(BM_SharedFilesSoak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
