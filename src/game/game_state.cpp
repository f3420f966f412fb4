// The game's state for the whole run.
#include "game/game_state.h"

namespace tv {

GameState Game;

void InitGameState() {
    Game.TurnsToday = 0;
    Game.TotalWinLoss = 0;
    Game.DropDirectory.clear();
    Game.BankDirectory.clear();
    // No end-of-session work until the caller is admitted, and nothing to
    // settle from until the ledger has been read and the coins exist.
    Game.SessionEnded = true;
    Game.LedgerRead = false;
    Game.CoinsSetUp = false;
    Game.Tally = SessionTally{};
}

}  // namespace tv
