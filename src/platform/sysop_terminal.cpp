// The sysop's terminal: the local screen drawn with ncursesw, and the local
// keyboard read and handed to the key decoder.
//
// ncurses writes its output straight to the descriptor of the FILE it is
// given, so it is handed the write end of a pipe; after every update the
// bytes are copied from the pipe to standard output and counted. ncurses
// then cannot set the terminal modes itself (its descriptor is not the
// terminal), so the raw mode it would set is set here on the real terminal
// and restored at the end.
#include "platform/sysop_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <optional>

#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/idle.h"
#include "platform/screen.h"

// Only this file sees curses; its function-like macros stay out.
#define NCURSES_NOMACROS
#include <ncurses.h>
#include <term.h>

namespace tv {

namespace {

constexpr int kRedrawIntervalMs = 40;
constexpr int kSequenceWaitMs = 30;
constexpr int kSequenceWaitRounds = 4;
constexpr int kPipeSize = 1 << 20;

enum class ColorMode { Mono, Eight, Sixteen };

struct TerminalState {
    bool started = false;
    bool drawing = false;
    bool callerOnStdio = false;  // standard input is the caller's, not the sysop's
    SCREEN* screen = nullptr;
    FILE* curses_out = nullptr;  // write end of the relay pipe
    int relayRead = -1;
    bool outputBroken = false;
    uint64_t bytesWritten = 0;
    ColorMode colors = ColorMode::Mono;
    bool pairZeroReused = false;  // only 64 pairs: black on black drawn blank
    int rows = 0, cols = 0;
    std::string dropOnce;      // a terminal string the relay leaves out once
    bool onOwnScreen = false;  // the switch to the alternate screen was left out
    std::array<uint8_t, kScreenBytes> shadow{};
    bool shadowValid = false;
    int shadowX = -1, shadowY = -1;
    unsigned lastBells = 0;
    timespec lastRedraw{};

    std::optional<termios> savedOut;
    std::optional<termios> savedIn;
    int keyboardFd = -1;
    KeyDecoder decoder;
    std::deque<uint8_t> keys;
};

TerminalState& T() {
    static TerminalState t;
    return t;
}

bool beforeWaitRegistered = false;

// ncurses installs handlers for these when they are at their defaults; the
// door's own handling (idle.cpp) must stay in charge.
class SignalDispositions {
  public:
    SignalDispositions() {
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], nullptr, &saved_[i]);
    }
    ~SignalDispositions() {
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &saved_[i], nullptr);
    }
    SignalDispositions(const SignalDispositions&) = delete;
    SignalDispositions& operator=(const SignalDispositions&) = delete;

  private:
    static constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGTSTP, SIGWINCH};
    std::array<struct sigaction, 4> saved_{};
};

// ncurses takes the screen size from LINES and COLUMNS when it cannot ask
// the terminal; they are set for the moment of newterm() only.
class ScopedSizeEnv {
  public:
    ScopedSizeEnv(int rows, int cols) {
        Save("LINES", lines_);
        Save("COLUMNS", columns_);
        setenv("LINES", std::to_string(rows).c_str(), 1);
        setenv("COLUMNS", std::to_string(cols).c_str(), 1);
    }
    ~ScopedSizeEnv() {
        Restore("LINES", lines_);
        Restore("COLUMNS", columns_);
    }
    ScopedSizeEnv(const ScopedSizeEnv&) = delete;
    ScopedSizeEnv& operator=(const ScopedSizeEnv&) = delete;

  private:
    static void Save(const char* name, std::optional<std::string>& into) {
        if (const char* v = std::getenv(name)) into = v;
    }
    static void Restore(const char* name, const std::optional<std::string>& from) {
        if (from) {
            setenv(name, from->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    std::optional<std::string> lines_, columns_;
};

bool TerminalSize(int& rows, int& cols) {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return false;
    rows = ws.ws_row;
    cols = ws.ws_col;
    return true;
}

void WriteToTerminal(const char* p, std::size_t n) {
    TerminalState& t = T();
    MarkClockDue();  // the sysop sees something new
    while (n > 0 && !t.outputBroken) {
        const ssize_t w = write(STDOUT_FILENO, p, n);
        if (w > 0) {
            t.bytesWritten += static_cast<uint64_t>(w);
            p += w;
            n -= static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && errno == EAGAIN) {
            pollfd pfd{STDOUT_FILENO, POLLOUT, 0};
            if (poll(&pfd, 1, 1000) <= 0) t.outputBroken = true;
        } else {
            t.outputBroken = true;  // the terminal is gone; stop drawing to it
        }
    }
}

// A terminfo string capability without its padding ("$<5>"), "" when the
// terminal has none.
std::string Capability(const char* name) {
    const char* cap = tigetstr(name);
    if (cap == nullptr || cap == reinterpret_cast<const char*>(-1)) return std::string();
    std::string out;
    for (const char* p = cap; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

// Copies what ncurses has written from the pipe to the terminal, leaving
// out the alternate-screen switch (t.dropOnce) the first time it comes.
void Relay() {
    TerminalState& t = T();
    if (t.relayRead < 0) return;
    if (t.curses_out) std::fflush(t.curses_out);
    std::string out;
    char buf[16384];
    for (;;) {
        const ssize_t n = read(t.relayRead, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    if (out.empty()) return;
    if (!t.dropOnce.empty()) {
        const std::size_t at = out.find(t.dropOnce);
        if (at != std::string::npos) {
            out.erase(at, t.dropOnce.size());
            t.onOwnScreen = true;
        }
        t.dropOnce.clear();
    }
    WriteToTerminal(out.data(), out.size());
}

short CursesColor(int pc) {
    static constexpr std::array<short, 8> kMap = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                  COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                  COLOR_YELLOW, COLOR_WHITE};
    return static_cast<short>(kMap[pc & 7] + (pc & 8));
}

// The colour pair of a foreground and background of the eight base
// colours. With only 64 pairs, pair 0 (the terminal's own colours, which
// cannot be set) stands for light grey on black, the screen's usual text,
// and black on black takes light grey's place: dark grey, drawn bold on
// black, needs a real black on black.
short EightColorPair(int fg, int bg) {
    if (!T().pairZeroReused) return static_cast<short>(1 + bg * 8 + fg);
    if (bg == 0 && fg == 7) return 0;
    if (bg == 0 && fg == 0) return 7;
    return static_cast<short>(bg * 8 + fg);
}

void SetUpColors() {
    TerminalState& t = T();
    t.colors = ColorMode::Mono;
    if (!has_colors() || start_color() != OK) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 129) {
        t.colors = ColorMode::Sixteen;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 16; ++fg)
                init_pair(static_cast<short>(1 + bg * 16 + fg), CursesColor(fg), CursesColor(bg));
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        t.colors = ColorMode::Eight;
        t.pairZeroReused = COLOR_PAIRS < 65;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 8; ++fg) {
                const short pair = EightColorPair(fg, bg);
                if (pair > 0) init_pair(pair, CursesColor(fg), CursesColor(bg));
            }
    }
}

// The curses attributes, colour pair and glyph for one cell.
void CellLook(uint8_t ch, uint8_t attr, attr_t& attrs, short& pair, wchar_t& glyph) {
    const TerminalState& t = T();
    int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    glyph = static_cast<wchar_t>(Cp437ToUnicode(ch));
    attrs = (attr & 0x80) ? A_BLINK : A_NORMAL;
    pair = 0;
    switch (t.colors) {
        case ColorMode::Sixteen:
            pair = static_cast<short>(1 + bg * 16 + fg);
            break;
        case ColorMode::Eight:
            // A bright colour is its base colour in bold, as an 8-colour
            // terminal shows it (dark grey is bold black).
            if (fg & 8) attrs |= A_BOLD;
            pair = EightColorPair(fg & 7, bg);
            break;
        case ColorMode::Mono:
            if (fg & 8) attrs |= A_BOLD;
            if (bg != 0) attrs |= A_REVERSE;
            break;
    }
}

void DrawCell(int row, int col) {
    const TerminalState& t = T();
    if (row >= t.rows || col >= t.cols) return;
    const std::size_t off = static_cast<std::size_t>(row * kScreenCols + col) * 2;
    attr_t attrs;
    short pair;
    wchar_t glyph[2] = {L' ', L'\0'};
    CellLook(Screen.Cells[off], Screen.Cells[off + 1], attrs, pair, glyph[0]);
    cchar_t cc;
    setcchar(&cc, glyph, attrs, pair, nullptr);
    // The bottom right cell reports an error (the cursor cannot move on)
    // but is drawn.
    mvwadd_wch(stdscr, row, col, &cc);
}

// Follows a change of the terminal's size.
void CheckResize() {
    TerminalState& t = T();
    int rows = 0, cols = 0;
    if (!TerminalSize(rows, cols) || (rows == t.rows && cols == t.cols)) return;
    t.rows = rows;
    t.cols = cols;
    resizeterm(rows, cols);
    // The scrolling region set at start-up covered the old size. Nothing of
    // ncurses' is pending here (every update is relayed at once), so the
    // reset can go straight to the terminal.
    const std::string csr = Capability("csr");
    if (!csr.empty()) {
        const char* reset = tiparm(csr.c_str(), 0, rows - 1);
        if (reset != nullptr) WriteToTerminal(reset, std::strlen(reset));
    }
    clearok(curscr, TRUE);
    t.shadowValid = false;
}

// The redraws are paced with the coarse monotonic clock: a read costs a
// fraction of a fine one, which matters as the pace is asked on every send,
// and its few milliseconds of grain are nothing beside the interval.
void MarkRedrawTime() {
    clock_gettime(CLOCK_MONOTONIC_COARSE, &T().lastRedraw);
}

void UseUtf8Locale() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The terminal's own type (TERM) first, then the descriptions to fall back
// on when this machine has none for it.
constexpr std::array<const char*, 3> kTerminalTypes = {nullptr, "xterm-256color", "ansi"};

// A note for the sysop before the console is drawn, on standard error.
void StartupNotice(const std::string& text) {
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void ClosePipe() {
    TerminalState& t = T();
    if (t.curses_out) std::fclose(t.curses_out);
    t.curses_out = nullptr;
    if (t.relayRead >= 0) close(t.relayRead);
    t.relayRead = -1;
}

bool StartDrawing() {
    TerminalState& t = T();
    UseUtf8Locale();
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    fcntl(p[0], F_SETFL, O_NONBLOCK);
    fcntl(p[1], F_SETPIPE_SZ, kPipeSize);  // one whole update must fit
    t.relayRead = p[0];
    t.curses_out = fdopen(p[1], "w");
    if (t.curses_out == nullptr) {
        close(p[1]);
        ClosePipe();
        return false;
    }
    std::setvbuf(t.curses_out, nullptr, _IONBF, 0);

    if (!TerminalSize(t.rows, t.cols)) {
        t.rows = kScreenRows;
        t.cols = kScreenCols;
    } else if (t.rows < kScreenRows || t.cols < kScreenCols) {
        // The status line lives on rows 24 and 25.
        StartupNotice("The door needs a terminal of 80x25; this one is " + std::to_string(t.cols) +
                      "x" + std::to_string(t.rows) + ", so part of the screen is not shown.");
    }
    {
        SignalDispositions keepSignals;
        ScopedSizeEnv size(t.rows, t.cols);
        // An unknown terminal type is found out first: newterm() does not
        // free what it had set up when it fails. A type this machine does
        // not describe gets the nearest that works everywhere.
        const char* type = nullptr;
        for (const char* candidate : kTerminalTypes) {
            int err = 0;
            if (setupterm(candidate, p[1], &err) == OK) {
                del_curterm(set_curterm(nullptr));
                type = candidate != nullptr ? candidate : "";
                break;
            }
        }
        if (type != nullptr && *type != '\0') {
            const char* own = std::getenv("TERM");
            StartupNotice(std::string("The terminal type \"") + (own != nullptr ? own : "") +
                          "\" is not known here; the console is drawn as " + type + ".");
        }
        if (type != nullptr) t.screen = newterm(*type ? type : nullptr, t.curses_out, stdin);
    }
    if (t.screen == nullptr) {
        ClosePipe();
        return false;
    }
    // The modes ncurses would set with raw(), noecho() and nonl().
    if (t.savedOut) {
        termios mode = *t.savedOut;
        cfmakeraw(&mode);
        mode.c_cc[VMIN] = 1;
        mode.c_cc[VTIME] = 0;
        tcsetattr(STDOUT_FILENO, TCSADRAIN, &mode);
    }
    // The door draws on the terminal's own screen, not the alternate one, so
    // that what it showed last is still there after it ends (as on the PC).
    t.dropOnce = Capability("smcup");
    raw();
    noecho();
    nonl();
    typeahead(-1);  // never cut an update short for pending keys
    leaveok(stdscr, FALSE);
    curs_set(1);
    SetUpColors();
    t.drawing = true;
    t.outputBroken = false;
    t.shadowValid = false;
    Relay();
    return true;
}

void StopDrawing() {
    TerminalState& t = T();
    if (!t.drawing) return;
    SysopTerminalRedraw();  // the last words before the end stay on the screen
    t.drawing = false;
    {
        SignalDispositions keepSignals;
        // Back from an alternate screen only if it was ever entered.
        if (t.onOwnScreen) t.dropOnce = Capability("rmcup");
        endwin();
        Relay();
        delscreen(t.screen);
    }
    t.screen = nullptr;
    t.dropOnce.clear();
    t.onOwnScreen = false;
    ClosePipe();
}

void StartKeyboard() {
    TerminalState& t = T();
    if (fcntl(STDIN_FILENO, F_GETFL) == -1) return;  // no standard input
    t.keyboardFd = STDIN_FILENO;
    if (t.savedIn) {
        // Keys one by one, without echo. On the sysop's drawn screen Ctrl-C
        // is a key (as in ncurses raw mode); otherwise it still interrupts.
        termios in{};
        if (tcgetattr(STDIN_FILENO, &in) != 0) return;  // applied on top of the drawing mode
        in.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
        if (t.drawing) in.c_lflag &= ~static_cast<tcflag_t>(ISIG);
        in.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
        in.c_cc[VMIN] = 1;
        in.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &in);
    }
}

void CloseKeyboard() {
    T().keyboardFd = -1;
}

// Reads what the keyboard has within `timeoutMs` and decodes it; true when
// bytes came. End of input or an error stops keyboard reading for good.
bool ReadKeyboard(int timeoutMs) {
    TerminalState& t = T();
    bool got = false;
    std::string decoded;
    for (int reads = 0; reads < 64 && t.keyboardFd >= 0; ++reads) {
        pollfd pfd{t.keyboardFd, POLLIN, 0};
        const int r = poll(&pfd, 1, reads == 0 ? timeoutMs : 0);
        if (r <= 0) break;
        if (pfd.revents & POLLNVAL) {
            CloseKeyboard();
            break;
        }
        char buf[256];
        const ssize_t n = read(t.keyboardFd, buf, sizeof buf);
        if (n > 0) {
            got = true;
            t.decoder.Feed(std::string_view(buf, static_cast<std::size_t>(n)), decoded);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            break;
        } else {
            CloseKeyboard();
        }
    }
    t.keys.insert(t.keys.end(), decoded.begin(), decoded.end());
    return got;
}

void PumpKeyboard() {
    TerminalState& t = T();
    if (t.keyboardFd >= 0) {
        ReadKeyboard(0);
        // The rest of a key sequence may still be on its way.
        for (int round = 0; round < kSequenceWaitRounds && t.decoder.Pending() && t.keyboardFd >= 0;
             ++round)
            if (!ReadKeyboard(kSequenceWaitMs)) break;
    }
    if (t.decoder.Pending()) {
        std::string decoded;
        t.decoder.Expire(decoded);
        t.keys.insert(t.keys.end(), decoded.begin(), decoded.end());
    }
}

}  // namespace

void SysopTerminalStart(bool headless, bool keyboard) {
    TerminalState& t = T();
    if (t.started) return;
    t.started = true;
    t.callerOnStdio = !keyboard;
    t.lastBells = Screen.Bells;
    AddShutdownAction(SysopTerminalStop);
    if (!beforeWaitRegistered) {
        beforeWaitRegistered = true;
        AddBeforeWaitAction(SysopTerminalRedraw);
    }
    const bool draw = !headless && isatty(STDOUT_FILENO);
    // Both modes are noted before either is changed: the two descriptors
    // are often the same terminal.
    termios mode{};
    if (draw && tcgetattr(STDOUT_FILENO, &mode) == 0) t.savedOut = mode;
    if (keyboard && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &mode) == 0) t.savedIn = mode;
    if (draw && !StartDrawing() && t.savedOut) {
        tcsetattr(STDOUT_FILENO, TCSADRAIN, &*t.savedOut);
        t.savedOut.reset();
    }
    if (keyboard) StartKeyboard();
    if (t.drawing) SysopTerminalRedraw();
    MarkRedrawTime();
}

void SysopTerminalStop() {
    TerminalState& t = T();
    if (!t.started) return;
    t.started = false;
    StopDrawing();
    CloseKeyboard();
    if (t.savedIn) tcsetattr(STDIN_FILENO, TCSADRAIN, &*t.savedIn);
    if (t.savedOut) tcsetattr(STDOUT_FILENO, TCSADRAIN, &*t.savedOut);
    t.savedIn.reset();
    t.savedOut.reset();
}

bool SysopTerminalHeadless() {
    return !T().drawing;
}

bool LocalScreenUnseen() {
    const TerminalState& t = T();
    return t.started && !t.drawing;
}

void SysopTerminalRedraw() {
    TerminalState& t = T();
    if (!t.drawing) {
        // Nothing drawn, nothing to pace.
        t.lastBells = Screen.Bells;
        return;
    }
    MarkRedrawTime();
    CheckResize();
    bool changed = !t.shadowValid || Screen.CursorX != t.shadowX || Screen.CursorY != t.shadowY;
    if (!t.shadowValid || std::memcmp(t.shadow.data(), Screen.Cells.data(), kScreenBytes) != 0) {
        for (int row = 0; row < kScreenRows; ++row)
            for (int col = 0; col < kScreenCols; ++col) {
                const std::size_t off = static_cast<std::size_t>(row * kScreenCols + col) * 2;
                if (t.shadowValid && t.shadow[off] == Screen.Cells[off] &&
                    t.shadow[off + 1] == Screen.Cells[off + 1])
                    continue;
                DrawCell(row, col);
            }
        t.shadow = Screen.Cells;
        t.shadowValid = true;
        changed = true;
    }
    if (changed) {
        t.shadowX = Screen.CursorX;
        t.shadowY = Screen.CursorY;
        const int y = std::clamp(Screen.CursorY - 1, 0, std::max(0, t.rows - 1));
        const int x = std::clamp(Screen.CursorX - 1, 0, std::max(0, t.cols - 1));
        wmove(stdscr, y, x);
        wnoutrefresh(stdscr);
        doupdate();
    }
    if (Screen.Bells != t.lastBells) {
        t.lastBells = Screen.Bells;
        beep();
    }
    Relay();
}

void SysopTerminalRedrawIfDue() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const timespec& last = T().lastRedraw;
    const long long ms =
        (now.tv_sec - last.tv_sec) * 1000LL + (now.tv_nsec - last.tv_nsec) / 1000000LL;
    if (ms >= kRedrawIntervalMs) SysopTerminalRedraw();
}

uint64_t SysopTerminalBytesWritten() {
    return T().bytesWritten;
}

bool StderrIsTheCallersLine() {
    struct stat err {};
    if (fstat(2, &err) != 0) return true;
    for (int fd : {0, 1}) {
        struct stat other {};
        if (fstat(fd, &other) != 0) continue;
        if (err.st_dev == other.st_dev && err.st_ino == other.st_ino) return true;
        if (S_ISCHR(err.st_mode) && S_ISCHR(other.st_mode) && err.st_rdev == other.st_rdev)
            return true;
    }
    return false;
}

bool StderrReachesCaller() {
    return T().callerOnStdio && StderrIsTheCallersLine();
}

void SysopMessage(std::string_view text) {
    if (T().drawing) return;  // it is on the drawn local screen already
    if (StderrReachesCaller()) return;
    const std::string line = Cp437ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

int KeyboardFd() {
    return T().keyboardFd;
}

bool LocalKeyPressed() {
    TerminalState& t = T();
    if (!t.keys.empty()) return true;
    PumpKeyboard();
    return !t.keys.empty();
}

uint8_t ReadLocalKey() {
    TerminalState& t = T();
    if (t.keys.empty()) return 0;
    const uint8_t k = t.keys.front();
    t.keys.pop_front();
    return k;
}

bool LocalKeysBuffered() {
    return !T().keys.empty();
}

void ResetLocalKeyboard() {
    TerminalState& t = T();
    t.keys.clear();
    t.decoder = KeyDecoder{};
}

void InjectLocalKey(uint8_t ch) {
    T().keys.push_back(ch);
}

void InjectLocalScanCode(uint8_t scan) {
    TerminalState& t = T();
    t.keys.push_back(0);
    t.keys.push_back(scan);
}

}  // namespace tv
