/*
 * Turns the CARDS setting into one UseCardSource call on each path, so no earlier choice stays in
 * force.
 */
#include "game/card_setting.h"

#include "game/cards.h"
#include "game/config_settings.h"
#include "session/case437.h"
#include "term/output.h"

namespace tv {

void ApplyCardsSetting() {
    const std::optional<Text> value = ConfigSetting("CARDS");
    if (!value) {
        UseCardSource(CardSource::Classic);
        return;
    }
    const Text v = UpperCase437(*value);
    if (v == "CLASSIC") {
        UseCardSource(CardSource::Classic);
    } else {
        // An unknown word, say STRNG, only adds the message; it then shares STRONG's call below.
        if (v != "STRONG")
            LocalPrintLine(0, 7, 0, "\xFE Error: CARDS setting unknown, using STRONG");
        UseCardSource(CardSource::Strong);
    }
}

}  // namespace tv
