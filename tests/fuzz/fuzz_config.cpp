// Fuzzes the configuration reader with the input as TLVN.CFG.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "game/config.h"
#include "game/game_state.h"

// Writes the input out as TLVN.CFG, has ReadConfig load it into the global Game, then requires the
// settings there to lie within their ranges, whatever the bytes were.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    tvfuzz::Setup();
    tvfuzz::WriteInput("TLVN.CFG", data, size);
    // The fuzzer calls this function repeatedly in one process, so without the reset a setting
    // from an earlier input could be checked here.
    tv::Game = tv::GameState{};
    tv::ResetLocalScreen();
    tv::ChooseConfigFileName({"tlvn.cfg"});
    tvfuzz::RunReader([] { tv::ReadConfig(); });

    // These checks do not depend on ReadConfig having finished, so values it never reached must be
    // in range too.
    const tv::GameState& g = tv::Game;
    tvfuzz::Require(g.CoinValue >= 1 && g.CoinValue <= 10);
    tvfuzz::Require(g.MaxTurns >= 1 && g.MaxTurns <= 32000);
    tvfuzz::Require(g.MaxWinnings >= 1 && g.MaxWinnings <= 32000);
    for (int i = 1; i <= 9; ++i) tvfuzz::Require(g.Payouts[i] >= 1 && g.Payouts[i] <= 32000);
    tvfuzz::Require(g.DropDirectory.size() <= 255 && !g.DropDirectory.empty());
    tvfuzz::Require(g.BankDirectory.size() <= 255 && !g.BankDirectory.empty());
    tvfuzz::CheckScreen();
    return 0;
}
