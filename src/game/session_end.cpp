// The end of the session: the reason line for the sysop, the settlement of
// the coins back into minutes, and after a normal quit the summary, the
// forced deposits into the time bank and the closing lines.
//
// Each file step runs on its own (RunEndStep): one that fails is reported
// with its file's name and the steps after it still run; the exit handler
// ends the program with the first failure once everything is done. The
// caller's minutes go to the BBS first, before any shared file of the game
// directory is touched.
#include "game/session_end.h"

#include "console/status_line.h"
#include "door/exitinfo.h"
#include "door/file_failure.h"
#include "door/time_bank.h"
#include "door/writeback.h"
#include "game/game_state.h"
#include "game/history.h"
#include "game/ledger.h"
#include "platform/screen.h"
#include "session/session_info.h"
#include "session/text.h"
#include "term/display_file.h"
#include "term/output.h"
#include "term/supervision.h"

namespace tv {

namespace {

constexpr const char* kIndent = "               ";  // 15 spaces

const Text& SummaryRule() {
    static const Text rule = Text(kIndent) + RepeatChar(51, kHLine);
    return rule;
}

const Text& ScreenRule() {
    static const Text rule = RepeatChar(63, kHLine);
    return rule;
}

void Figure(const char* label, int16_t value) {
    PrintText(0, 11, 0, label);
    PrintLine(0, 15, 0, IntToStr(value));
}

// A line of the event and maximum-winnings screens: the figure in a field of 4.
void DepositFigure(const char* label, int16_t value) {
    PrintText(0, 14, 0, label);
    PrintLine(0, 15, 0, FormatNumber(value, 4));
}

constexpr const char* kRemaining = "Your time remaining.................................. ";
constexpr const char* kDeposited = "Time automatically deposited into your bank account.. ";
constexpr const char* kAdjusted = "Your adjusted time limit............................. ";

// Moves `deposit` minutes from the caller's time into the time bank. The
// minutes come off the drop files first and go into the bank second: a door
// killed in between can lose them, but never leave them both with the
// caller and in the bank. A bank that cannot be written gives them back.
// The session record counts the minutes that reached the bank in `banked`.
void MoveToBank(int16_t deposit, int32_t& banked) {
    if (!RunEndStep([deposit] { SubtractTime(deposit); })) return;
    if (RunEndStep([deposit] { DepositToBank(Game.BankDirectory, Session.UserName, deposit); })) {
        banked += deposit;
        return;
    }
    RunEndStep([deposit] { AddTime(deposit); });
}

// The rest of a forced-deposit screen, below its heading: the minutes
// beyond `limit` go into the time bank and off the caller's time. `limit` is
// asked afresh for its line and for the deposit, as the event's minutes can
// change between the two.
void DepositBelowLimit(const char* limitLabel, int16_t (*limit)(), int32_t& banked) {
    PrintLine(0, 13, 0, ScreenRule());
    DepositFigure(kRemaining, Session.MinutesLeft);
    DepositFigure(limitLabel, limit());
    const int16_t deposit = Wrap16(Session.MinutesLeft - limit());
    DepositFigure(kDeposited, deposit);
    MoveToBank(deposit, banked);
    DepositFigure(kAdjusted, Session.MinutesLeft);
    NewLine();
    PromptKey("Press [any key] to continue", 12);
}

void ShowEventDeposit() {
    if (MinutesToNextEvent() >= Session.MinutesLeft) return;
    ClearScreen();
    PrintText(0, 15, 0, "There is a ");
    PrintText(0, 15, 1, "SYSTEM EVENT");
    PrintText(0, 15, 0, " in ");
    PrintText(0, 15, 1, IntToStr(MinutesToNextEvent()));
    PrintLine(0, 15, 0, " minutes:");
    DepositBelowLimit("Time to system event................................. ", MinutesToNextEvent,
                      Game.Tally.DepositEvent);
}

void ShowMaxWinningsDeposit() {
    if (Session.MinutesLeft <= Game.MaxWinnings || Session.UserName == Session.SysopName) return;
    ClearScreen();
    PrintText(0, 15, 0, "You have exceeded the maximum allowed winnings of ");
    PrintText(0, 15, 1, IntToStr(Game.MaxWinnings));
    PrintLine(0, 15, 0, " minutes:");
    DepositBelowLimit(
        "Maximum winnings allowed............................. ", [] { return Game.MaxWinnings; },
        Game.Tally.DepositMax);
}

// The reason is a line of its own, even when the end came in the middle of
// a row (a prompt, a half-drawn screen).
void ReasonLine(const char* text) {
    if (ConWhereX() != 1) LocalPrintLine(0, 7, 0, "");
    LocalPrintLine(0, 7, 0, text);
}

}  // namespace

void EndSession(uint8_t exitCode) {
    switch (exitCode) {
        case 0:
            SettleSession();
            ShowSessionSummary();
            break;
        case 1:
            ReasonLine("\xFE Carrier lost");
            SettleSession();
            break;
        case 2:
            ReasonLine("\xFE Time limit exceeded");
            SettleSession();
            break;
        case 3:
            ReasonLine("\xFE User inactive");
            SettleSession();
            break;
        case 4:
            ReasonLine("\xFE DORINFO1.DEF file not found!");
            break;
        case 5:
            ReasonLine("\xFE EXITINFO.BBS file not found!");
            break;
        case 7:
            ReasonLine("\xFE CTS Timeout");
            SettleSession();
            break;
        case 9:
            break;
        default:
            SettleSession();
            break;
    }
}

void SettleSession() {
    if (Game.SessionEnded) return;
    // Settled once, whatever happens after this point.
    Game.SessionEnded = true;
    // The session record gets its line at the end of the exit handler.
    Game.Tally.Settled = true;
    Game.Tally.BeforeSettle = Session.MinutesLeft;

    // Without coins there is nothing to settle and no result to record.
    if (Game.CoinsSetUp) {
        Game.EndCoins = Game.Coins;
        Game.TimeEndedWith = Wrap16(Game.EndCoins * Game.CoinValue);
        Game.TimeCameInWith = Wrap16(Game.StartCoins * Game.CoinValue);
        Game.TimeSpent = Wrap16(Game.MinutesAtStart - Session.MinutesLeft);
        if (Game.TimeEndedWith > Game.TimeCameInWith) {
            Game.TimeWonOrLost = Wrap16(Game.TimeEndedWith - Game.TimeCameInWith);
            Game.WonFlag = true;
            Game.TotalWinLoss = Wrap16(Game.TimeWonOrLost - Game.TimeSpent);
        } else {
            Game.TimeWonOrLost = Wrap16(Game.TimeCameInWith - Game.TimeEndedWith);
            Game.WonFlag = false;
            Game.TotalWinLoss = Wrap16(Game.TimeWonOrLost + Game.TimeSpent);
        }
        // The caller's minutes first: they must reach the BBS whatever
        // happens to the game's own files afterwards.
        const int16_t minutes = Game.TimeWonOrLost;
        if (Game.WonFlag)
            RunEndStep([minutes] { AddTime(minutes); });
        else
            RunEndStep([minutes] { SubtractTime(minutes); });
    }
    Game.Tally.AfterSettle = Session.MinutesLeft;
    // The ledger line is only rewritten when it was read: a session that
    // ended before then leaves the caller's line as it is, which is the
    // count as read plus no hands.
    if (Game.LedgerRead) RunEndStep(SaveTurns);
    if (Game.CoinsSetUp) RunEndStep([] { AddHistory(Game.WonFlag, Game.TotalWinLoss); });
}

void ShowSessionSummary() {
    Game.SessionEnded = true;
    SetColor(0, 7, 0);
    PrintText(0, 7, 0, " ");
    ClearScreen();
    ShowFile(0, Game.WonFlag ? "YOUWON" : "YOULOST");
    NewLine();

    PrintLine(0, 15, 0, Text(kIndent) + "Here's what you looked like on the house monitors:");
    PrintLine(0, 13, 0, SummaryRule());
    Figure("               Time you came in with: ", Game.TimeCameInWith);
    Figure("               Time you ended with:   ", Game.TimeEndedWith);
    Figure(Game.WonFlag ? "               Time you won:          "
                        : "               Time you lost:         ",
           Game.TimeWonOrLost);
    Figure("               Time spent playing:   -", Game.TimeSpent);
    Figure(Game.WonFlag ? "               Total winnings:        "
                        : "               Total losses:          ",
           Game.TotalWinLoss);
    Figure("               Adjusted time limit:   ", Session.MinutesLeft);
    PrintLine(0, 13, 0, SummaryRule());
    NewLine();
    PromptKey("Press [any key] to continue", 14);

    // The system event first: when both apply the caller leaves with the
    // smaller of the two limits.
    ShowEventDeposit();
    ShowMaxWinningsDeposit();

    SetColor(0, 7, 0);
    Status.StatusLineOn = false;
    ClearScreen();
    ShowMadeInLine();
    PrintText(0, 11, 0, "Closing ");
    PrintText(0, 12, 0, "Tollvane ");
    PrintText(0, 11, 0, "and returning to ");
    PrintLine(0, 9, 0, Session.BBSName);
    PrintLine(0, 7, 0, " ");
}

void ShowMadeInLine() {
    PrintText(0, 15, 0, "This software was made in a small computer room in the USA ");
    PrintText(1, 15, 0, "**");
    PrintText(4, 15, 0, "\xDC\xDC\xDC");
    PrintLine(0, 15, 0, " ");
}

}  // namespace tv
