// The sysop status line: a grey bar on rows 24 and 25 of the local screen
// with facts about the caller and the session, in one of ten pages chosen
// with F1 to F10. It is written straight into video memory, so the caller
// never sees it and the ordinary local output keeps its cursor and colour.
#include "console/status_line.h"

#include <string_view>

#include "console/direct_video.h"
#include "console/regions.h"
#include "platform/screen.h"
#include "platform/sysop_terminal.h"
#include "session/case437.h"
#include "session/debug_log.h"
#include "session/kit_state.h"
#include "session/output_state.h"
#include "session/session_info.h"
#include "session/text.h"

namespace tv {

StatusLineState Status;
Text ProgramName;

namespace {

constexpr std::size_t kTemplateWidth = 78;
constexpr uint8_t kBarAttr = 0x70;  // black on light grey
constexpr int kPages = 10;

Text CutTemplate(const Text& s) {
    return Cut(s, kTemplateWidth);
}

struct MacroValues {
    Text R, S, C, A, B;
};

MacroValues CurrentMacroValues() {
    MacroValues m;
    m.R = PadRight(IntToStr(Session.MinutesLeft) + " Min", 8);
    m.S = PadRight(IntToStr(Session.SecurityLevel), 5);
    m.C = LeftStr(ClockTime(), 5);
    m.A = Session.TermMode == 1 ? "[ANSI]" : "      ";
    m.B = PadRight(ProperName(FirstWords(Session.BaudString, 1)) + " Bps", 10);
    return m;
}

// Replaces the macros at each "~" in turn; a "~" that starts no macro
// shows as "?".
Text ExpandMacros(Text text, const MacroValues& m) {
    const std::pair<char, const Text*> macros[] = {
        {'R', &m.R}, {'S', &m.S}, {'C', &m.C}, {'A', &m.A}, {'B', &m.B}};
    for (;;) {
        const std::size_t p = text.find('~');
        if (p == Text::npos) break;
        for (const auto& [letter, value] : macros) {
            if (p + 1 < text.size() && text[p + 1] == letter) {
                text = CutTemplate(text.substr(0, p) + *value + text.substr(p + 2));
            }
        }
        if (p < text.size() && text[p] == '~') text[p] = '?';
    }
    return text;
}

void BuildPageThree() {
    Status.StatusTop[3] = CutTemplate("Program started on: " + Kit.StartDate + " at " +
                                      LeftStr(Kit.StartTime, 5) + "   Current Time : ~C   ~R Left");
    Status.StatusBottom[3] = CutTemplate(
        "Flags:  A:[" + Session.FlagsA + "]  B:[" + Session.FlagsB + "]  C:[" + Session.FlagsC +
        "]  D:[" + Session.FlagsD + "]   [Snoop " + (Output.LocalDisplay ? "ON" : "OFF") + "]");
}

}  // namespace

void DrawStatusLine() {
    // A bar nobody can see is not drawn.
    if (LocalScreenUnseen()) return;
    // Local output that reached the status rows is moved up out of the way
    // first; the cursor is then put back where that left it, above the bar,
    // so the next output does not land in the bar.
    while (ConWhereY() >= 24) KeepAboveStatusLine();
    const int x = ConWhereX();
    const int y = ConWhereY();

    DrawBox(1, 24, 80, 25, 0, 7);
    const MacroValues values = CurrentMacroValues();
    BuildPageThree();

    const uint8_t page = Status.StatusPage;
    const bool known = page >= 1 && page <= kPages;
    const Text top = known ? ExpandMacros(Status.StatusTop[page], values) : Text();
    const Text bottom = known ? ExpandMacros(Status.StatusBottom[page], values) : Text();
    WriteAt(2, 24, kBarAttr, top);
    WriteAt(2, 25, kBarAttr, bottom);

    ConGotoXY(x, y);
}

void SetStatusPages() {
    const int n = 50 - static_cast<int>(Session.UserLocation.size() + Session.UserName.size());
    Status.StatusTop[1] = CutTemplate(
        Cut(ProperName(Session.UserName) + " of " + ProperName(Session.UserLocation) + " at ~B") +
        RepeatChar(n, ' ') + "[Line " + Kit.ThisNode + "]");
    Status.StatusBottom[1] = CutTemplate("Security: ~S  Time : ~R     ~A              " +
                                         PadLeft(TrimRight(LeftStr(ProgramName, 20)), 20));
    Status.StatusTop[2] = CutTemplate("BBS Name:   " + ProperName(Session.BBSName));
    Status.StatusBottom[2] = CutTemplate("Sysop Name: " + ProperName(Session.SysopName));
}

void SelectStatusPage(uint8_t page) {
    if (!Status.StatusLineOn) Status.StatusLineOn = true;
    Status.StatusPage = page;
    if (page == 10) {
        Status.StatusLineOn = false;
        const int x = ConWhereX();
        const int y = ConWhereY();
        ConGotoXY(1, 24);
        ConClrEol();
        ConGotoXY(1, 25);
        ConClrEol();
        ConGotoXY(x, y);
    }
    if (Status.StatusLineOn) DrawStatusLine();
}

Text FlagPattern(uint8_t flags) {
    Text pattern(8, '-');
    for (int k = 0; k < 8; ++k) {
        if (flags & (1u << k)) pattern[static_cast<std::size_t>(k)] = 'X';
    }
    return pattern;
}

void ResetStatusLine() {
    Status = StatusLineState{};
}

void KeepAboveStatusLine() {
    if (ConWhereY() < 24) return;
    const int col = ConWhereX();
    ScrollRegion(1, 1, 80, 23);
    ConGotoXY(col, 23);
}

}  // namespace tv
