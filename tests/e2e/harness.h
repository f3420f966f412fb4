// End-to-end harness: runs the door binary in a scratch node directory, on a
// pseudo-terminal that plays the sysop's terminal (or headless, with pipes),
// optionally with a caller connection, and reads both screens through
// libvterm.
//
// Rows and columns are counted from 1, as on the door's 80 x 25 screen.
// Every wait is bounded; a wait that runs out records a GoogleTest failure
// with a dump of the screen and returns false.
//
// Typical use:
//   tv::e2e::DemoNode node;                      // config, display files, drop files
//   tv::e2e::Door door(node.DoorOptions());      // local session on a pty
//   ASSERT_TRUE(door.WaitSysop("Continue? (Y,n)"));
//   door.Send("Y");
//   ...
//   EXPECT_EQ(door.WaitExit(), 0);
#pragma once
#include <sys/types.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../unit/support_files.h"

struct VTerm;
struct VTermScreen;

namespace tv::e2e {

// Paths of the build, set by the e2e CMakeLists.
const char* DoorPath();         // build/tollvane
const char* MkdropPath();       // build/tlvn-mkdrop
const char* ShareDir();         // the shipped files
const char* FaketimeLibrary();  // libfaketime.so.1, "" when not found

// How long a wait for the door's next event may take before the test fails.
// A wait returns as soon as its event comes, so the bound only has to be
// long enough never to be met by a working door: the door's own pauses (the
// terminal probe's seconds, the deal, the counting of a win) and its start
// under the sanitizers on a machine that runs the whole suite at once.
inline constexpr std::chrono::seconds kEventWait{60};

// ---------------------------------------------------------------------------
// Code page 437
// ---------------------------------------------------------------------------

// The Unicode code point of a CP437 byte, taking every byte as a glyph
// (1 is the smiley, 3 to 6 the card suits, FEh the block).
char32_t Cp437Glyph(uint8_t ch);
// A CP437 text as UTF-8, every byte as a glyph.
std::string Cp437ToUtf8(std::string_view text);
// One code point as UTF-8.
std::string Utf8(char32_t cp);

// ---------------------------------------------------------------------------
// Keys as a terminal sends them
// ---------------------------------------------------------------------------

namespace keys {
inline constexpr const char* kEnter = "\r";
inline constexpr const char* kAltD =
    "\x1b"
    "d";
// F1 to F10: ESC O P..S, then ESC [15~ .. ESC [21~.
std::string F(int n);
}  // namespace keys

// ---------------------------------------------------------------------------
// A screen emulated by libvterm
// ---------------------------------------------------------------------------

struct Colour {
    bool Default = true;          // the terminal's default colour
    int Index = -1;               // palette index when the terminal used one, else -1
    uint8_t R = 0, G = 0, B = 0;  // the colour as RGB (libvterm's palette)
};

struct Cell {
    std::string Text;  // UTF-8, " " for an empty cell
    Colour Fg, Bg;
    bool Bold = false, Blink = false, Reverse = false, Underline = false;
};

// Maps a cell's colours to the 16 PC text colours (0 black, 1 blue, ... 7
// light grey, 8-15 the bright forms). A bold foreground of the first eight
// ANSI colours counts as its bright form, as on an ANSI terminal. Reverse
// video swaps the two. Default colours count as 7 on 0.
int PcForeground(const Cell& cell);
int PcBackground(const Cell& cell);

// How a terminal draws colours by its own profile: its default colours
// (PC numbers: light grey on black on a BBS terminal, black on white on
// xterm's defaults) and whether bold brightens the first eight colours.
struct TerminalProfile {
    int DefaultFg = 7;
    int DefaultBg = 0;
    bool BoldIsBright = true;
};
inline constexpr TerminalProfile kBbsProfile{};
inline constexpr TerminalProfile kWhiteBackgroundProfile{0, 15, true};
inline constexpr TerminalProfile kBoldNotBrightProfile{7, 0, false};

class Screen {
  public:
    // Utf8: libvterm as it is, like xterm in UTF-8 (FF a line feed, no home
    // on ESC [2J). Cp437: a BBS terminal (ANSI.SYS habits, below).
    // Cp437Xterm: CP437 glyphs as a terminal set to CP437 shows them, with
    // xterm's habits: FF is a line feed, ESC [2J leaves the cursor alone.
    enum class Input { Utf8, Cp437, Cp437Xterm };
    explicit Screen(Input input, int rows = 25, int cols = 80);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Feeds bytes as the terminal received them. CP437 screens show bytes
    // below 32 as glyphs except BEL, BS, TAB, LF, CR and ESC, take FF as a
    // clear screen and home, and home the cursor after ESC [2J (ANSI.SYS).
    void Feed(std::string_view bytes);
    // Bytes the emulated terminal answers (e.g. to a cursor report query).
    std::string TakeReplies();

    // The colours as this terminal draws them (PC numbers), by its profile.
    void SetProfile(const TerminalProfile& p) { profile_ = p; }
    const TerminalProfile& Profile() const { return profile_; }
    int DrawnForeground(const Cell& cell) const;
    int DrawnBackground(const Cell& cell) const;

    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    // Row r as UTF-8, all columns (empty cells as spaces).
    std::string Row(int r) const;
    // `width` cells from (r, c) as UTF-8.
    std::string Text(int r, int c, int width) const;
    // Like Text, with leading and trailing spaces removed.
    std::string Field(int r, int c, int width) const;
    Cell At(int r, int c) const;
    // Cursor position (1-based).
    std::pair<int, int> Cursor() const;
    // True when some row holds the text (UTF-8).
    bool Contains(std::string_view text) const;
    // Row number (1-based) of the first row that holds the text, or 0.
    int Find(std::string_view text) const;
    // All rows, numbered, for failure messages.
    std::string Dump() const;
    // Every byte fed so far, as received.
    const std::string& Raw() const { return raw_; }
    uint64_t BytesFed() const { return raw_.size(); }
    int Bells() const { return bells_; }

  private:
    static int OnBell(void* user);
    std::string Translate(std::string_view bytes);
    int rows_, cols_;
    Input input_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string raw_;
    std::string replies_;
    std::string pending_;  // a possibly split ESC [2J
    int bells_ = 0;
    TerminalProfile profile_;
};

// ---------------------------------------------------------------------------
// A scratch node: configuration, display files and drop files
// ---------------------------------------------------------------------------
//
// Layout under a fresh temporary directory:
//   <root>/          the game directory: TLVN.CFG, display files, the game's
//                    data files; the door runs here
//   <root>/node/     the drop-file directory (configuration line 1)
//   <root>/bank/     the time-bank directory (configuration line 2)
// The directory is removed at the end unless TV_E2E_KEEP is set.

struct NodeSetup {
    bool Config = true;        // write TLVN.CFG
    bool DisplayFiles = true;  // copy share/*.ANS and share/*.ASC
    bool DropFiles = true;     // run tlvn-mkdrop
    // Configuration lines 4 to 15 (coin value, max turns, max winnings,
    // the nine payouts); the defaults of a shipped configuration.
    std::vector<std::string> Values = {"2",  "100", "500", "5",  "15", "20",
                                       "25", "30",  "35",  "50", "70", "90"};
    // Options for tlvn-mkdrop after --dir (e.g. {"--minutes", "4"}).
    std::vector<std::string> Drop = {"--name", "Test Caller", "--port", "COM0"};
};

struct DoorSetup;

class DemoNode {
  public:
    explicit DemoNode(const NodeSetup& setup = {});
    ~DemoNode();
    DemoNode(const DemoNode&) = delete;
    DemoNode& operator=(const DemoNode&) = delete;

    const std::string& Dir() const { return root_; }
    std::string DropDir() const { return root_ + "/node"; }
    std::string BankDir() const { return root_ + "/bank"; }
    // A path under the game directory.
    std::string Path(std::string_view name) const;

    // Writes TLVN.CFG: line 1 the drop dir, line 2 the bank dir, line 3
    // empty, then `values` (CR LF line ends).
    void WriteConfig(const std::vector<std::string>& values);
    // Runs tlvn-mkdrop --dir <drop dir> with the options; fails the test
    // when the tool fails.
    bool MakeDrop(const std::vector<std::string>& options);

    // Files relative to the game directory (or absolute).
    void WriteFile(std::string_view name, std::string_view bytes) const;
    std::string ReadFile(std::string_view name) const;  // "" when missing
    bool Exists(std::string_view name) const;
    void Remove(std::string_view name) const;  // file or directory tree

    // Door options for a local session here: cwd is the game directory.
    DoorSetup Local() const;

  private:
    std::string Resolve(std::string_view name) const;
    std::string root_;
};

// ---------------------------------------------------------------------------
// The door process
// ---------------------------------------------------------------------------

enum class Console {
    Pty,       // the sysop's terminal is a pseudo-terminal (80 x 25)
    Headless,  // stdout and stderr are pipes; stdin /dev/null or a pipe
};

enum class Caller {
    None,    // local session, or the link is chosen by the drop file only
    Handle,  // a socket pair; the door's end is fd CallerFd, "/H<fd>" appended
    Stdio,   // a socket pair as stdin and stdout, "/STDIO" appended (headless)
};

// A clock that starts at the top of a minute and then runs at the real
// pace (a FaketimeSpec): a test that counts the caller's minutes or coins
// has 60 s before the first minute passes, wherever the real clock stands
// when the door starts.
inline constexpr const char* kAtAMinuteStart = "@2026-12-25 12:00:00";

struct DoorSetup {
    std::string Exe = DoorPath();
    std::vector<std::string> Args;  // the command line (param 1 = config file)
    std::string Cwd;                // working directory (the game directory)
    // Extra environment (name, value). RV_DEBUG, OUTBUFF, RASEM, RV_COMDEV
    // and RV_TELNET are removed from the inherited environment first.
    std::vector<std::pair<std::string, std::string>> Env;
    Console Mode = Console::Pty;
    bool StdinPipe = false;  // headless: stdin is a pipe (else /dev/null)
    Caller Link = Caller::None;
    // With Caller::Stdio: standard error is the caller's socket too, as on a
    // BBS that gives the door one pseudo-terminal for all three streams.
    bool StderrOnCallerLine = false;
    int CallerFd = 3;
    // Size of the sysop's pseudo-terminal.
    int Rows = 25, Cols = 80;
    // How the caller's terminal draws (a BBS terminal by default), and
    // whether it answers queries such as the cursor position report.
    Screen::Input CallerTerminal = Screen::Input::Cp437;
    bool CallerAnswers = true;
    // The caller's terminal's own colours, and its height.
    TerminalProfile CallerProfile;
    int CallerRows = 25;
    // Run under libfaketime with the clock sped up (FAKETIME).
    bool Faketime = false;
    std::string FaketimeSpec = "+0 x60";
};

class Door {
  public:
    explicit Door(const DoorSetup& setup);
    // Kills the door (SIGKILL) when it is still running.
    ~Door();
    Door(const Door&) = delete;
    Door& operator=(const Door&) = delete;

    pid_t Pid() const { return pid_; }
    bool Started() const { return pid_ > 0; }

    Screen& Sysop() { return sysop_; }
    Screen& CallerScreen() { return caller_; }

    // Keys from the sysop's keyboard (the pty) or, headless, the stdin pipe.
    void Send(std::string_view bytes);
    // Bytes from the caller (socket); nothing when there is no caller link.
    void SendCaller(std::string_view bytes);
    // Closes the harness end of the caller link (the caller hangs up).
    void HangUp();
    // True once the door has closed its end of the caller link.
    bool CallerClosed() const { return linkClosed_; }
    // Closes stdin (headless with a pipe).
    void CloseStdin();

    // Reads and feeds the screens with whatever the door writes during the
    // next `ms` milliseconds (0: what is there now); returns after `ms`.
    void Pump(int ms = 0);
    // Pumps until the predicate holds or the time runs out. `what` names
    // the condition in the failure message. Returns the predicate's result.
    bool WaitUntil(const std::function<bool()>& pred, std::string_view what,
                   std::chrono::milliseconds timeout = kEventWait);
    bool WaitSysop(std::string_view text, std::chrono::milliseconds timeout = kEventWait);
    bool WaitCaller(std::string_view text, std::chrono::milliseconds timeout = kEventWait);
    // Headless: waits until stdout or stderr holds the text.
    bool WaitOutput(std::string_view text, std::chrono::milliseconds timeout = kEventWait);

    // Waits for the door to end; returns its exit code, 128 + signal when
    // a signal ended it, or -1 (with a test failure) on time-out.
    int WaitExit(std::chrono::milliseconds timeout = kEventWait);
    bool Exited();  // non-blocking
    std::optional<int> ExitCode() const { return exit_; }
    void Signal(int sig);

    // Headless output as received (bytes).
    const std::string& Stdout() const { return out_; }
    const std::string& Stderr() const { return err_; }
    // Everything received on the caller link (bytes; telnet commands
    // taken out on a telnet link).
    const std::string& CallerBytes() const { return caller_.Raw(); }
    // The telnet commands the door sent, in order (each IAC verb option, or
    // IAC and a two-byte command).
    const std::string& CallerTelnet() const { return telnetCommands_; }

    // Failure text: both screens and the headless output.
    std::string Describe() const;

  private:
    void ReadFd(int& fd, int which);
    // One poll of at most `ms` milliseconds; returns at the first data.
    void PumpOnce(int ms);
    void Reap(bool block);
    pid_t pid_ = -1;
    int pty_ = -1;     // pty master
    int stdin_ = -1;   // headless stdin pipe
    int stdout_ = -1;  // headless stdout pipe
    int stderr_ = -1;  // headless stderr pipe
    int link_ = -1;    // harness end of the caller socket
    bool linkClosed_ = false;
    Screen sysop_{Screen::Input::Utf8};
    Screen caller_{Screen::Input::Cp437};
    // The caller's end speaks telnet: commands are taken out of the stream.
    bool callerTelnet_ = false;
    bool callerAnswers_ = true;
    int telnetState_ = 0;
    std::string telnetCommands_;
    std::string StripTelnet(std::string_view data);
    std::string out_, err_;
    std::optional<int> exit_;
};

// ---------------------------------------------------------------------------
// The game on the local screen
// ---------------------------------------------------------------------------

// Answers the start-up of a session as the sysop at the console does: the
// ANSI question when it comes (Y), the club question (`club`), a key at the
// opening screen and at the banner. True once the selection menu is up.
bool AnswerStartup(Door& door, char club = 'Y');

// The moving parts of the playing field, read from their fields (trimmed).
struct GameFields {
    std::string TimeValue;       // row 6, columns 61-74 ("46 mins")
    std::string TurnsTaken;      // row 12, columns 10-19
    std::string TurnsAllowed;    // row 12, columns 24-33
    std::string Coins;           // row 15, columns 10-19
    std::string CoinValue;       // row 15, columns 24-33
    std::string MinutesAtStart;  // row 17, columns 33-38
    std::string TimeHeld;        // row 18
    std::string NetWinnings;     // row 19
    std::string MinutesSpent;    // row 20
    std::string Message;         // row 9, columns 21-57
};
GameFields ReadGameFields(const Screen& s);
// A field as a number; INT32_MIN when it is not one.
long ToNumber(std::string_view text);
// The payout a hand's result message names: 0 for a loss, -1 while the
// message shows no result.
long PayoutInMessage(const std::string& msg);

// The lines of a DOS text (CR LF ends; a last line without one counts too).
using tv::testing::DosLines;
// The little-endian unsigned 16-bit value at `off` of a file's bytes; 0 when
// the bytes end before it.
uint16_t U16At(const std::string& bytes, std::size_t off);

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

std::string ReadFileBytes(const std::string& path);  // "" when missing
bool FileExists(const std::string& path);
// Trims spaces at both ends.
std::string Trim(std::string_view s);

}  // namespace tv::e2e
