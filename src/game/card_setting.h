// The configuration's CARDS setting: where the cards come from.
#pragma once

namespace tv {

// Applies CARDS=CLASSIC or CARDS=STRONG (any case) from the configuration
// just read; without the setting the cards stay classic. Any other value
// gets a message on the sysop's screen and the strong cards: a sysop who
// wrote the setting at all wanted cards nobody can predict.
void ApplyCardsSetting();

}  // namespace tv
