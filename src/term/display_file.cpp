// Display files: text screens prepared by the sysop (ANSI pictures or plain
// text), sent to the caller and the local screen. A file may carry the BBS's
// control codes (single control characters that wait for Enter, clear the
// screen or pause) and two-character macros that insert facts about the
// caller and the system, taken from the drop file and from the caller's
// EXITINFO.BBS record, which is read afresh for every file shown. ANSI
// sequences in the file are passed on whole, so that the local interpreter
// sees each complete sequence.
#include "term/display_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/status_line.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/file_snapshot.h"
#include "platform/halt.h"
#include "platform/screen.h"
#include "platform/sysop_terminal.h"
#include "session/case437.h"
#include "session/debug_log.h"
#include "session/exitinfo_record.h"
#include "session/session_info.h"
#include "session/text.h"
#include "term/caller_cursor.h"
#include "term/display_macros.h"
#include "term/fossil.h"
#include "term/output.h"
#include "term/supervision.h"

namespace tv {
namespace {

constexpr char kCtrlA = 0x01;  // wait for Enter
constexpr char kCtrlB = 0x02;
constexpr char kCtrlE = 0x05;
constexpr char kCtrlF = 0x06;  // user macro follows
constexpr char kCtrlK = 0x0B;  // system macro follows
constexpr char kCtrlL = 0x0C;  // clear screen
constexpr char kCtrlW = 0x17;  // pause
constexpr char kCR = 0x0D;
constexpr char kLF = 0x0A;
constexpr char kBS = 0x08;
constexpr char kBEL = 0x07;

// The longest text one position of a line can insert.
constexpr std::size_t kMaxInsertion = 80;
// The most characters of a line taken as one ANSI sequence.
constexpr std::size_t kMaxSequence = 80;
// The last local row above the status line.
constexpr int kLastTextRow = 23;

const Text& kNotAvailable = kMacroNotAvailable;
const Text kLineEnd = "\r\n";

// Keeps the local output above the status line after each piece of a line.
void StatusLineGuard() {
    if (Status.StatusLineOn && ConWhereY() > kLastTextRow) {
        KeepAboveStatusLine();
        ConGotoXY(ConWhereX(), kLastTextRow);
    }
}

// A character that stands for itself, with no control code or macro behind it.
constexpr bool IsOrdinaryByte(unsigned char c) {
    return !((c >= kCtrlA && c <= kCtrlF) || c == kCtrlK || c == kCtrlL || c == kCtrlW ||
             c == kEsc);
}
constexpr std::array<bool, 256> kOrdinary = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<std::size_t>(c)] = IsOrdinaryByte(static_cast<unsigned char>(c));
    return t;
}();
bool IsOrdinary(char c) {
    return kOrdinary[static_cast<unsigned char>(c)];
}

// Collects runs of ordinary characters of a line so that they go out in one
// SendString instead of one call each. The caller and the local screen get
// exactly the bytes, and the local screen exactly the picture, that one call
// per character gives:
// - ESC never joins a run (the local side would read it as the start of a
//   sequence running into the following characters);
// - while the status line and the local display are on, a run stays on one
//   local row and stops before the column where the local cursor would wrap,
//   so the status-line guard, which runs after each send, has nothing to do
//   inside a run; the characters that move the cursor by themselves (CR, LF,
//   BS) and BEL go out alone then.
class OrdinaryRun {
  public:
    // Adds ordinary characters, as many calls of one character each would;
    // `endsLine` ends the run with the line end after the last of them.
    void Add(const char* chars, std::size_t count, bool endsLine) {
        std::size_t k = 0;
        while (k < count) {
            // Looked at afresh after every send: the supervision a send runs
            // may change it.
            const bool guarded = Status.StatusLineOn && Output.LocalDisplay && !LocalScreenUnseen();
            if (guarded && MovesCursor(chars[k])) {
                Flush();
                pending_.assign(1, chars[k]);
                if (endsLine && k + 1 == count) pending_ += kLineEnd;
                Flush();
                ++k;
                continue;
            }
            if (pending_.empty()) room_ = guarded ? RoomOnRow() : kMaxText;
            std::size_t take = std::min(count - k, room_ - pending_.size());
            if (guarded) {
                std::size_t t = 0;
                while (t < take && !MovesCursor(chars[k + t])) ++t;
                take = t;
            }
            pending_.append(chars + k, take);
            k += take;
            if (endsLine && k == count) {
                pending_ += kLineEnd;
                Flush();
            } else if (pending_.size() >= room_) {
                Flush();
            }
        }
    }

    void Flush() {
        if (pending_.empty()) return;
        SendString(pending_);
        pending_.clear();
        StatusLineGuard();
    }

  private:
    static bool MovesCursor(char c) { return c == kCR || c == kLF || c == kBS || c == kBEL; }

    // Characters that can be drawn from the local cursor without reaching
    // the last column (the one after which the cursor wraps); at least one.
    static std::size_t RoomOnRow() {
        if (ConWhereY() > kLastTextRow) return 1;
        const int room = kScreenCols - ConWhereX();
        return room > 1 ? static_cast<std::size_t>(room) : 1;
    }

    Text pending_;
    std::size_t room_ = 1;
};

// Where a line's pieces go. While the local screen mirrors the caller's,
// each piece is one SendString followed by the status-line guard, so the
// local picture is exactly the one piece-by-piece sending draws. While it
// does not (the local display is off, or no screen is attached), nothing
// local depends on where the pieces end, and they are collected into
// blocks: the caller gets the same bytes in far fewer sends, each with its
// session check. The collected bytes go out before anything that waits,
// clears or changes colour, and at the end of the file.
class PieceSender {
  public:
    PieceSender() { Decide(); }
    // Collects into blocks that are kept in `record` instead of sent.
    explicit PieceSender(std::vector<Text>& record) : collecting_(true), record_(&record) {}
    ~PieceSender() = default;
    PieceSender(const PieceSender&) = delete;
    PieceSender& operator=(const PieceSender&) = delete;

    bool Collecting() const { return collecting_; }

    // One piece; `guard` asks for the status-line guard after it.
    void Send(const char* data, std::size_t len, bool guard = true) {
        if (collecting_) {
            block_.append(data, len);
            if (block_.size() >= kBlockBytes) Flush();
            return;
        }
        SendString(Text(data, len));
        if (guard) StatusLineGuard();
    }
    void Send(const Text& piece, bool guard = true) {
        if (collecting_) {
            Send(piece.data(), piece.size(), guard);
            return;
        }
        SendString(piece);
        if (guard) StatusLineGuard();
    }

    // Before a wait, a clear or a colour change: what was collected goes
    // first. The local display may change during a wait, so the way of
    // sending is decided again afterwards (Decide).
    void Flush() {
        if (block_.empty()) return;
        if (record_) {
            record_->push_back(std::move(block_));
        } else {
            SendString(block_);
        }
        block_.clear();
    }
    void Decide() {
        Flush();
        collecting_ = record_ || !MirrorsLocally();
    }

  private:
    static constexpr std::size_t kBlockBytes = 16 * 1024;
    bool collecting_ = false;
    std::vector<Text>* record_ = nullptr;
    Text block_;
};

// Sends one line of the file, position by position.
void WalkLine(const Text& line, const AttributePatterns& patterns, PieceSender& out) {
    const std::size_t len = line.size();
    auto at = [&](std::size_t k) -> int {
        return k < len ? static_cast<unsigned char>(line[k]) : -1;
    };
    OrdinaryRun run;
    std::size_t i = 0;
    while (i < len) {
        if (out.Collecting()) {
            // What goes out as it stands (ordinary characters, and ANSI
            // sequences but the clear) is taken as one span.
            const std::size_t from = i;
            while (i < len) {
                if (IsOrdinary(line[i])) {
                    ++i;
                } else if (line[i] == kEsc && at(i + 1) == '[') {
                    const std::string_view rest = std::string_view(line).substr(i, kMaxSequence);
                    const std::size_t n = AnsiSequenceLength(rest);
                    if (rest.substr(0, n) == "\x1B[2J") break;
                    i += n;
                } else {
                    break;
                }
            }
            if (i > from) {
                out.Send(line.data() + from, i - from);
                if (i >= len) out.Send(kLineEnd);
                continue;
            }
        }
        const char c = line[i];
        if (IsOrdinary(c)) {
            std::size_t j = i + 1;
            while (j < len && IsOrdinary(line[j])) ++j;
            if (out.Collecting()) {
                out.Send(line.data() + i, j - i);
                if (j >= len) out.Send(kLineEnd);
            } else {
                run.Add(line.data() + i, j - i, j >= len);
            }
            i = j;
            continue;
        }
        run.Flush();

        Text ins(1, c);
        if (c == kCtrlA) {
            ins.clear();
            out.Flush();
            while (GetKey() != kCR) {
            }
            out.Decide();
        } else if (c >= kCtrlB && c <= kCtrlE) {
            ins.clear();
        } else if (c == kCtrlL) {
            ins.clear();
            out.Flush();
            ClearScreen();
        } else if (c == kCtrlW) {
            ins.clear();
            out.Flush();
            Delay(1000);
        } else if (c == kCtrlF) {
            ++i;
            ins = i < len ? UserMacro(line[i], patterns) : kNotAvailable;
        }

        // Ctrl-K, also where Ctrl-F has just moved on to one.
        if (at(i) == kCtrlK) {
            ++i;
            if (i >= len) {
                ins = kNotAvailable;
            } else if (line[i] == '[') {
                ins.clear();
                if (i + 2 < len) {
                    out.Flush();
                    DisplayColorCode(line[i + 1], line[i + 2]);
                }
                i += 2;
            } else if (line[i] == ']') {
                const Text digits = line.substr(i + 1, 3);
                if (const Text* prompt = PromptText(digits)) {
                    ins = *prompt;
                    i += 3;
                } else {
                    // Not a known prompt: the characters are shown as they
                    // stand, and the walk goes on from the first of them.
                    ins = digits;
                    ++i;
                }
            } else {
                ins = SystemMacro(line[i], patterns);
            }
        }

        if (at(i) == kEsc && at(i + 1) == '[') {
            const std::size_t n =
                AnsiSequenceLength(std::string_view(line).substr(i, kMaxSequence));
            // A picture's clear relies on the BBS terminal homing the
            // cursor with it; today's terminals need the home said.
            if (std::string_view(line).substr(i, n) == "\x1B[2J") {
                out.Send(Text("\x1B[2J\x1B[H"), false);
            } else {
                out.Send(line.data() + i, n, false);
            }
            i += n - 1;
            ins.clear();
        }

        if (at(i) == kCtrlW) {
            out.Flush();
            Delay(1000);
            ins.clear();
        }

        if (ins.size() > kMaxInsertion) ins.resize(kMaxInsertion);
        if (i + 1 >= len) ins += kLineEnd;
        out.Send(ins);
        ++i;
    }
    run.Flush();
}

// A byte that makes the walk do more than send (wait, clear, change the
// colour, insert a macro's text).
constexpr bool IsCodeByte(unsigned char c) {
    return (c >= kCtrlA && c <= kCtrlF) || c == kCtrlK || c == kCtrlL || c == kCtrlW;
}
constexpr std::array<bool, 256> kCode = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<std::size_t>(c)] = IsCodeByte(static_cast<unsigned char>(c));
    return t;
}();
bool HasCodes(const std::string& bytes) {
    for (const char c : bytes)
        if (kCode[static_cast<unsigned char>(c)]) return true;
    return false;
}

// A display file without control codes or macros, as the blocks the walk
// sends while they are collected (nothing local depends on the pieces):
// they depend on nothing but the file's bytes, so they are made once for
// each kept copy of the file and sent again as they stand, each with its
// caller form remembered.
struct WalkedFile {
    std::string path;
    std::shared_ptr<const std::string> source;  // the kept copy they were made from
    bool codes = false;                         // it has codes: it is walked every time
    std::vector<Text> blocks;
    std::vector<RememberedForm> forms;
};

// The blocks of the kept copy `bytes`, or nullptr when it has codes.
WalkedFile* Walked(TextReader& reader, const std::shared_ptr<const std::string>& bytes,
                   const AttributePatterns& patterns) {
    static std::vector<WalkedFile> walked;
    constexpr std::size_t kWalkedFiles = 4;
    auto it = std::find_if(walked.begin(), walked.end(),
                           [&](const WalkedFile& w) { return w.path == reader.Path(); });
    if (it != walked.end() && it->source == bytes) return it->codes ? nullptr : &*it;
    if (it == walked.end()) {
        if (walked.size() >= kWalkedFiles) walked.erase(walked.begin());
        walked.emplace_back();
        it = walked.end() - 1;
    }
    WalkedFile& w = *it;
    w.path = reader.Path();
    w.source = bytes;
    w.blocks.clear();
    w.forms.clear();
    w.codes = HasCodes(*bytes);
    if (w.codes) return nullptr;
    PieceSender record(w.blocks);
    Text line;
    while (reader.ReadLine(line, kMaxText)) {
        if (line.empty()) {
            record.Send(kLineEnd);
            continue;
        }
        WalkLine(line, patterns, record);
    }
    record.Flush();
    w.forms.assign(w.blocks.size(), RememberedForm{});
    return &w;
}

// The caller's record from the kept copy of its file (read afresh when the
// file has changed); a file that is no copy's (not a regular file, say) or
// too short for a record is read the ordinary way, which reports it.
bool ReadKeptExitInfo(const std::string& path, const std::optional<struct stat>& entry,
                      ExitInfoRecord& record) {
    if (const auto bytes = KeptFiles().Contents(path, entry);
        bytes && bytes->size() >= record.Bytes.size()) {
        std::memcpy(record.Bytes.data(), bytes->data(), record.Bytes.size());
        return true;
    }
    return ReadExitInfoFile(path, record);
}

// The display file's lines: from the kept copy of a regular file, else
// read from the file in large blocks (a big picture costs a few reads, not
// one for every 4 KiB of it).
// `kept` is the copy the lines come from, when they come from one.
std::optional<TextReader> OpenDisplayFile(const Text& name,
                                          std::shared_ptr<const std::string>& kept) {
    std::optional<struct stat> entry;
    std::string path = ResolveDosPath(name, entry);
    if (!path.empty()) kept = KeptFiles().Contents(path, entry);
    if (kept) return TextReader::FromBytes(kept, std::move(path), /*stopAtCtrlZ=*/true);
    return TextReader::OpenPath(path, /*stopAtCtrlZ=*/true, /*regularOnly=*/false, 256 * 1024);
}

}  // namespace

std::size_t AnsiSequenceLength(std::string_view text) {
    for (std::size_t k = 1; k < text.size(); ++k) {
        if (IsAnsiFinalLetter(text[k])) return k + 1;
    }
    // No final letter: the whole text is the sequence.
    return text.size();
}

Text CutAnsiSequence(std::string_view text) {
    return Text(text.substr(0, AnsiSequenceLength(text)));
}

void DisplayColorCode(char bgDigit, char fgDigit) {
    const auto color = ParseColorCode(bgDigit, fgDigit);
    if (!color) return;  // not a colour code: no change
    Output.CurBackground = color->bg;
    Output.CurForeground = color->fg;
    Output.CurBlink = color->blink;
    SetColor(color->bg, color->fg, color->blink);
}

void ShowFile(uint8_t textColor, const Text& fileName) {
    if (Status.StatusLineOn) DrawStatusLine();

    // The caller's record, read afresh for the macros.
    const Text exitInfoName = Session.DropFileDir + "exitinfo.bbs";
    // For a plain name that the search takes whole, the search that finds
    // the record also says where it is, so the name is looked up once.
    const bool plainName =
        exitInfoName.size() <= kMaxText && exitInfoName.find_first_of("*?") == Text::npos;
    std::optional<std::string> exitInfoPath;
    std::optional<struct stat> exitInfoEntry;
    if (plainName) {
        exitInfoPath = DosFindFirst(exitInfoName, exitInfoEntry);
        if (!exitInfoPath) Halt(5);
    } else {
        if (!FileExists(exitInfoName)) Halt(5);
        exitInfoPath = ResolveDosPath(exitInfoName);
    }
    ExitInfoRecord record;
    if (!ReadKeptExitInfo(*exitInfoPath, exitInfoEntry, record)) RunError(rterr::kDiskRead);
    Session.ExitInfo = record;

    const AttributePatterns patterns{FlagPattern(record.Byte(exitinfo::kAttribute1)),
                                     FlagPattern(record.Byte(exitinfo::kAttribute2))};

    Text name = fileName;
    if (name.find('.') == Text::npos) {
        name += Session.TermMode == 1 && FileExists(name + ".ANS") ? ".ANS" : ".ASC";
    }
    name = UpperCase437(name);

    std::shared_ptr<const std::string> kept;
    auto reader = OpenDisplayFile(name, kept);
    if (!reader) {
        PrintText(0, 1, 0, "ShowFile Error: missing file: ");
        PrintLine(0, 5, 0, name);
        return;
    }

    if (textColor != 0) SetColor(0, textColor, 0);

    // The picture never scrolls a caller's screen of known height.
    TakeCallerHeight();
    struct KeepPicture {
        KeepPicture() { CallerCursorTrack().SetKeepPicture(true); }
        ~KeepPicture() { CallerCursorTrack().SetKeepPicture(false); }
        KeepPicture(const KeepPicture&) = delete;
        KeepPicture& operator=(const KeepPicture&) = delete;
    } keep;

    PieceSender out;
    WalkedFile* walked = kept && out.Collecting() ? Walked(*reader, kept, patterns) : nullptr;
    if (walked) {
        for (std::size_t k = 0; k < walked->blocks.size(); ++k)
            SendString(walked->blocks[k], &walked->forms[k]);
    } else {
        Text line;
        while (reader->ReadLine(line, kMaxText)) {
            if (line.empty()) {
                out.Send(kLineEnd);
                continue;
            }
            WalkLine(line, patterns, out);
        }
        out.Flush();
    }

    reader.reset();  // closes the file
    if (Status.StatusLineOn) DrawStatusLine();
}

}  // namespace tv
