// The UTF-8 probe of RV_CHARSET=AUTO.
#include "term/charset_probe.h"

#include "session/session_info.h"
#include "platform/caller_charset.h"
#include "platform/caller_link.h"
#include "term/caller_keys.h"
#include "term/fossil.h"
#include "session/text.h"

namespace tv {

namespace {

// Position report, e acute in UTF-8 (two glyphs on a CP437 terminal),
// position report.
constexpr const char* kProbe =
    "\x1B[6n"
    "\xC3\xA9"
    "\x1B[6n";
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
        // No answer: a CP437 terminal, or none that reports. The character
        // took two columns there, if it showed at all.
        SendCallerOnly("\b\b  \b\b");
        return;
    }
    const PositionReport& before = Reports[0];
    const PositionReport& after = Reports[1];
    const int moved = (after.Row - before.Row) * kScreenColumns + after.Column - before.Column;
    if (moved == 1 && Link) Link->SetUtf8(true);
    // Back to where the probe began, blank what it wrote, and back again.
    const Text home = "\x1B[" + IntToStr(before.Row) + ";" + IntToStr(before.Column) + "H";
    const int width = moved > 0 && moved < kScreenColumns ? moved : 2;
    SendCallerOnly(home + Text(static_cast<std::size_t>(width), ' ') + home);
}

}  // namespace tv
