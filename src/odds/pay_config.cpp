// The door's own configuration reader, run as the door runs it. Its
// messages for the sysop's screen go to standard error because no sysop
// screen is drawn here.
#include "odds/pay_config.h"

#include <vector>

#include "game/config.h"
#include "game/game_state.h"
#include "platform/halt.h"

namespace tv::odds {

PayConfigOutcome ReadPayConfig(const std::optional<std::string>& name) {
    InitGameState();
    std::vector<Text> params;
    if (name) params.push_back(*name);
    ChooseConfigFileName(params);
    PayConfigOutcome out;
    out.exitCode = RunProgram([] { ReadConfig(); });
    ResetTermination();
    if (out.exitCode != 0) return out;
    PayConfig c;
    c.fileName = name.value_or(Game.ConfigFileName);
    c.pays[kNothing] = 0;
    for (int cls = 1; cls < kClasses; ++cls) c.pays[cls] = Game.Payouts[cls];
    c.coinValue = Game.CoinValue;
    c.maxTurns = Game.MaxTurns;
    out.config = c;
    return out;
}

}  // namespace tv::odds
