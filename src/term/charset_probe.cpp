// The UTF-8 probe of RV_CHARSET=AUTO.
#include "term/charset_probe.h"

#include "platform/caller_charset.h"
#include "platform/caller_link.h"
#include "session/session_info.h"
#include "session/text.h"
#include "term/caller_cursor.h"
#include "term/caller_keys.h"
#include "term/fossil.h"

namespace tv {

namespace {

// Cursor saved (DECSC); the cursor as far down and right as it goes and a
// position report there (the screen's size); back to the saved cursor,
// position report, e acute in UTF-8 (two glyphs on a CP437 terminal),
// position report. The saved cursor is for a terminal that does not answer:
// it is the one place the clean-up can go back to without knowing how many
// columns the character took.
constexpr const char* kProbe =
    "\x1B"
    "7"
    "\x1B[255;255H"
    "\x1B[6n"
    "\x1B"
    "8"
    "\x1B[6n"
    "\xC3\xA9"
    "\x1B[6n";
constexpr int kReports = 3;
// Without an answer: blank the cell before the cursor (the character's last
// column, the second glyph on CP437), back to the saved cursor, blank the
// character's first column and back there again. One column or two, the
// cells the character covered are blank, no other cell is touched, and the
// cursor is where the probe began.
constexpr const char* kCleanUpUnanswered =
    "\b \b"
    "\x1B"
    "8"
    " "
    "\x1B"
    "8";
constexpr int kScreenColumns = 80;

bool Running = false;
PositionReport Reports[kReports];
int Received = 0;

void Collect() {
    while (Received < kReports) {
        const auto r = CallerKeys().TakePositionReport();
        if (!r) break;
        Reports[Received++] = *r;
    }
}

}  // namespace

void StartCharsetProbe() {
    Running = false;
    Received = 0;
    if (Session.LocalMode || !Link || CharsetFromEnvironment() != CharsetSetting::Auto) return;
    CallerKeys().ClearPositionReports();
    SendCallerOnly(kProbe);
    Running = true;
}

bool CharsetProbePending() {
    if (!Running) return false;
    CharWaiting();  // moves the answers that came into the key filter
    Collect();
    if (Received < kReports) return true;
    // Both answers are in: settle now, so the character goes at once.
    FinishCharsetProbe();
    return false;
}

void FinishCharsetProbe() {
    if (!Running) return;
    Running = false;
    Collect();
    // The first answer is the screen's bottom row: the caller's height.
    if (Received >= 1) CallerCursorTrack().SetRows(Reports[0].Row);
    if (Received < kReports) {
        // No answer (or not all): a CP437 terminal, or one that does not
        // report. How many columns the character took is not known.
        SendCallerOnly(kCleanUpUnanswered);
        return;
    }
    const PositionReport& before = Reports[1];
    const PositionReport& after = Reports[2];
    const int moved = (after.Row - before.Row) * kScreenColumns + after.Column - before.Column;
    if (moved == 1) SetCallerUtf8(true);
    // Back to where the probe began, blank what it wrote, and back again.
    const Text home = "\x1B[" + IntToStr(before.Row) + ";" + IntToStr(before.Column) + "H";
    const int width = moved > 0 && moved < kScreenColumns ? moved : 2;
    SendCallerOnly(home + Text(static_cast<std::size_t>(width), ' ') + home);
}

}  // namespace tv
