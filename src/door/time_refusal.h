// A caller with too little time left is refused before the game starts,
// with one line and the refusal's exit code. The door makes the check; the
// bridge makes the same one when the board's write-back channel leaves the
// caller fewer minutes to stake than that (an empty minute bank), since a
// door given no minute at all would end on its time limit without a word.
#pragma once

namespace tv {

// The fewest minutes a session starts with.
inline constexpr int kMinutesToPlay = 5;

// What the caller reads.
inline constexpr char kTooLittleTimeLine[] = "You do not have enough time left to play Tollvane!";

// The exit code of a caller refused at start-up.
inline constexpr int kRefusedExitCode = 9;

}  // namespace tv
