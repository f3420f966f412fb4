// The game's state, kept for the whole run. Counters are signed 16-bit.
#pragma once
#include <array>
#include <cstdint>

#include "game/cards.h"
#include "game/session_tally.h"
#include "platform/text_types.h"

namespace tv {

struct GameState {
    Text ConfigFileName = "TLVN.CFG";
    Text DropDirectory;
    Text BankDirectory;
    int16_t CoinValue = 2;
    int16_t MaxTurns = 100;
    int16_t MaxWinnings = 500;
    std::array<int16_t, 10> Payouts{0, 5, 15, 20, 25, 30, 35, 50, 70, 90};  // [1..9]
    int16_t TurnsToday = 0;
    int16_t Coins = 0;
    int16_t StartCoins = 0;
    int16_t MinutesAtStart = 0;
    bool SessionEnded = true;
    int16_t TotalWinLoss = 0;
    // End-of-session figures.
    int16_t EndCoins = 0;
    int16_t TimeCameInWith = 0;
    int16_t TimeEndedWith = 0;
    bool WonFlag = false;
    int16_t TimeWonOrLost = 0;
    int16_t TimeSpent = 0;
    // The cards of the current hand.
    Deck TheDeck{};
    Hand TheHand{};
    std::array<bool, 6> Held{};  // [1..5]
    // What start-up has set up, so that a session ended at the opening
    // screens settles only from values that exist: LedgerRead once ReadTurns
    // has run (step 19), CoinsSetUp once the coins exist (step 24).
    bool LedgerRead = false;
    bool CoinsSetUp = false;
    // The date kept for the ledger (CheckLedgerDate); day 0 before that.
    int LedgerYear = 0, LedgerMonth = 0, LedgerDay = 0, LedgerDayOfWeek = 0;
    // The figures of this session for the session record.
    SessionTally Tally{};
};
extern GameState Game;

// InitGameState: TurnsToday 0, TotalWinLoss 0, directories empty, SessionEnded true.
void InitGameState();

}  // namespace tv
