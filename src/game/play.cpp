// Playing one hand: the checks, the bet, the deal, the hold phase, the draw
// from the same deck, and the payout.
#include "game/play.h"

#include <cstdint>

#include "game/card_picture.h"
#include "game/cards.h"
#include "game/game_state.h"
#include "game/screens.h"
#include "platform/clock.h"
#include "session/text.h"
#include "term/caller_keys.h"
#include "term/output.h"
#include "term/supervision.h"

namespace tv {

namespace {

constexpr int16_t kBet = 5;

// The most coins a caller can hold: the coins times their value in minutes
// must still be a 16-bit minute count, or the time value, the session figures
// and the settlement would wrap round to a loss.
int16_t MaxCoins() {
    const int value = Game.CoinValue > 0 ? Game.CoinValue : 1;
    return static_cast<int16_t>(INT16_MAX / value);
}
constexpr int kDealPauseMs = 500;
constexpr int kCountPauseMs = 300;
constexpr uint8_t kCardRow = 6;

uint8_t CardColumn(int j) {
    return static_cast<uint8_t>(16 + 7 * j);
}
uint8_t MarkerColumn(int j) {
    return static_cast<uint8_t>(18 + 7 * j);
}

// The payout labels, compared from the top class down.
struct PayoutLabel {
    int entry;
    const char* label;
};
constexpr PayoutLabel kLabels[] = {
    {9, "Royal Flush--"}, {8, "Straight Flush--"}, {7, "4 of a Kind--"},
    {6, "Full House--"},  {5, "Flush--"},          {4, "Straight--"},
    {3, "3 of a Kind--"}, {2, "2 Pairs--"},        {1, "Jacks or Better--"},
};

Text LabelFor(int16_t amount) {
    for (const PayoutLabel& l : kLabels)
        if (Game.Payouts[l.entry] == amount) return l.label;
    return Text();
}

}  // namespace

void TakeTurn() {
    if (Game.TurnsToday >= Game.MaxTurns) {
        ShowMessage("Your turn is over for today!");
        return;
    }
    if (Game.Coins < kBet + 1) {
        ShowMessage("You need at least 6 coins to gamble!");
        return;
    }
    Game.TurnsToday = Wrap16(Game.TurnsToday + 1);
    ShowTurns();
    ClearMessage();
    Game.Coins = Wrap16(Game.Coins - kBet);
    ++Game.Tally.Hands;
    ShowCoins();
    ShowTimeValue();
    ClearHoldMarkers();
    ClearCardArea();

    BuildDeck();
    ClearHand();
    for (int i = 1; i <= 5; ++i) Game.TheHand[i] = DealCard();
    for (int j = 1; j <= 5; ++j) {
        DrawCard(Game.TheHand[j], kCardRow, CardColumn(j));
        Delay(kDealPauseMs);
    }

    HoldCards();

    // Every card given up is blanked before any replacement appears.
    for (int j = 1; j <= 5; ++j) {
        if (Game.Held[j]) continue;
        for (uint8_t row = kCardRow; row <= kCardRow + 2; ++row) {
            CursorTo(row, CardColumn(j));
            PrintLine(0, 15, 0, "     ");
        }
    }
    for (int j = 1; j <= 5; ++j) {
        if (Game.Held[j]) continue;
        Game.TheHand[j] = DealCard();
        DrawCard(Game.TheHand[j], kCardRow, CardColumn(j));
        Delay(kDealPauseMs);
    }

    EvaluateHand();
}

void HoldCards() {
    for (int i = 1; i <= 5; ++i) Game.Held[i] = false;
    ShowMessage("SPACE to hold card, ENTER to draw");
    int pos = 1;
    ShowHoldMarker(0, 1);
    // The caller's left and right arrows move the marker like 4 and 6.
    const CursorKeysAsDigits arrows;
    for (;;) {
        const uint8_t key = GetKey();
        if (key == '\r') return;
        if (key == '4') {
            const int next = pos == 1 ? 5 : pos - 1;
            ShowHoldMarker(pos, next);
            pos = next;
        } else if (key == '6') {
            const int next = pos == 5 ? 1 : pos + 1;
            ShowHoldMarker(pos, next);
            pos = next;
        } else if (key == '5' || key == ' ') {
            Game.Held[pos] = !Game.Held[pos];
            ShowHoldMarker(0, pos);
        }
    }
}

void ShowHoldMarker(int oldPos, int newPos) {
    if (oldPos >= 1 && oldPos <= 5) {
        CursorTo(5, MarkerColumn(oldPos));
        PrintText(0, 15, 0, Game.Held[oldPos] ? "H" : " ");
    }
    CursorTo(5, MarkerColumn(newPos));
    PrintText(0, 14, 0, Game.Held[newPos] ? Text("H") : Text(1, kBlock));
}

void EvaluateHand() {
    const HandClass cls = ClassifyHand();
    ++Game.Tally.Classes[cls];
    if (cls != kNothing) {
        PayOut(Game.Payouts[cls]);
        return;
    }
    ClearHoldMarkers();
    ClearMessage();
    CursorTo(9, 21);
    PrintText(0, 12, 0, CenterText("Nothing---You lose!", 37));
}

void PayOut(int16_t amount) {
    ClearMessage();
    ClearHoldMarkers();
    CursorTo(9, 21);
    PrintText(0, 10, 1, CenterText(LabelFor(amount) + "Paying out " + IntToStr(amount), 37));
    // The coin box counts up in steps of ten. The count stops at the most
    // coins a caller can hold rather than wrap round to a negative one.
    const int16_t maxCoins = MaxCoins();
    for (int16_t i = 0; i < amount && Game.Coins < maxCoins; ++i) {
        ++Game.Coins;
        ++Game.Tally.CoinsPaid;
        if (Game.Coins % 10 == 0) {
            ShowCoins();
            Delay(kCountPauseMs);
        }
    }
    ShowCoins();
    ShowTimeValue();
}

}  // namespace tv
