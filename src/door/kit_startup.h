// The kit's start-up: command line, environment, video and multitasker
// detection, defaults and hooks.
#pragma once
#include <string>
#include <vector>

#include "platform/text_types.h"
#include "session/kit_state.h"

namespace tv {

// The whole kit start-up: ProgramDir from argv[0] (/proc/self/exe), then
// DorinfoNode "1", ThisNode "001", ParseCommandLine, GetEnvironment,
// InitVideo, DetectEnvironment, InitRavlin, "Ravlin Unit Initialization Complete".
void KitStartup(int argc, char** argv);

void ParseCommandLine(const std::vector<Text>& params);
void GetThisNode(const Text& param);
void GetEnvironment();
void InitVideo();
int GetVideoMode();
bool EGAVGASystem();
void DetectEnvironment();
void InitRavlin();
// Gives the rest of the time slice away: the default IdleHook. Flushes the
// caller output, redraws the console and blocks in poll() until input or the
// next supervision deadline.
void ReleaseTimeSlice();

// Runs the whole program and returns its exit code: the kit's start-up,
// then `game`, the game's entry point, which main hands over. Every way out
// of either ends here.
int RunDoor(int argc, char** argv, void (*game)());

}  // namespace tv
