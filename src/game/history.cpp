// The player history TLVN.HST: the last five results, oldest first, and the
// "Last Five Players" panel.
//
// The nodes that share the directory share the file. Trimming and adding a
// line happen as one operation under the history lock TLVNHST.LCK, so two
// nodes that settle at once cannot both trim and leave six lines. The trimmed
// file replaces the old one by a rename; the new line is appended with one
// write.
#include "game/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "door/directory.h"
#include "door/file_failure.h"
#include "game/screens.h"
#include "platform/dos_files.h"
#include "platform/file_lock.h"
#include "platform/halt.h"
#include "session/case437.h"
#include "session/session_info.h"
#include "session/text.h"
#include "term/output.h"
#include "term/supervision.h"

namespace tv {

namespace {

constexpr const char* kHistoryFile = "TLVN.HST";
constexpr const char* kLockFile = "TLVNHST.LCK";
constexpr int kShownLines = 5;

FileLock LockHistory() {
    return LockOrFail(kLockFile);
}

// Reads at most `maxLines` lines of the history; false when it cannot be opened.
bool ReadHistoryLines(std::vector<Text>& lines, std::size_t maxLines) {
    auto reader = TextReader::Open(kHistoryFile);
    if (!reader) return false;
    lines = ReadLinesNamingFile(*reader, kHistoryFile, maxLines);
    return true;
}

// The trim itself; the caller holds the history lock.
void TrimHistoryLocked() {
    if (!FileExists(kHistoryFile)) return;
    // Only lines 2 to 5 are kept, so six lines tell enough: a longer file is
    // cut back the same way.
    std::vector<Text> lines;
    if (!ReadHistoryLines(lines, 6)) FileFailed("read", kHistoryFile, errno, rterr::kFileNotFound);
    if (lines.size() < 5) return;
    std::vector<Text> kept(lines.begin() + 1, lines.begin() + 5);
    if (!ReplaceFileAtomically(kHistoryFile, JoinDosLines(kept)))
        FileFailed("write", kHistoryFile, errno, rterr::kDiskWrite);
}

// What the history needs before a new line so that the line stands on its
// own: nothing when the file is empty or ends in LF, the LF when it ends in
// a CR, a CR LF when the last line has no line end at all.
std::string MissingLineEnd() {
    const std::string path = ResolveDosPath(kHistoryFile);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::string();
    struct stat st {};
    char last = '\n';
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        ::pread(fd, &last, 1, st.st_size - 1) != 1)
        last = '\n';
    ::close(fd);
    if (last == '\n') return std::string();
    return last == '\r' ? "\n" : "\r\n";
}

// The panel's rows are 32 columns wide. A longer line (a long name, or a
// three-digit figure) would run over the box's right border and, on the
// caller's terminal, wrap at column 80 onto the row below, leaving pieces on
// the game screen after the panel closes. The name gives way, so that
// " won N minutes" or " lost N minutes" stays whole; a line without either
// word is cut at 32. Only the panel is cut: the file keeps the whole line.
Text FitPanelRow(const Text& line) {
    constexpr std::size_t kWidth = 32;
    if (line.size() <= kWidth) return line;
    std::size_t at = line.rfind(" won ");
    const std::size_t lost = line.rfind(" lost ");
    if (lost != Text::npos && (at == Text::npos || lost > at)) at = lost;
    if (at == Text::npos || line.size() - at >= kWidth) return line.substr(0, kWidth);
    const Text tail = line.substr(at);
    Text name = line.substr(0, kWidth - tail.size());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name + tail;
}

}  // namespace

Text PadTo32(const Text& s) {
    if (s.size() >= 32) return Text();
    return Text(32 - s.size(), ' ');
}

void TrimHistory() {
    FileLock lock = LockHistory();
    TrimHistoryLocked();
}

void AddHistory(bool won, int16_t minutes) {
    FileLock lock = LockHistory();
    TrimHistoryLocked();
    const char* word = (won && minutes > 0) ? " won " : " lost ";
    Text line = Cut(ProperName(Session.UserName) + word + IntToStr(minutes) + " minutes");
    if (!AppendToFile(kHistoryFile, MissingLineEnd() + line + "\r\n"))
        FileFailed("write", kHistoryFile, errno, rterr::kDiskWrite);
}

void ShowLastPlayers() {
    if (!FileExists(kHistoryFile) || FileSize(kHistoryFile) == 0) {
        ShowMessage("The log file is empty.");
        return;
    }
    std::vector<Text> lines;
    if (!ReadHistoryLines(lines, kShownLines))
        FileFailed("read", kHistoryFile, errno, rterr::kFileNotFound);
    ClearMenuArea();

    static const char* const kBanner[3] = {
        "\xD1\xCD  \xD5\xCD\xCD\xB8\xD5\xCD\xCD\xB8\xD5\xCD\xD1\xCD\xB8  "
        "\xD1\xCD\xCD\xB8\xCD\xD1\xCD \xD1  \xD1 \xD1\xCD\xCD\xB8",
        "\xB3   \xC6\xCD\xCD\xB5\xD4\xCD\xCD\xB8  \xB3    "
        "\xC6\xCD   \xB3  \xB3 \xD5\xBE \xC6\xCD  ",
        "\xCF\xCD\xCD\xBE\xCF  \xCF\xD4\xCD\xCD\xBE  \xCF    "
        "\xCF   \xCD\xCF\xCD \xD4\xCD\xBE  \xCF\xCD\xCD\xBE",
    };
    static const uint8_t kBannerColor[3] = {3, 11, 15};
    for (int r = 0; r < 3; ++r) {
        CursorTo(static_cast<uint8_t>(11 + r), 40);
        PrintText(0, kBannerColor[r], 0, kBanner[r]);
    }

    for (int i = 1; i <= kShownLines; ++i) {
        Text line =
            static_cast<std::size_t>(i) <= lines.size() ? FitPanelRow(lines[i - 1]) : Text();
        CursorTo(static_cast<uint8_t>(13 + i), 40);
        uint8_t bg = (i % 2 == 1) ? 3 : 1;
        PrintText(bg, 15, 0, " " + IntToStr(6 - i) + ". " + line + PadTo32(line));
    }

    CursorTo(20, 40);
    PrintText(0, 12, 0, CenterText("Press [any key] to continue", 36));
    GetKey();

    ClearMessage();
    ClearMenuArea();
    ShowMenu();
    ShowTurns();
    ShowMaxTurns();
    ShowCoins();
    ShowCoinValue();
    ShowTimeValue();
}

}  // namespace tv
