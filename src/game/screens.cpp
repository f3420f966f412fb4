// The game screen: the artwork from TLVN.ANS and the moving parts drawn
// into it at fixed rows and columns (counters, time value, session figures,
// card area, message line, and the right-hand panel).
#include "game/screens.h"

#include "game/game_state.h"
#include "session/session_info.h"
#include "session/text.h"
#include "term/display_file.h"
#include "term/output.h"
#include "term/supervision.h"

namespace tv {

namespace {

constexpr uint8_t kGrey = 7;
constexpr uint8_t kLightGreen = 10;
constexpr uint8_t kLightCyan = 11;
constexpr uint8_t kLightRed = 12;
constexpr uint8_t kWhite = 15;

constexpr uint8_t kMessageRow = 9;
constexpr uint8_t kMessageCol = 21;
constexpr int kMessageWidth = 37;
constexpr uint8_t kPanelCol = 40;
constexpr int kPanelWidth = 36;
constexpr uint8_t kHoldRow = 5;
// The same columns as MarkerColumn in play.cpp, 18 + 7 * j for j from 1 to 5; if one changes
// alone, ClearHoldMarkers leaves markers standing.
constexpr uint8_t kHoldCols[5] = {25, 32, 39, 46, 53};

// A centred field: blanked over its whole width in its colour, then the
// value centred in it (CenterText adds nothing after the text).
void CenteredField(uint8_t row, uint8_t col, int width, uint8_t fg, const Text& value) {
    // CenterText pads on the left only, so without this blanking a shorter value would leave the
    // tail of a longer one on its right.
    CursorTo(row, col);
    PrintText(0, fg, 0, RepeatChar(width, ' '));
    CursorTo(row, col);
    PrintText(0, fg, 0, CenterText(value, width));
}

// Six places hold any 16-bit value, down to -32768, so the padding overwrites the previous figure
// and no blanking is needed.
void Figure(uint8_t row, int16_t value) {
    CursorTo(row, 33);
    PrintText(0, kLightCyan, 0, PadLeft(IntToStr(value), 6));
}

// The product is formed as a long and then cut to 16 bits. PayOut stops at MaxCoins so that it
// still fits: at 10 minutes a coin the cap is 3276 coins, or 32760 minutes.
int16_t TimeInCoins(int16_t coins) {
    return Wrap16(static_cast<long>(coins) * Game.CoinValue);
}

// The menu's six texts, sent exactly as they stand.
struct MenuLine {
    uint8_t row;
    const char* text;
};
constexpr MenuLine kMenu[] = {
    {12, "\x1B[39m\x1B[4C\x1B[0;1;37;44m S E L E C T I O N  M E N U \x1B[40m"},
    {14, "\x1B[44m\x1B[9C\x1B[34;40m[\x1B[33mT\x1B[34m] \x1B[37mTake a Turn"},
    {15, "\x1B[9C\x1B[34m[\x1B[33mP\x1B[34m] \x1B[37mPayout Schedule"},
    {16, "\x1B[9C\x1B[34m[\x1B[33mL\x1B[34m] \x1B[37mLast Five Players"},
    {17, "\x1B[9C\x1B[34m[\x1B[33mQ\x1B[34m] \x1B[37mQuit to BBS"},
    {19, "\x1B[7C\x1B[33mYour Selection: \x1B[0m"},
};

// Indexed like Game.Payouts, by hand class; entry 0, the losing hand, pays nothing and is never
// listed.
constexpr const char* kScheduleLabels[10] = {"",
                                             "Jacks or Better pays ",
                                             "Two Pair pays ",
                                             "Three of a Kind pays ",
                                             "A Straight pays ",
                                             "A Flush pays ",
                                             "A Full House pays ",
                                             "Four of a Kind pays ",
                                             "A Straight Flush pays ",
                                             "A Royal Flush pays "};

}  // namespace

void ShowGameScreen() {
    SetColor(0, kGrey, 0);
    ClearScreen();
    ShowFile(kWhite, "TLVN.ANS");
    ShowCoinValue();
    ShowTurns();
    ShowMaxTurns();
}

// The prompt is printed last, so the cursor is left where the caller's selection goes.
void ShowMenu() {
    ClearMenuArea();
    for (const MenuLine& line : kMenu) {
        CursorTo(line.row, kPanelCol);
        PrintText(0, kWhite, 0, line.text);
    }
}

void ShowMessage(const Text& text) {
    ClearMessage();
    CursorTo(kMessageRow, kMessageCol);
    PrintText(0, kWhite, 0, CenterText(text, kMessageWidth));
}

void ClearMessage() {
    CursorTo(kMessageRow, kMessageCol);
    PrintText(0, kGrey, 0, RepeatChar(kMessageWidth, ' '));
}

void ClearSelection() {
    // The prompt starts at column 40, moves 7 right and prints 16 characters, which ends at column
    // 63. The second CursorTo puts the cursor back there after the blanks.
    CursorTo(19, 63);
    PrintText(0, kWhite, 0, "  ");
    CursorTo(19, 63);
}

// The five cards span columns 23 to 55 on rows 6 to 8; row 9 is the message line, so a message
// showing there is wiped too.
void ClearCardArea() {
    for (uint8_t row = 6; row <= 9; ++row) {
        CursorTo(row, 21);
        PrintText(0, kGrey, 0, RepeatChar(36, ' '));
    }
}

void ClearMenuArea() {
    for (uint8_t row = 11; row <= 20; ++row) {
        CursorTo(row, kPanelCol);
        PrintText(0, kGrey, 0, RepeatChar(kPanelWidth, ' '));
    }
}

// Wipes the screen only: Game.Held keeps its values until HoldCards resets them.
void ClearHoldMarkers() {
    for (uint8_t col : kHoldCols) {
        CursorTo(kHoldRow, col);
        PrintText(0, kWhite, 0, " ");
    }
}

void ShowTimeValue() {
    CenteredField(6, 61, 14, kLightGreen, IntToStr(TimeInCoins(Game.Coins)) + " mins");
    ShowStats();
}

// Also stores the three figures in Game, and SettleSession works them out again at the end. With
// 20 coins at the start, 26 now and 5 minutes a coin, row 19 shows 130 - 100 = 30; a loss shows as
// a negative number.
void ShowStats() {
    Game.TimeEndedWith = TimeInCoins(Game.Coins);
    Game.TimeCameInWith = TimeInCoins(Game.StartCoins);
    Game.TimeSpent = Wrap16(Game.MinutesAtStart - Session.MinutesLeft);
    Figure(17, Game.MinutesAtStart);
    Figure(18, Game.TimeEndedWith);
    Figure(19, Wrap16(Game.TimeEndedWith - Game.TimeCameInWith));
    Figure(20, Game.TimeSpent);
}

void ShowCoins() {
    CenteredField(15, 10, 10, kLightCyan, IntToStr(Game.Coins));
}

void ShowCoinValue() {
    CenteredField(15, 24, 10, kLightCyan, IntToStr(Game.CoinValue) + " mins");
}

void ShowTurns() {
    CenteredField(12, 10, 10, kLightCyan, IntToStr(Game.TurnsToday));
}

void ShowMaxTurns() {
    CenteredField(12, 24, 10, kLightCyan, IntToStr(Game.MaxTurns));
}

void ShowPayoutSchedule() {
    ClearMenuArea();
    CursorTo(11, kPanelCol);
    PrintText(0, kLightRed, 0, CenterText("Payout Schedule", kPanelWidth));
    for (int entry = 1; entry <= 9; ++entry) {
        // Entries 1 to 9 fall on rows 12 to 20, the last row ClearMenuArea blanks; a tenth would
        // stay on screen under the menu.
        CursorTo(static_cast<uint8_t>(11 + entry), kPanelCol);
        PrintText(0, kGrey, 0,
                  CenterText(kScheduleLabels[entry] + IntToStr(Game.Payouts[entry]), kPanelWidth));
    }
    ShowMessage("Press ENTER to continue");
    // Other keys are read and dropped, so a menu letter typed here does not act later.
    while (GetKey() != '\r') {
    }
    ClearMessage();
    ShowMenu();
}

}  // namespace tv
