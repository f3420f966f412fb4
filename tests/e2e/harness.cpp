// End-to-end harness: door processes on pseudo-terminals or pipes, scratch
// nodes, and libvterm screens for the sysop and the caller.
#include "harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// The test program's own environment, which the Door constructor filters before it hands it to the
// child.
extern char** environ;

namespace tv::e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* DoorPath() {
    return TV_DOOR;
}
const char* MkdropPath() {
    return TV_MKDROP;
}
const char* ShareDir() {
    return TV_SHARE_DIR;
}
// An empty path means the library was not found; the Door constructor checks for that before it
// preloads anything.
const char* FaketimeLibrary() {
    return TV_FAKETIME_LIB;
}

// ---------------------------------------------------------------------------
// Code page 437
// ---------------------------------------------------------------------------

namespace {

// Indexed by the byte itself. Every glyph lies below U+10000, so 16 bits are enough. Entry 0 is no
// glyph, and both converters treat a zero byte apart: Cp437ToUtf8 makes it a blank,
// Screen::Translate drops it.
constexpr std::array<char16_t, 256> kCp437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// libvterm's default palette for the 16 ANSI colours.
constexpr uint8_t kPalette[16][3] = {
    {0, 0, 0},     {224, 0, 0},     {0, 224, 0},     {224, 224, 0},   {0, 0, 224},   {224, 0, 224},
    {0, 224, 224}, {224, 224, 224}, {128, 128, 128}, {255, 64, 64},   {64, 255, 64}, {255, 255, 64},
    {64, 64, 255}, {255, 64, 255},  {64, 255, 255},  {255, 255, 255},
};

// ANSI colour order (black red green yellow blue magenta cyan white) to the
// PC's (black blue green cyan red magenta brown grey).
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A palette index below 16 is taken as it is; any other colour goes to the nearest palette entry
// by squared RGB distance. For (250, 60, 60) the distance to bright red is 25 + 16 + 16 = 57 and
// to plain red 7876, so the answer is 9. On a tie the lower index stays.
int AnsiIndex(const Colour& c) {
    if (c.Index >= 0 && c.Index < 16) return c.Index;
    int best = 0;
    long bestDist = -1;
    for (int i = 0; i < 16; ++i) {
        long dr = long(c.R) - kPalette[i][0], dg = long(c.G) - kPalette[i][1],
             db = long(c.B) - kPalette[i][2];
        long d = dr * dr + dg * dg + db * db;
        if (bestDist < 0 || d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

// Bold lifts only the eight dark colours: ANSI red 1 with bold becomes 9, and then 8 + 4 = 12 in
// the PC's order. A default colour returns before bold is looked at, so it stays defaultPc.
int PcOf(const Colour& c, int defaultPc, bool bold) {
    if (c.Default) return defaultPc;
    int ansi = AnsiIndex(c);
    if (bold && ansi < 8) ansi += 8;
    return ansi < 8 ? kAnsiToPc[ansi] : 8 + kAnsiToPc[ansi - 8];
}

void SetNonBlocking(int fd) {
    int fl = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, fl | O_NONBLOCK);
}

// The descriptor is taken by reference and set to -1, so closing twice does no harm and the tests
// for fd < 0 elsewhere see that this end is gone.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

char32_t Cp437Glyph(uint8_t ch) {
    return kCp437[ch];
}

// Example of the three-byte form: U+2665 gives E2 99 A5. The two-byte form turns U+00DF into C3
// 9F.
std::string Utf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

std::string Cp437ToUtf8(std::string_view text) {
    std::string out;
    // The loop variable is unsigned so that bytes from 0x80 up index the upper half of the table
    // and do not turn negative.
    for (unsigned char ch : text) out += ch == 0 ? std::string(" ") : Utf8(Cp437Glyph(ch));
    return out;
}

// The sequences xterm sends, in keeping with the default TERM of the Door constructor. F5 is 15
// and F6 is 17: the numbers skip 16. A key outside 1 to 10 gives an empty string.
std::string keys::F(int n) {
    static const char* const kKeys[10] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",
                                          "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
                                          "\x1b[20~", "\x1b[21~"};
    if (n < 1 || n > 10) return {};
    return kKeys[n - 1];
}

// With reverse video the letter is drawn in the cell's background colour, which bold does not
// brighten.
int PcForeground(const Cell& cell) {
    if (cell.Reverse) return PcOf(cell.Bg, 0, false);
    return PcOf(cell.Fg, 7, cell.Bold);
}

// Under reverse video the foreground, bold included, fills the cell: bold red on the default
// background gives background 12 and foreground 0.
int PcBackground(const Cell& cell) {
    if (cell.Reverse) return PcOf(cell.Fg, 7, cell.Bold);
    return PcOf(cell.Bg, 0, false);
}

// Works like PcForeground, but the default colours and the effect of bold come from the screen's
// terminal profile, so the same cell can look different on two terminals.
int Screen::DrawnForeground(const Cell& cell) const {
    const bool bold = cell.Bold && profile_.BoldIsBright;
    if (cell.Reverse) return PcOf(cell.Bg, profile_.DefaultBg, false);
    return PcOf(cell.Fg, profile_.DefaultFg, bold);
}

int Screen::DrawnBackground(const Cell& cell) const {
    const bool bold = cell.Bold && profile_.BoldIsBright;
    if (cell.Reverse) return PcOf(cell.Fg, profile_.DefaultFg, bold);
    return PcOf(cell.Bg, profile_.DefaultBg, false);
}

// ---------------------------------------------------------------------------
// Screen
// ---------------------------------------------------------------------------

namespace {

// libvterm calls this with its answers to queries such as a cursor position request. They gather
// in the string until TakeReplies fetches them.
void OnOutput(const char* s, size_t len, void* user) {
    static_cast<std::string*>(user)->append(s, len);
}

}  // namespace

// The user pointer is the Screen given at registration; returning 1 tells libvterm that the bell
// was handled.
int Screen::OnBell(void* user) {
    ++static_cast<Screen*>(user)->bells_;
    return 1;
}

Screen::Screen(Input input, int rows, int cols) : rows_(rows), cols_(cols), input_(input) {
    vt_ = vterm_new(rows, cols);
    // UTF-8 is on for CP437 input too, because Translate has already turned those bytes into
    // UTF-8.
    vterm_set_utf8(vt_, 1);
    // libvterm keeps the address of replies_ here and of this object below, so a Screen must stay
    // where it was built for as long as it lives.
    vterm_output_set_callback(vt_, OnOutput, &replies_);
    screen_ = vterm_obtain_screen(vt_);
    // Static because libvterm keeps the pointer and does not copy the table. All screens share it;
    // the user pointer tells them apart.
    static VTermScreenCallbacks callbacks = {};
    callbacks.bell = &Screen::OnBell;
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // The screen layer needs a reset before its first use; 1 asks for a hard one.
    vterm_screen_reset(screen_, 1);
}

Screen::~Screen() {
    // This also frees the screen layer, which belongs to the terminal and must not be freed on its
    // own.
    vterm_free(vt_);
}

// Returns the data bytes and collects the commands in telnetCommands_. The state is a member, so a
// command cut in two by a read is still recognised. Example: A FF FB 01 B returns "AB" and records
// FF FB 01.
std::string Door::StripTelnet(std::string_view data) {
    // 0 data, 1 after IAC, 2 after IAC and a verb, 3 in a subnegotiation,
    // 4 after IAC in a subnegotiation.
    std::string out;
    for (const unsigned char b : data) {
        switch (telnetState_) {
            case 0:
                if (b == 0xFF) {
                    telnetState_ = 1;
                } else {
                    out += char(b);
                }
                break;
            case 1:
                // A doubled 0xFF stands for one data byte of that value and is not recorded as a
                // command.
                if (b == 0xFF) {
                    out += char(b);
                    telnetState_ = 0;
                } else {
                    telnetCommands_ += char(0xFF);
                    telnetCommands_ += char(b);
                    // WILL, WONT, DO and DONT (FB to FE) are followed by an option byte, and FA
                    // opens a subnegotiation. Any other command is complete with this byte.
                    telnetState_ = b >= 0xFB && b <= 0xFE ? 2 : b == 0xFA ? 3 : 0;
                }
                break;
            case 2:
                telnetCommands_ += char(b);
                telnetState_ = 0;
                break;
            case 3:
                telnetCommands_ += char(b);
                if (b == 0xFF) telnetState_ = 4;
                break;
            case 4:
                telnetCommands_ += char(b);
                // Only FF F0 ends a subnegotiation. After FF and any other byte, a doubled FF
                // included, it goes on.
                telnetState_ = b == 0xF0 ? 0 : 3;
                break;
        }
    }
    return out;
}

// An escape sequence is held in pending_ only while it could still become one of the special ones,
// also across calls. ESC [1;37m is released at the 1, and the remaining ;37m passes through as
// plain characters.
std::string Screen::Translate(std::string_view bytes) {
    // CP437 with ANSI-BBS habits: glyphs for most control bytes, FF clears
    // the screen, ESC [2J homes the cursor, the RIP query ESC [! is ignored.
    std::string out;
    auto glyph = [&](unsigned char b) {
        switch (b) {
            case 0x00:
                break;
            case 0x07:
            case 0x08:
            case 0x09:
            case 0x0A:
            case 0x0D:
                out += char(b);
                break;
            case 0x0C:
                // A BBS terminal clears on FF; xterm takes it as a line feed.
                out += input_ == Input::Cp437Xterm ? "\x0c" : "\x1b[2J\x1b[H";
                break;
            default:
                // 0x7F has to go out as its glyph, because a terminal would not draw the raw DEL.
                // 0x1B does not come here, since the loop below catches it first.
                if (b < 0x20 || b >= 0x7F)
                    out += Utf8(Cp437Glyph(b));
                else
                    out += char(b);
        }
    };
    for (unsigned char b : bytes) {
        if (pending_.empty()) {
            if (b == 0x1B)
                pending_ = "\x1b";
            else
                glyph(b);
            continue;
        }
        pending_ += char(b);
        // Still undecided: the next byte tells whether this is one of the special sequences.
        if (pending_ == "\x1b[" || pending_ == "\x1b[2") continue;
        // For Cp437Xterm the sequence is not swallowed but falls through and is passed on for the
        // terminal to deal with.
        if (pending_ == "\x1b[!" && input_ == Input::Cp437) {
            pending_.clear();
            continue;
        }
        if (pending_ == "\x1b[2J") {
            out += input_ == Input::Cp437Xterm ? "\x1b[2J" : "\x1b[2J\x1b[H";
            pending_.clear();
            continue;
        }
        // A new ESC breaks off the held prefix. What came before it is released and holding starts
        // again, so that ESC ESC [2J still clears the screen.
        if (b == 0x1B) {
            out += pending_.substr(0, pending_.size() - 1);
            pending_ = "\x1b";
            continue;
        }
        out += pending_;
        pending_.clear();
    }
    return out;
}

// raw_ keeps the bytes as they came, before any translation, so sequences that Translate drops can
// still be found there.
void Screen::Feed(std::string_view bytes) {
    raw_.append(bytes);
    if (input_ != Input::Utf8) {
        std::string t = Translate(bytes);
        vterm_input_write(vt_, t.data(), t.size());
    } else {
        vterm_input_write(vt_, bytes.data(), bytes.size());
    }
    vterm_screen_flush_damage(screen_);
}

// The swap empties the store, so each reply is handed out once and is not sent back to the door
// twice.
std::string Screen::TakeReplies() {
    std::string r;
    r.swap(replies_);
    return r;
}

// Rows and columns count from 1, as in the ANSI cursor sequences. A position off the screen gives
// a blank cell, so Text may run past the right edge.
Cell Screen::At(int r, int c) const {
    Cell out;
    out.Text = " ";
    if (r < 1 || r > rows_ || c < 1 || c > cols_) return out;
    VTermScreenCell cell;
    std::memset(&cell, 0, sizeof cell);
    VTermPos pos{r - 1, c - 1};
    vterm_screen_get_cell(screen_, pos, &cell);
    // libvterm marks the second half of a double-width character with -1; that cell, like an empty
    // one, reads as a blank.
    if (cell.chars[0] != 0 && cell.chars[0] != uint32_t(-1)) {
        out.Text.clear();
        // One cell can hold a base character followed by combining ones.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
            out.Text += Utf8(cell.chars[i]);
    }
    auto conv = [&](VTermColor col, bool fg) {
        Colour c;
        c.Default = fg ? VTERM_COLOR_IS_DEFAULT_FG(&col) : VTERM_COLOR_IS_DEFAULT_BG(&col);
        if (VTERM_COLOR_IS_INDEXED(&col)) c.Index = col.indexed.idx;
        // The conversion drops the marks for default and indexed colours, so they are read first
        // and the conversion works on a copy.
        VTermColor rgb = col;
        vterm_screen_convert_color_to_rgb(screen_, &rgb);
        c.R = rgb.rgb.red;
        c.G = rgb.rgb.green;
        c.B = rgb.rgb.blue;
        return c;
    };
    out.Fg = conv(cell.fg, true);
    out.Bg = conv(cell.bg, false);
    out.Bold = cell.attrs.bold;
    out.Blink = cell.attrs.blink;
    out.Reverse = cell.attrs.reverse;
    out.Underline = cell.attrs.underline != 0;
    return out;
}

// The width counts cells, not bytes: a cell can add several bytes of UTF-8, so an offset into the
// result is a column only while the row is plain ASCII.
std::string Screen::Text(int r, int c, int width) const {
    std::string s;
    for (int i = 0; i < width; ++i) s += At(r, c + i).Text;
    return s;
}

std::string Screen::Row(int r) const {
    return Text(r, 1, cols_);
}

std::string Screen::Field(int r, int c, int width) const {
    return Trim(Text(r, c, width));
}

// libvterm counts from 0; the result counts from 1, as At does.
std::pair<int, int> Screen::Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row + 1, pos.col + 1};
}

// Searches one row at a time from the top, so text that wraps onto the next row is not found. 0
// means not found, since rows start at 1.
int Screen::Find(std::string_view text) const {
    for (int r = 1; r <= rows_; ++r)
        if (Row(r).find(text) != std::string::npos) return r;
    return 0;
}

bool Screen::Contains(std::string_view text) const {
    return Find(text) != 0;
}

std::string Screen::Dump() const {
    std::ostringstream os;
    auto [cr, cc] = Cursor();
    os << "    +" << std::string(cols_, '-') << "+ cursor " << cr << "," << cc << "\n";
    for (int r = 1; r <= rows_; ++r) {
        char num[16];
        std::snprintf(num, sizeof num, "%3d", r);
        os << num << " |" << Row(r) << "|\n";
    }
    os << "    +" << std::string(cols_, '-') << "+\n";
    return os.str();
}

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

std::string ReadFileBytes(const std::string& path) {
    return tv::testing::ReadFile(path);
}

// True for directories as well as files; a symbolic link counts only if its target exists.
bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Removes blanks only. Tabs and line ends stay, and a text of nothing but blanks becomes empty.
std::string Trim(std::string_view s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

namespace {

// Runs a program to its end (bounded); returns its exit code (-1 on
// failure) and its combined output.
int RunTool(const std::vector<std::string>& argv, std::string& output, int timeoutMs = 20000) {
    int pipefd[2];
    // Close-on-exec leaves the tool with just its copies on 1 and 2, without stray ends of the
    // pipe.
    if (pipe2(pipefd, O_CLOEXEC) != 0) return -1;
    std::vector<char*> av;
    // The pointers refer into the strings of argv and are collected before the fork, so the child
    // has little left to do but exec.
    for (auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        return -1;
    }
    if (pid == 0) {
        int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        execv(av[0], av.data());
        _exit(127);
    }
    ::close(pipefd[1]);
    // The read loops below end when the pipe is empty; with a blocking descriptor they would wait
    // there and miss the deadline.
    SetNonBlocking(pipefd[0]);
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    bool done = false;
    // Each pass empties the pipe before it looks at the child, so a tool with much output cannot
    // block on a full pipe and run into the time limit.
    while (!done) {
        pollfd p{pipefd[0], POLLIN, 0};
        ::poll(&p, 1, 50);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) output.append(buf, size_t(n));
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) done = true;
        if (!done && Clock::now() > deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait is short, and it leaves no zombie
            // behind.
            waitpid(pid, &status, 0);
            ::close(pipefd[0]);
            output += "\n(time-out)";
            return -1;
        }
    }
    // The tool may have written more between the last read and its end; that is still in the pipe.
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) output.append(buf, size_t(n));
    ::close(pipefd[0]);
    // Death by a signal counts as failure, the same -1 as a tool that could not be started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// DemoNode
// ---------------------------------------------------------------------------

DemoNode::DemoNode(const NodeSetup& setup) {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/tv_e2e_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs a writable copy that ends in a zero byte.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
        // root_ stays empty here, which the destructor takes as the sign that there is nothing to
        // delete.
        return;
    }
    root_ = buf.data();
    fs::create_directories(DropDir());
    fs::create_directories(BankDir());
    if (setup.DisplayFiles) {
        std::error_code ec;
        // With the error code a share directory that cannot be read gives an empty loop, not an
        // exception.
        for (auto& e : fs::directory_iterator(ShareDir(), ec)) {
            std::string ext = e.path().extension().string();
            // The extension is upper-cased for the comparison only; the copy keeps the name as it
            // is on disk.
            std::transform(ext.begin(), ext.end(), ext.begin(), ::toupper);
            if (e.is_regular_file() && (ext == ".ANS" || ext == ".ASC"))
                fs::copy_file(e.path(), fs::path(root_) / e.path().filename(),
                              fs::copy_options::overwrite_existing);
        }
    }
    if (setup.Config) WriteConfig(setup.Values);
    if (setup.DropFiles) MakeDrop(setup.Drop);
}

DemoNode::~DemoNode() {
    // Setting TV_E2E_KEEP to any value, even an empty one, leaves the node on disk to be looked at
    // after a failure.
    if (root_.empty() || std::getenv("TV_E2E_KEEP")) return;
    std::error_code ec;
    fs::remove_all(root_, ec);
}

// An absolute name is taken as it stands, so paths built from BankDir() or DropDir() can be given
// to the same methods as names within the node.
std::string DemoNode::Resolve(std::string_view name) const {
    if (!name.empty() && name[0] == '/') return std::string(name);
    return root_ + "/" + std::string(name);
}

std::string DemoNode::Path(std::string_view name) const {
    return Resolve(name);
}

void DemoNode::WriteConfig(const std::vector<std::string>& values) {
    // The order of the lines matters: the drop directory, the bank directory, an empty third line,
    // then one value a line, each ended by CR LF.
    std::string text = DropDir() + "\r\n" + BankDir() + "\r\n\r\n";
    for (auto& v : values) text += v + "\r\n";
    WriteFile("TLVN.CFG", text);
}

bool DemoNode::MakeDrop(const std::vector<std::string>& options) {
    // Checked up front, because a missing program would otherwise show up only as exit code 127
    // from RunTool's child.
    if (!FileExists(MkdropPath())) {
        ADD_FAILURE() << "the drop-file maker is missing: " << MkdropPath();
        return false;
    }
    std::vector<std::string> argv = {MkdropPath(), "--dir", DropDir()};
    argv.insert(argv.end(), options.begin(), options.end());
    std::string output;
    int rc = RunTool(argv, output);
    if (rc != 0) {
        std::string cmd;
        for (auto& a : argv) cmd += a + " ";
        ADD_FAILURE() << "tlvn-mkdrop failed (" << rc << "): " << cmd << "\n" << output;
        return false;
    }
    return true;
}

void DemoNode::WriteFile(std::string_view name, std::string_view bytes) const {
    std::ofstream out(Resolve(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << Resolve(name);
}

std::string DemoNode::ReadFile(std::string_view name) const {
    return ReadFileBytes(Resolve(name));
}

bool DemoNode::Exists(std::string_view name) const {
    return FileExists(Resolve(name));
}

// Takes directories with all they hold; a name that does not exist is no error.
void DemoNode::Remove(std::string_view name) const {
    std::error_code ec;
    fs::remove_all(Resolve(name), ec);
}

DoorSetup DemoNode::Local() const {
    DoorSetup s;
    s.Cwd = root_;
    return s;
}

// ---------------------------------------------------------------------------
// Door
// ---------------------------------------------------------------------------

namespace {

// Names the variables that must not leak in from the shell the tests run in, as they could change
// what the door does or how it draws. The Door constructor sets the ones it needs itself.
bool DroppedFromEnv(std::string_view entry) {
    static const char* const kNames[] = {
        "RV_DEBUG",          "OUTBUFF",      "RASEM",   "RV_COMDEV",
        "RV_TELNET",         "TERM",         "LANG",    "LC_ALL",
        "LD_PRELOAD",        "FAKETIME",     "COLUMNS", "LINES",
        "FAKETIME_NO_CACHE", "ASAN_OPTIONS", "TERMINFO"};
    size_t eq = entry.find('=');
    std::string_view name = entry.substr(0, eq);
    for (const char* n : kNames)
        if (name == n) return true;
    return false;
}

}  // namespace

Door::Door(const DoorSetup& setup)
    : caller_(setup.CallerTerminal, setup.CallerRows), callerAnswers_(setup.CallerAnswers) {
    // The order below matters: arguments, environment and directory are complete before the fork,
    // as the child only uses them. A return before the fork records a test failure and leaves no
    // process, which WaitUntil and WaitExit then report as a door that was not started.
    caller_.SetProfile(setup.CallerProfile);
    {
        // The door frames a socket handle with telnet unless RV_TELNET=OFF,
        // standard input and output only with RV_TELNET=ON.
        std::string telnet;
        // The last RV_TELNET in the list counts, just as the last one wins in the environment
        // built below.
        for (const auto& [k, v] : setup.Env)
            if (k == "RV_TELNET") telnet = v;
        callerTelnet_ = (setup.Link == Caller::Handle && telnet != "OFF" && telnet != "off") ||
                        (setup.Link == Caller::Stdio && (telnet == "ON" || telnet == "on"));
    }
    if (!FileExists(setup.Exe)) {
        ADD_FAILURE() << "the door binary is missing: " << setup.Exe;
        return;
    }
    // With Caller::Stdio the caller's line takes descriptors 0 and 1, so there can be no sysop's
    // terminal on them.
    Console mode = setup.Link == Caller::Stdio ? Console::Headless : setup.Mode;

    // The command line.
    std::vector<std::string> args = {setup.Exe};
    args.insert(args.end(), setup.Args.begin(), setup.Args.end());
    if (setup.Link == Caller::Handle) args.push_back("/H" + std::to_string(setup.CallerFd));
    if (setup.Link == Caller::Stdio) args.push_back("/STDIO");

    // The environment.
    std::vector<std::string> env;
    std::vector<std::pair<std::string, std::string>> extra = {{"TERM", "xterm-256color"},
                                                              {"LANG", "C.UTF-8"}};
    if (setup.Faketime) {
        if (!*FaketimeLibrary()) {
            ADD_FAILURE() << "libfaketime was not found at configure time";
            return;
        }
        extra.push_back({"LD_PRELOAD", FaketimeLibrary()});
        extra.push_back({"FAKETIME", setup.FaketimeSpec});
        // Makes libfaketime look at its settings anew at each call and not go by a cached copy.
        extra.push_back({"FAKETIME_NO_CACHE", "1"});
        // With libfaketime preloaded, the AddressSanitizer runtime is no longer first in the
        // library order and would refuse to start without this option. Leak detection is turned
        // off as well.
        extra.push_back({"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"});
    } else if (const char* a = std::getenv("ASAN_OPTIONS")) {
        // DroppedFromEnv removes the inherited entry, so the tester's own options are put back
        // here.
        extra.push_back({"ASAN_OPTIONS", a});
    }
    for (auto& e : setup.Env) {
        // A setting of the test replaces the default of the same name: TERM=linux removes
        // xterm-256color. Each name is left once in the list.
        extra.erase(
            std::remove_if(extra.begin(), extra.end(), [&](auto& x) { return x.first == e.first; }),
            extra.end());
        extra.push_back(e);
    }
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        if (DroppedFromEnv(entry)) continue;
        bool overridden = false;
        for (auto& x : extra)
            if (entry.substr(0, entry.find('=')) == x.first) overridden = true;
        // An inherited entry goes in only if the list above does not name it, since a duplicate
        // would leave it to the door which one it reads.
        if (!overridden) env.emplace_back(entry);
    }
    for (auto& x : extra) env.push_back(x.first + "=" + x.second);

    // Both arrays point into args and env, so neither vector may change from here until the child
    // has called execve.
    std::vector<char*> av, ev;
    for (auto& a : args) av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    for (auto& e : env) ev.push_back(const_cast<char*>(e.c_str()));
    ev.push_back(nullptr);
    std::string cwd = setup.Cwd.empty() ? std::string(".") : setup.Cwd;

    // The caller's connection.
    int sock[2] = {-1, -1};
    if (setup.Link != Caller::None) {
        // sock[0] stays with the harness and sock[1] becomes the door's end. A socket pair carries
        // both directions, as a caller's line does.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sock) != 0) {
            ADD_FAILURE() << "socketpair: " << std::strerror(errno);
            return;
        }
    }
    int callerFd = setup.Link == Caller::Handle ? setup.CallerFd : -1;

    // Ends in execve or _exit and does not return, so a child cannot run on into the parent's code
    // below.
    auto childCommon = [&]() {
        // Runs in the child after fork: the caller socket, cwd, exec.
        if (setup.Link == Caller::Handle) {
            // dup2 onto the same number does nothing and would leave close-on-exec set, so the
            // door would lose its line; the flag is cleared by hand. A real dup2 gives a copy
            // without the flag.
            if (sock[1] == callerFd) {
                fcntl(callerFd, F_SETFD, 0);
            } else {
                dup2(sock[1], callerFd);
            }
        }
        // Closes everything from 3 up but the caller's descriptor: for 5 that is 3 to 4 here and 6
        // upwards below. Without a handle callerFd is -1 and the second call alone closes all from
        // 3.
        if (callerFd > 3) close_range(3, unsigned(callerFd - 1), 0);
        close_range(unsigned(std::max(3, callerFd + 1)), ~0U, 0);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        // An ignored signal stays ignored across execve, so the door would inherit that from the
        // test program.
        signal(SIGPIPE, SIG_DFL);
        // No PATH search takes place, and the directory has changed by now, so a relative Exe
        // would be looked up from Cwd.
        execve(av[0], av.data(), ev.data());
        _exit(127);
    };

    if (mode == Console::Pty) {
        struct winsize ws = {};
        ws.ws_row = static_cast<unsigned short>(setup.Rows);
        ws.ws_col = static_cast<unsigned short>(setup.Cols);
        int master = -1;
        // The child gets its own session with the pseudo-terminal as its controlling terminal and
        // as 0, 1 and 2. The window size is given here so that it is right from the door's first
        // look.
        pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid < 0) {
            ADD_FAILURE() << "forkpty: " << std::strerror(errno);
            CloseFd(sock[0]);
            CloseFd(sock[1]);
            return;
        }
        if (pid == 0) childCommon();
        pid_ = pid;
        pty_ = master;
        // Keeps the master side out of programs started later, which could otherwise hold this
        // terminal open.
        fcntl(pty_, F_SETFD, FD_CLOEXEC);
        SetNonBlocking(pty_);
    } else {
        int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
        if ((setup.StdinPipe && setup.Link != Caller::Stdio && pipe2(in, O_CLOEXEC) != 0) ||
            (setup.Link != Caller::Stdio && pipe2(out, O_CLOEXEC) != 0) ||
            pipe2(err, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        pid_t pid = fork();
        if (pid < 0) {
            ADD_FAILURE() << "fork: " << std::strerror(errno);
            return;
        }
        if (pid == 0) {
            // Makes the child the leader of a new session and process group. The destructor
            // depends on this when it kills the group by the door's process id.
            setsid();
            if (setup.Link == Caller::Stdio) {
                dup2(sock[1], 0);
                dup2(sock[1], 1);
            } else {
                if (setup.StdinPipe) {
                    dup2(in[0], 0);
                } else {
                    // Reads from the keyboard then end at once and do not take input meant for the
                    // test program.
                    int devnull = ::open("/dev/null", O_RDONLY);
                    if (devnull >= 0) dup2(devnull, 0);
                }
                dup2(out[1], 1);
            }
            if (setup.Link == Caller::Stdio && setup.StderrOnCallerLine)
                dup2(sock[1], 2);
            else
                dup2(err[1], 2);
            childCommon();
        }
        pid_ = pid;
        // The parent must give up the child's ends: while it held a write end open, reading that
        // pipe would not come to an end of file after the door's exit.
        if (in[0] >= 0) ::close(in[0]);
        if (out[1] >= 0) ::close(out[1]);
        ::close(err[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        stderr_ = err[0];
        for (int fd : {stdin_, stdout_, stderr_})
            if (fd >= 0) SetNonBlocking(fd);
    }
    // For the same reason: with this copy open the end of the door would not show as end of file
    // on link_.
    if (sock[1] >= 0) ::close(sock[1]);
    link_ = sock[0];
    if (link_ >= 0) SetNonBlocking(link_);
}

Door::~Door() {
    if (pid_ > 0 && !exit_) {
        // The door leads its own session and process group: end the group.
        kill(-pid_, SIGKILL);
        // Reaches the door itself if it is killed so early that it has not yet made its own
        // process group.
        kill(pid_, SIGKILL);
        int st;
        waitpid(pid_, &st, 0);
    }
    CloseFd(pty_);
    CloseFd(stdin_);
    CloseFd(stdout_);
    CloseFd(stderr_);
    CloseFd(link_);
}

namespace {

// The descriptor is non-blocking. While the door takes no input its output is read through drain;
// otherwise both sides could stand still with full buffers, each waiting for the other. The whole
// write is bounded by kEventWait.
void WriteAll(int fd, std::string_view bytes, const std::function<void()>& drain) {
    size_t done = 0;
    auto deadline = Clock::now() + kEventWait;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            // A write may take only part of the bytes; the next pass goes on after them.
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            ADD_FAILURE() << "write to the door failed: " << std::strerror(errno);
            return;
        }
        if (Clock::now() > deadline) {
            ADD_FAILURE() << "the door takes no input";
            return;
        }
        drain();
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 20);
    }
}

}  // namespace

void Door::Send(std::string_view bytes) {
    // The keyboard is the pseudo-terminal if there is one, else the pipe that StdinPipe asked for.
    // A door with neither fails the test here.
    int fd = pty_ >= 0 ? pty_ : stdin_;
    if (fd < 0) {
        ADD_FAILURE() << "no keyboard to send keys to";
        return;
    }
    WriteAll(fd, bytes, [this] { Pump(0); });
}

void Door::SendCaller(std::string_view bytes) {
    if (link_ < 0) {
        ADD_FAILURE() << "no caller connection";
        return;
    }
    WriteAll(link_, bytes, [this] { Pump(0); });
}

// Closing the harness's only end is the lost carrier: the door reads end of file on its line. The
// process goes on running until it ends by itself or is stopped.
void Door::HangUp() {
    CloseFd(link_);
}

void Door::CloseStdin() {
    CloseFd(stdin_);
}

// Reads until nothing is left, so the descriptor must be non-blocking. which says where the bytes
// go: 0 the sysop's screen, 1 stdout, 2 stderr, 3 the caller's screen. fd is the member itself, so
// closing it here also takes it out of PumpOnce.
void Door::ReadFd(int& fd, int which) {
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            std::string_view data(buf, size_t(n));
            switch (which) {
                case 0:
                    sysop_.Feed(data);
                    // Answers to terminal queries go back to the door as if typed, as a real
                    // terminal sends them.
                    if (auto r = sysop_.TakeReplies(); !r.empty() && pty_ >= 0)
                        (void)!::write(pty_, r.data(), r.size());
                    break;
                case 1:
                    out_.append(data);
                    break;
                case 2:
                    err_.append(data);
                    break;
                case 3: {
                    if (callerTelnet_) {
                        caller_.Feed(StripTelnet(data));
                    } else {
                        caller_.Feed(data);
                    }
                    // The replies are fetched even when the caller's terminal is set not to
                    // answer, so they do not pile up.
                    auto r = caller_.TakeReplies();
                    if (callerAnswers_ && !r.empty() && link_ >= 0)
                        (void)!::write(link_, r.data(), r.size());
                    break;
                }
            }
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        // End of file, or EIO once the pty's slave side is closed. A
        // socket's harness end stays open so the test can still write.
        if (which == 3) {
            // A socket at its end stays readable for good, so without this mark every later poll
            // would return at once and the wait loops would spin.
            linkClosed_ = true;
            return;
        }
        CloseFd(fd);
        return;
    }
}

// Runs for the whole time even when output comes early. Pump(0) still makes one pass and takes
// what is already there.
void Door::Pump(int ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        PumpOnce(int(std::max<long long>(left.count(), 0)));
        if (Clock::now() >= deadline) return;
    }
}

void Door::PumpOnce(int ms) {
    pollfd fds[4];
    int* owners[4];
    int which[4];
    int n = 0;
    auto add = [&](int& fd, int w) {
        // A descriptor that is closed or was not opened is -1 and is left out of the poll.
        if (fd < 0) return;
        fds[n] = {fd, POLLIN, 0};
        owners[n] = &fd;
        which[n] = w;
        ++n;
    };
    add(pty_, 0);
    add(stdout_, 1);
    add(stderr_, 2);
    if (!linkClosed_) add(link_, 3);
    if (n == 0) {
        // With nothing left to poll the time must still pass, or the callers' loops would burn the
        // processor until their deadline.
        if (ms > 0) ::poll(nullptr, 0, ms);
        return;
    }
    int r = ::poll(fds, nfds_t(n), ms);
    if (r <= 0) return;
    // Any event counts, not just POLLIN: a hang-up is reported without it, and ReadFd must see the
    // end of file to close the descriptor.
    for (int i = 0; i < n; ++i)
        if (fds[i].revents != 0) ReadFd(*owners[i], which[i]);
}

void Door::Reap(bool block) {
    // Once the exit code is stored the process id is no longer used, since the system may give it
    // to another process.
    if (pid_ <= 0 || exit_) return;
    int st = 0;
    pid_t w = waitpid(pid_, &st, block ? 0 : WNOHANG);
    if (w != pid_) return;
    if (WIFEXITED(st))
        exit_ = WEXITSTATUS(st);
    else if (WIFSIGNALED(st))
        exit_ = 128 + WTERMSIG(st);
}

bool Door::Exited() {
    Reap(false);
    return exit_.has_value();
}

// Goes to the door process alone, not its group, and is skipped once the door is known to have
// ended.
void Door::Signal(int sig) {
    if (pid_ > 0 && !exit_) kill(pid_, sig);
}

// The condition is tested before the deadline, so one that already holds succeeds even with no
// time left. A failed wait has already recorded its failure with the screens, so the caller need
// only stop.
bool Door::WaitUntil(const std::function<bool()>& pred, std::string_view what,
                     std::chrono::milliseconds timeout) {
    if (pid_ <= 0) {
        ADD_FAILURE() << "the door was not started; waiting for " << what;
        return false;
    }
    auto deadline = Clock::now() + timeout;
    for (;;) {
        if (pred()) return true;
        auto now = Clock::now();
        if (now >= deadline) break;
        if (Exited()) {
            // Drain what is left, then judge once more.
            for (int i = 0; i < 20; ++i) PumpOnce(10);
            if (pred()) return true;
            ADD_FAILURE() << "the door ended (code " << *exit_ << ") while waiting for " << what
                          << "\n"
                          << Describe();
            return false;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // Output wakes the poll early; the limit of 50 ms makes sure that a silent end of the door
        // is noticed soon.
        PumpOnce(int(std::min<long long>(left.count(), 50)));
    }
    ADD_FAILURE() << "timed out after " << timeout.count() << " ms waiting for " << what << "\n"
                  << Describe();
    return false;
}

bool Door::WaitSysop(std::string_view text, std::chrono::milliseconds timeout) {
    return WaitUntil([&] { return sysop_.Contains(text); },
                     "\"" + std::string(text) + "\" on the sysop's screen", timeout);
}

bool Door::WaitCaller(std::string_view text, std::chrono::milliseconds timeout) {
    return WaitUntil([&] { return caller_.Contains(text); },
                     "\"" + std::string(text) + "\" on the caller's screen", timeout);
}

bool Door::WaitOutput(std::string_view text, std::chrono::milliseconds timeout) {
    // Each stream is searched on its own. On a pseudo-terminal both stay empty, as that output
    // goes to the sysop's screen.
    return WaitUntil(
        [&] {
            return out_.find(text) != std::string::npos || err_.find(text) != std::string::npos;
        },
        "\"" + std::string(text) + "\" in the door's output", timeout);
}

// Keeps reading while it waits, so a door that writes much at its end cannot hang on a full
// buffer. Returns -1 if the door was not started or did not end in time; a second call gives the
// same exit code again.
int Door::WaitExit(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) {
        ADD_FAILURE() << "the door was not started";
        return -1;
    }
    auto deadline = Clock::now() + timeout;
    while (!Exited()) {
        if (Clock::now() >= deadline) {
            ADD_FAILURE() << "the door did not end within " << timeout.count() << " ms\n"
                          << Describe();
            return -1;
        }
        PumpOnce(20);
    }
    // Drain the output left in the pipes and the pty.
    auto drainEnd = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < drainEnd &&
           (pty_ >= 0 || stdout_ >= 0 || stderr_ >= 0 || (link_ >= 0 && !linkClosed_)))
        PumpOnce(10);
    PumpOnce(0);
    return *exit_;
}

std::string Door::Describe() const {
    std::ostringstream os;
    os << "sysop's screen:\n" << sysop_.Dump();
    // Left out until the caller's line has carried something, so purely local sessions stay short
    // in the report.
    if (caller_.BytesFed()) os << "caller's screen:\n" << caller_.Dump();
    if (!out_.empty()) os << "stdout:\n" << out_.substr(0, 4000) << "\n";
    if (!err_.empty()) os << "stderr:\n" << err_.substr(0, 4000) << "\n";
    if (exit_) os << "exit code " << *exit_ << "\n";
    return os.str();
}

// ---------------------------------------------------------------------------
// The game on the local screen
// ---------------------------------------------------------------------------

bool AnswerStartup(Door& door, char club) {
    const char* kAnsi = "This game requires ANSI emulation.";
    const char* kClub = "Do you see a CLUB character between the arrows?";
    if (!door.WaitUntil(
            [&] { return door.Sysop().Contains(kAnsi) || door.Sysop().Contains(kClub); },
            "the ANSI or the club question"))
        return false;
    // The door may go straight to the club question; only if that is not on the screen yet is the
    // ANSI question answered.
    if (!door.Sysop().Contains(kClub)) {
        door.Send("Y");
        if (!door.WaitSysop(kClub)) return false;
    }
    door.Send(std::string(1, club));
    // The opening screen follows a clear screen.
    if (!door.WaitUntil([&] { return !door.Sysop().Contains(kClub); }, "the opening screen"))
        return false;
    door.Send(" ");
    if (!door.WaitUntil(
            [&] {
                // Both texts must be there, so that the key is not sent before the door waits for
                // it.
                return door.Sysop().Contains("Tollvane - Version 1.03FW") &&
                       door.Sysop().Contains("Press [any key] to continue");
            },
            "the banner"))
        return false;
    door.Send(" ");
    return door.WaitUntil(
        [&] {
            // The banner must be gone as well as the menu drawn, so a test does not read a screen
            // that is still changing.
            return door.Sysop().Contains("S E L E C T I O N  M E N U") &&
                   door.Sysop().Contains("Your Selection:") &&
                   !door.Sysop().Contains("Tollvane - Version 1.03FW");
        },
        "the selection menu");
}

// Fixed positions on the local game screen, row, column and width, each trimmed. A figure not
// drawn yet comes out empty, which ToNumber reports as INT32_MIN.
GameFields ReadGameFields(const Screen& s) {
    GameFields f;
    f.TimeValue = s.Field(6, 61, 14);
    f.TurnsTaken = s.Field(12, 10, 10);
    f.TurnsAllowed = s.Field(12, 24, 10);
    f.Coins = s.Field(15, 10, 10);
    f.CoinValue = s.Field(15, 24, 10);
    f.MinutesAtStart = s.Field(17, 33, 6);
    f.TimeHeld = s.Field(18, 33, 6);
    f.NetWinnings = s.Field(19, 33, 6);
    f.MinutesSpent = s.Field(20, 33, 6);
    f.Message = s.Field(9, 21, 37);
    return f;
}

// Low byte first: 34 12 gives 0x1234. Bytes that end too early give 0, which cannot be told from a
// stored 0. The casts to uint8_t keep bytes from 0x80 up from turning negative.
uint16_t U16At(const std::string& bytes, std::size_t off) {
    if (bytes.size() < off + 2) return 0;
    return uint16_t(uint8_t(bytes[off]) | (uint8_t(bytes[off + 1]) << 8));
}

// Accepts blanks around an optional minus sign and digits, nothing else: "-15" gives -15, while an
// empty text, "-" and "12a" give INT32_MIN. That value is free as a mark because real results stay
// within a thousand million either way.
long ToNumber(std::string_view text) {
    std::string t = Trim(text);
    if (t.empty()) return INT32_MIN;
    size_t i = 0;
    bool neg = false;
    if (t[0] == '-') {
        neg = true;
        i = 1;
    }
    if (i >= t.size()) return INT32_MIN;
    long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return INT32_MIN;
        v = v * 10 + (t[i] - '0');
        // Checked after each digit, so v cannot overflow however long the text is.
        if (v > 1000000000L) return INT32_MIN;
    }
    return neg ? -v : v;
}

// Gives 0 for the losing message, the amount for a payout and -1 for any other text. "Paying out "
// is 11 characters long, and what follows must be a number alone: "Paying out 12" gives 12.
long PayoutInMessage(const std::string& msg) {
    if (msg == "Nothing---You lose!") return 0;
    const std::size_t p = msg.find("Paying out ");
    if (p == std::string::npos) return -1;
    const long v = ToNumber(msg.substr(p + 11));
    // Also turns ToNumber's INT32_MIN into -1.
    return v < 0 ? -1 : v;
}

}  // namespace tv::e2e
