// The UTF-8 probe of RV_CHARSET=AUTO.
#include "term/charset_probe.h"

#include "platform/caller_charset.h"
#include "platform/caller_link.h"
#include "session/session_info.h"
#include "session/text.h"
#include "term/caller_keys.h"
#include "term/fossil.h"

namespace tv {

namespace {

// Cursor saved (DECSC), position report, e acute in UTF-8 (two glyphs on a
// CP437 terminal), position report. The saved cursor is for a terminal that
// does not answer: it is the one place the clean-up can go back to without
// knowing how many columns the character took.
constexpr const char* kProbe =
    "\x1B"
    "7"
    "\x1B[6n"
    "\xC3\xA9"
    "\x1B[6n";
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
PositionReport Reports[2];
int Received = 0;

void Collect() {
    while (Received < 2) {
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
    if (Received < 2) return true;
    // Both answers are in: settle now, so the character goes at once.
    FinishCharsetProbe();
    return false;
}

void FinishCharsetProbe() {
    if (!Running) return;
    Running = false;
    Collect();
    if (Received < 2) {
        // No answer (or only the first): a CP437 terminal, or one that does
        // not report. How many columns the character took is not known.
        SendCallerOnly(kCleanUpUnanswered);
        return;
    }
    const PositionReport& before = Reports[0];
    const PositionReport& after = Reports[1];
    const int moved = (after.Row - before.Row) * kScreenColumns + after.Column - before.Column;
    if (moved == 1) SetCallerUtf8(true);
    // Back to where the probe began, blank what it wrote, and back again.
    const Text home = "\x1B[" + IntToStr(before.Row) + ";" + IntToStr(before.Column) + "H";
    const int width = moved > 0 && moved < kScreenColumns ? moved : 2;
    SendCallerOnly(home + Text(static_cast<std::size_t>(width), ' ') + home);
}

}  // namespace tv
