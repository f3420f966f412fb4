// Output to the caller and the local screen. One write goes to the caller
// through the link (whole texts as one block write, line ends and erase
// sequences byte by byte) and to the local screen through the local ANSI
// interpreter, so that the sysop sees what the caller sees. Every write
// runs the session supervision, so a lost carrier or an exhausted time
// limit ends the program even in the middle of a long run of output.
#include "term/output.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "console/status_line.h"
#include "platform/screen.h"
#include "platform/sysop_terminal.h"
#include "session/session_info.h"
#include "session/text.h"
#include "term/ansi.h"
#include "term/fossil.h"
#include "term/supervision.h"

namespace tv {

namespace {

constexpr char kVt = '\x0B';
constexpr std::string_view kInlineCode = "\x0B[";
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kFormFeed = 0x0C;
// A clear that leaves the cursor at home on every ANSI terminal, not only
// on those that home it with the clear.
constexpr const char* kCallerClear = "\x1B[2J\x1B[H";

// 0-9 and upper-case A-F only.
int CodeDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsAnsiMode() {
    return Session.TermMode == 1;
}

// Replaces every inline colour code by its SGR (ANSI mode) or by nothing.
// A code whose two characters are not both digits, or that is cut short at
// the end of the text, is dropped with its characters.
Text ExpandInlineCodes(Text text) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t p = text.find(kInlineCode, from);
        if (p == Text::npos) break;
        Text replacement;
        std::size_t length = 4;
        if (text.size() - p < 4) {
            length = text.size() - p;
        } else if (ParseColorCode(text[p + 2], text[p + 3])) {
            replacement = ColorCodeToAnsi(text[p + 2], text[p + 3]);
        }
        text = Cut(text.substr(0, p) + replacement + text.substr(p + length));
        // In plain mode taking the code out can join a VT before it with a
        // "[" after it into a new code; look again from there.
        from = p > 0 ? p - 1 : 0;
    }
    return text;
}

// The sysop-only message as plain lines: inline codes and ESC sequences
// left out, split at the line ends.
void CopyToSysopMessages(const Text& text, bool lineEnd) {
    std::vector<Text> lines(1);
    bool inSequence = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inSequence) {
            if (IsAnsiFinalLetter(c)) inSequence = false;
        } else if (c == kEsc) {
            inSequence = true;
        } else if (c == kVt && i + 1 < text.size() && text[i + 1] == '[') {
            i += 3;
        } else if (c == '\n') {
            lines.emplace_back();
        } else if (c != '\r' && c != '\a') {
            // The bell is sounded on the console, not written out.
            lines.back() += c;
        }
    }
    if (!lineEnd && lines.back().empty()) lines.pop_back();
    for (const Text& line : lines) SysopMessage(line);
}

// A text kept from one write to the next, so that the output path does not
// allocate for every write. Output made while one is in use (from inside
// the supervision a write runs) gets a text of its own.
template <int Which>
class KeptText {
  public:
    KeptText() : text_(depth_++ == 0 ? kept_ : own_) { text_.clear(); }
    ~KeptText() { --depth_; }
    KeptText(const KeptText&) = delete;
    KeptText& operator=(const KeptText&) = delete;
    Text& operator*() { return text_; }
    Text* operator->() { return &text_; }

  private:
    static inline Text kept_;
    static inline int depth_ = 0;
    Text own_;
    Text& text_;
};

// Appends the text as WriteText sends it: its first 255 characters with
// every inline colour code replaced.
void AppendWithInlineCodes(Text& out, const Text& text) {
    const std::size_t n = std::min(text.size(), kMaxText);
    if (std::memchr(text.data(), kVt, n) == nullptr) {
        out.append(text.data(), n);
    } else {
        out += ExpandInlineCodes(Cut(text));
    }
}

// Appends the decimal digits of 0-255.
void AppendSmallNumber(Text& out, unsigned v) {
    if (v >= 100) out += static_cast<char>('0' + v / 100);
    if (v >= 10) out += static_cast<char>('0' + v / 10 % 10);
    out += static_cast<char>('0' + v % 10);
}

}  // namespace

void AppendColorSequence(Text& out, uint8_t bg, uint8_t fg, uint8_t blink) {
    char bright = '0';
    if (fg > 7) {
        bright = '1';
        fg = static_cast<uint8_t>(fg - 8);
    }
    char seq[12] = {'\x1B', '['};
    std::size_t n = 2;
    if (blink == 1) {
        seq[n++] = bright;
        seq[n++] = ';';
        seq[n++] = '5';
    } else {
        seq[n++] = '0';
        seq[n++] = ';';
        seq[n++] = bright;
    }
    seq[n++] = ';';
    seq[n++] = '3';
    seq[n++] = kColorTable[fg & 7];
    seq[n++] = ';';
    seq[n++] = '4';
    seq[n++] = kColorTable[bg & 7];
    out.append(seq, n);
    out += 'm';
}

Text ColorSequence(uint8_t bg, uint8_t fg, uint8_t blink) {
    Text seq;
    AppendColorSequence(seq, bg, fg, blink);
    return seq;
}

std::optional<CodeColor> ParseColorCode(char bgDigit, char fgDigit) {
    int b = CodeDigit(bgDigit);
    const int f = CodeDigit(fgDigit);
    if (b < 0 || f < 0) return std::nullopt;
    uint8_t blink = 0;
    if (b > 7) {
        blink = 1;
        b -= 8;
    }
    // The foreground keeps its bright half: 8-15 are the bright colours.
    return CodeColor{static_cast<uint8_t>(b), static_cast<uint8_t>(f), blink};
}

Text ColorCodeToAnsi(char bgDigit, char fgDigit) {
    if (!IsAnsiMode()) return Text();
    const auto color = ParseColorCode(bgDigit, fgDigit);
    if (!color) return Text();
    return ColorSequence(color->bg, color->fg, color->blink);
}

bool MirrorsLocally() {
    return Output.LocalDisplay && !LocalScreenUnseen();
}

void ShowLocally(const Text& text) {
    if (text.empty()) return;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    while (p < end) {
        // Plain characters up to the next ESC are drawn in one go.
        const auto* esc =
            static_cast<const char*>(std::memchr(p, kEsc, static_cast<std::size_t>(end - p)));
        const char* const plainEnd = esc ? esc : end;
        if (plainEnd > p) ConWrite(std::string_view(p, static_cast<std::size_t>(plainEnd - p)));
        if (!esc) break;
        // A sequence runs to its final letter; an ESC before that starts a
        // new one, and one still open at the end of the text is dropped.
        const char* q = esc + 1;
        while (q < end && *q != kEsc && !IsAnsiFinalLetter(*q)) ++q;
        if (q == end) break;
        if (*q == kEsc) {
            p = q;
            continue;
        }
        const auto length =
            static_cast<std::size_t>(q - esc);  // after the ESC, with the final letter
        InterpretAnsi(Text(esc + 1, std::min(length, kMaxText)));
        p = q + 1;
    }
}

void SendString(const Text& text) {
    SendString(text, nullptr);
}

void SendString(const Text& text, RememberedForm* memo) {
    if (MirrorsLocally()) {
        ShowLocally(text);
        // A console that draws nothing has nothing to redraw.
        if (!SysopTerminalHeadless()) SysopTerminalRedrawIfDue();
    }
    if (Session.LocalMode) return;
    // Whatever the link did not take is offered again, until one call takes
    // all that was offered; the time limit bounds the retries.
    KeptText<1> rest;
    const Text* offer = memo ? &CallerForm(text, *rest, *memo) : &CallerForm(text, *rest);
    for (;;) {
        CheckSession();
        if (Session.LocalMode) break;
        // The whole of a remembered form goes with the link's form of it.
        const std::size_t taken =
            memo && offer != &*rest ? BlockWrite(*offer, memo->wire) : BlockWrite(*offer);
        if (taken >= offer->size()) break;
        if (offer == &*rest) {
            rest->erase(0, taken);
        } else {
            rest->assign(*offer, taken);
            offer = &*rest;
        }
    }
}

void SetColor(uint8_t bg, uint8_t fg, uint8_t blink) {
    const Text seq = ColorSequence(bg, fg, blink);
    if (IsAnsiMode()) {
        SendString(seq);
    } else if (!LocalScreenUnseen()) {
        InterpretAnsi(seq.substr(1));
    }
}

void WriteText(const Text& text, const Text& lineEndMode, uint8_t bg, uint8_t fg, uint8_t blink) {
    CheckSession();
    if (bg != Output.CurBackground || fg != Output.CurForeground || blink != Output.CurBlink) {
        Output.CurBackground = bg;
        Output.CurForeground = fg;
        Output.CurBlink = blink;
        CheckSession();
    }
    if (IsAnsiMode()) {
        // The colour and the text go out together: the colour sequence is
        // whole, so both screens take the two as they take them one by one.
        KeptText<0> out;
        AppendColorSequence(*out, bg, fg, blink);
        AppendWithInlineCodes(*out, text);
        SendString(*out);
    } else {
        SetColor(bg, fg, blink);
        SendString(ExpandInlineCodes(Cut(text)));
    }
    if (lineEndMode == "CrLf") {
        // Black on black across the line end, so a background colour does
        // not run on when the caller's screen scrolls; then the colour again.
        PrintText(0, 0, 0, Text());
        NewLine();
        PrintText(bg, fg, blink, Text());
    }
    CheckSession();
}

void PrintLine(uint8_t bg, uint8_t fg, uint8_t blink, const Text& text) {
    WriteText(text, "CrLf", bg, fg, blink);
    if (Status.StatusLineOn) KeepAboveStatusLine();
}

void PrintText(uint8_t bg, uint8_t fg, uint8_t blink, const Text& text) {
    WriteText(text, "NoCrLf", bg, fg, blink);
}

void LocalWrite(const Text& text, bool lineEnd, uint8_t bg, uint8_t fg, uint8_t blink) {
    const Text shown = lineEnd ? Cut(text) + "\r\n" : Cut(text);
    SetColor(bg, fg, blink);
    if (MirrorsLocally()) {
        ShowLocally(shown);
        if (!SysopTerminalHeadless()) SysopTerminalRedrawIfDue();
    }
    if (SysopTerminalHeadless()) CopyToSysopMessages(Cut(text), lineEnd);
}

void LocalPrintLine(uint8_t bg, uint8_t fg, uint8_t blink, const Text& text) {
    LocalWrite(text, true, bg, fg, blink);
    if (Status.StatusLineOn) KeepAboveStatusLine();
}

void LocalPrintText(uint8_t bg, uint8_t fg, uint8_t blink, const Text& text) {
    LocalWrite(text, false, bg, fg, blink);
}

void NewLine() {
    if (!Session.LocalMode) {
        SendChar('\r');
        SendChar('\n');
    }
    if ((Output.LocalDisplay || Session.LocalMode) && !LocalScreenUnseen()) {
        ConWriteChar('\r');
        ConWriteChar('\n');
    }
    if (Status.StatusLineOn) KeepAboveStatusLine();
}

void EraseChar(char c) {
    if (!Session.LocalMode) {
        CheckSession();
        SendChar(kBackspace);
        SendChar(static_cast<uint8_t>(c));
        SendChar(kBackspace);
    }
    // The local screen is rubbed out even when it does not mirror the
    // caller (when it is shown at all).
    if (LocalScreenUnseen()) return;
    ConWriteChar(kBackspace);
    ConWriteChar(static_cast<uint8_t>(c));
    ConWriteChar(kBackspace);
}

void ClearScreen() {
    ConTextColor(7);
    ConTextBackground(0);
    if (!Status.StatusLineOn) {
        if (Session.TermMode != 0) {
            PrintText(0, 15, 0, kCallerClear);
        } else {
            ConClrScr();
            if (!Session.LocalMode) SendChar(kFormFeed);
        }
        return;
    }
    // The status rows stay: the local screen loses rows 1 to 23 only. The
    // caller's screen is cleared whole, as by the form feed a BBS terminal
    // takes; an ANSI caller gets the clear and home that every ANSI terminal
    // understands (xterm takes a form feed as a line feed).
    if (!Session.LocalMode) {
        if (Session.TermMode != 0) {
            SendCallerOnly(kCallerClear);
        } else {
            SendChar(kFormFeed);
        }
    }
    if (MirrorsLocally()) {
        for (int row = 1; row <= 23; ++row) {
            ConGotoXY(1, row);
            ConClrEol();
        }
    }
    ConGotoXY(1, 1);
}

void CursorTo(uint8_t row, uint8_t col) {
    if (row > 25 || col > 80 || Session.TermMode == 0) return;
    Text move = "\x1B[";
    AppendSmallNumber(move, row);
    move += ';';
    AppendSmallNumber(move, col);
    move += 'H';
    PrintText(Output.CurBackground, Output.CurForeground, Output.CurBlink, move);
}

}  // namespace tv
