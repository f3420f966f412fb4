// The door's entry point: the kit's start-up, the game's start-up in its
// fixed order, and the selection menu.
#pragma once
#include "platform/text_types.h"

namespace tv {

// Runs the whole program and returns the exit code.
int RunDoor(int argc, char** argv);

// The game's start-up steps 2 onwards and the menu (never returns).
void GameMain();
void DetectRip();
void SendRaw(const Text& text);
void CheckClubCharacter();
void MainMenu();

// Code page 437 character shown for clubs (5, or "C" after a No).
extern char ClubGlyph;

}  // namespace tv
