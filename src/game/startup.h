// The game's entry point: the game's start-up in its fixed order, and the
// selection menu. main hands GameMain to the kit's RunDoor.
#pragma once
#include "platform/text_types.h"
#include "session/kit_state.h"

namespace tv {

// The game's start-up steps 2 onwards and the menu (never returns).
void GameMain();
void DetectRip();
void SendRaw(const Text& text);
void CheckClubCharacter();
void MainMenu();

}  // namespace tv
