// Random numbers nobody can predict, from the kernel's generator
// (getrandom), for the cards when the sysop asks for them.
#pragma once
#include <cstdint>

namespace tv {

// A number from 0 to n - 1 (n from 1 to 256), every one equally likely:
// kernel random bytes, those at or above the largest multiple of n that
// fits in a byte thrown away. A kernel that gives no random bytes is a
// run-time error (disk read); the door never falls back to a guessable
// generator.
unsigned StrongRandomBelow(unsigned n);

}  // namespace tv
