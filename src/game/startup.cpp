// The game's entry point, run after the kit's start-up: the game comes up
// in its fixed order (state, configuration, drop file, link, terminal checks,
// opening screens, ledger, game screen, coins) and runs the selection menu
// until the caller quits.
#include "game/startup.h"

#include <cstdint>
#include <optional>

#include "console/status_line.h"
#include "door/dorinfo.h"
#include "door/exitinfo.h"
#include "door/kit_startup.h"
#include "door/node_lock.h"
#include "door/time_refusal.h"
#include "game/card_setting.h"
#include "game/cards.h"
#include "game/config.h"
#include "game/config_settings.h"
#include "game/exit_handler.h"
#include "game/game_state.h"
#include "game/history.h"
#include "game/ledger.h"
#include "game/play.h"
#include "game/screens.h"
#include "platform/caller_charset.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/idle.h"
#include "platform/sysop_terminal.h"
#include "session/case437.h"
#include "session/session_info.h"
#include "session/text.h"
#include "term/caller_cursor.h"
#include "term/charset_probe.h"
#include "term/display_file.h"
#include "term/fossil.h"
#include "term/output.h"
#include "term/supervision.h"

namespace tv {

namespace {

constexpr uint8_t kCr = '\r';
constexpr int kBannerWidth = 79;
// The playing field's picture fills rows 1 to 22.
constexpr int kGameRows = 22;

// The exit codes of the game's own refusals.
constexpr int kRefused = kRefusedExitCode;

// Held for as long as the door runs (see node_lock.h).
std::optional<FileLock>& NodeLock() {
    static std::optional<FileLock> lock;
    return lock;
}

// Resets the caller's RIPscrip terminal: no mouse fields, default windows,
// the text window over the whole 80 x 25 screen, no text cursor.
constexpr const char* kRipReset =
    "!|1K|*|w0000270O12|1\x1B"
    "0000$COFF$|#|#|#";

char UpperKey(uint8_t key) {
    return UpCase437(static_cast<char>(key));
}

// Keys until Y or N, Enter counting as Y.
char YesNoKey() {
    for (;;) {
        const uint8_t key = GetKey();
        const char c = key == kCr ? 'Y' : UpperKey(key);
        if (c == 'Y' || c == 'N') return c;
    }
}

// Milliseconds to the next change of the clock's seconds.
int MsToNextSecond() {
    const int ms = 1000 - GetDosDateTime().Hundredths * 10;
    return ms < 1 ? 1 : ms;
}

void Banner() {
    SetColor(0, 7, 0);
    PrintText(0, 7, 0, " ");
    ClearScreen();
    PrintLine(0, 15, 0, " ");
    PrintLine(0, 15, 0, CenterText("Tollvane - Version 1.03FW", kBannerWidth));
    PrintLine(0, 15, 0, CenterText("Copyright (C) 2026 Tollvane authors", kBannerWidth));
    PrintLine(0, 15, 0, CenterText("All rights reserved.", kBannerWidth));
    NewLine();
    const int16_t minutes = MinutesToNextEvent();
    NewLine();
    PrintLine(
        0, 15, 0,
        CenterText("Next System Event is in " + IntToStr(minutes) + " minutes.", kBannerWidth));
    // Once, for a caller whose screen is known to be too short.
    TakeCallerHeight();
    const int rows = CallerCursorTrack().KnownRows();
    if (rows > 0 && rows < kGameRows) {
        NewLine();
        PrintLine(0, 14, 0,
                  CenterText("Your screen has " + IntToStr(rows) + " rows; the game needs " +
                                 IntToStr(kGameRows) + ", so part of it is not shown.",
                             kBannerWidth));
    }
    NewLine();
    PrintText(0, 13, 0, CenterText("Press [any key] to continue", kBannerWidth));
    GetKey();
}

void Redraw() {
    Status.StatusLineOn = false;
    DrawStatusLine();
    ShowGameScreen();
    ShowCoins();
    ShowTimeValue();
    ShowMenu();
    Status.StatusLineOn = true;
    DrawStatusLine();
}

}  // namespace

void GameMain() {
    SeedFromClock();
    InitGameState();
    Game.Tally.Started = GetDosDateTime();
    // From here on every way out of the program passes the game's handler.
    ExitHook = GameExitHandler;

    ChooseConfigFileName(Kit.Params);
    ReadConfig();
    // The caller's character set, unless RV_CHARSET names one.
    SetConfiguredCharset(ParseCharsetSetting(ConfigSetting("CHARSET").value_or("")));
    ApplyCardsSetting();
    ProgramName = "Tollvane 1.03FW";
    GetDorinfo(Session.DorinfoNode, Game.DropDirectory);
    OpenComPort();
    // A second door on this node's drop files is refused before anything
    // else; the session is not settled (the files are the other door's).
    bool busy = false;
    NodeLock().reset();  // one of an earlier run in this process (tests)
    NodeLock() = TakeNodeLock(Game.DropDirectory, busy);
    if (busy) {
        NewLine();
        PrintLine(0, 15, 0, kNodeBusyLine);
        Halt(kRefused);
    }

    Session.UserName = Cut(UpperCase437(Session.UserName), 35);
    Session.SysopName = Cut(UpperCase437(Session.SysopName), 35);
    Session.BBSName = Cut(UpperCase437(Session.BBSName));

    SetColor(0, 7, 0);
    DetectRip();
    if (Session.RipMode) {
        NewLine();
        SendRaw(kRipReset);
    }

    if (Session.TermMode == 0) {
        NewLine();
        PrintLine(0, 7, 0, "This game requires ANSI emulation.  Continue? (Y,n): ");
        const char answer = YesNoKey();
        PrintLine(0, 15, 0, Text(1, answer));
        if (answer == 'N') Halt(kRefused);
        Session.TermMode = 1;
    }

    if (Session.MinutesLeft < kMinutesToPlay) {
        NewLine();
        PrintLine(0, 15, 0, kTooLittleTimeLine);
        Halt(kRefused);
    }

    // The caller is admitted: from here on every exit settles the session,
    // as far as the ledger and the coins have been set up.
    Game.SessionEnded = false;
    Game.Tally.Admitted = true;
    Game.Tally.MinutesIn = Session.MinutesLeft;
    CheckClubCharacter();

    ClearScreen();
    ShowFile(15, "TLVNOPEN");
    GetKey();
    Banner();

    CheckLedgerDate();
    ReadTurns();
    // The count read now is the one the settlement saves, plus the hands played.
    Game.LedgerRead = true;

    // An odd minute count is rounded up in the caller's favour, unless it is
    // already the most a minute count can hold: one more would wrap round to
    // a negative count and leave the caller with negative coins.
    if ((Session.MinutesLeft & 1) && Session.MinutesLeft < INT16_MAX) {
        ++Session.MinutesLeft;
        Game.Tally.OddMinute = true;
    }

    ShowGameScreen();
    Status.StatusLineOn = true;
    DrawStatusLine();
    ShowMenu();

    Game.MinutesAtStart = Session.MinutesLeft;
    Game.Coins = static_cast<int16_t>(Game.MinutesAtStart / Game.CoinValue);
    Game.StartCoins = Game.Coins;
    // The coins exist: the settlement may now turn them back into minutes.
    Game.CoinsSetUp = true;

    ShowTimeValue();
    ShowCoins();
    MainMenu();
}

void DetectRip() {
    if (Session.LocalMode) {
        Session.RipMode = false;
        return;
    }
    // The RIPscrip query, in black on black.
    PrintText(0, 0, 0, " ");
    PrintText(0, 0, 0, "\x1B[!");
    // With RV_CHARSET=AUTO, the UTF-8 probe shares the query's wait.
    StartCharsetProbe();

    // Collect the answer until nine characters have come or the clock's
    // seconds have changed four times (counted from a remembered 0). The
    // probe's answers never reach the collected text; its wait ends with
    // the same clock changes.
    Text collected;
    int changes = 0;
    int last = 0;
    do {
        // A hang-up ends the wait, and the program, at once: the
        // supervision takes the carrier-lost path.
        if (HangupRequested()) CheckSession();
        const int s = GetDosDateTime().Second;
        if (s != last) {
            ++changes;
            last = s;
        }
        if (CharWaiting()) {
            collected += static_cast<char>(GetKey());
        } else if (changes <= 3) {
            // Sleep until a character comes or the next second begins. A
            // sysop key already waiting would end every wait at once, so
            // then sleep in short plain pauses instead.
            if (LocalKeyPressed()) {
                Delay(MsToNextSecond() < 100 ? MsToNextSecond() : 100);
            } else {
                WaitForEvent(MsToNextSecond());
            }
        }
        // The probe settles as soon as its answers are in.
        const bool probing = CharsetProbePending();
        if (collected.size() > 8 && !probing) break;
    } while (changes <= 3);
    FinishCharsetProbe();

    if (collected.find("RIPSCRIP") != Text::npos) {
        Session.RipMode = true;
        // The rest of the terminal's answer.
        while (CharWaiting()) GetKey();
    } else {
        Session.RipMode = false;
    }
}

void SendRaw(const Text& text) {
    if (Session.LocalMode) return;
    CheckSession();
    for (char c : text) SendChar(static_cast<uint8_t>(c));
    SendChar('\r');
    SendChar('\n');
    CheckSession();
}

void CheckClubCharacter() {
    NewLine();
    PrintLine(0, 7, 0, "Some communications programs do not display the CLUB character");
    PrintLine(0, 7, 0, "properly.  If you are using one of these communications programs,");
    PrintLine(0, 7, 0, "the CLUB character will not be visible in the prompt below.  If");
    PrintLine(0, 7, 0, "this is the case, then answer No to the prompt.");
    NewLine();
    PrintText(0, 15, 0, "Do you see a CLUB character between the arrows? ");
    PrintText(0, 14, 0, "> ");
    PrintText(0, 12, 0, Text(1, ClubGlyph));
    PrintText(0, 14, 0, " <");
    PrintText(0, 15, 0, " (Y,n): ");
    const char answer = YesNoKey();
    PrintText(0, 15, 0, Text(1, answer));
    if (answer == 'N') ClubGlyph = 'C';
}

void MainMenu() {
    for (;;) {
        ClearSelection();
        char key;
        for (;;) {
            const uint8_t k = GetKey();
            key = k == kCr ? 'T' : UpperKey(k);
            if (key == 'T' || key == 'P' || key == 'L' || key == 'Q' || key == 'R') break;
        }
        if (key == 'Q') break;
        switch (key) {
            case 'T':
                TakeTurn();
                break;
            case 'P':
                ShowPayoutSchedule();
                break;
            case 'L':
                ShowLastPlayers();
                break;
            case 'R':
                Redraw();
                break;
            default:
                break;
        }
    }
    ShowMessage("Come back soon!");
    Halt(0);
}

}  // namespace tv
