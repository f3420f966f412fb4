// How soon the program runs again once what it waits for has come.
//
// On a busy machine a process that wakes (a key, a signal, a disk write
// done) waits for a processor until the program running there has had its
// time slice, a few milliseconds on Linux, and the door wakes many times
// between a hang-up signal and its exit. The fair scheduler lets any
// program ask for shorter slices instead: it is then let in sooner after
// each wake, for no larger share of the processor and at no higher
// priority (nice value, policy and limits stay as they were).
#pragma once

namespace tv {

// The shortest slice the kernel grants a normal process, in nanoseconds.
inline constexpr unsigned long long kShortSliceNs = 100'000;

// Asks for short slices for the calling thread (inherited by the threads and
// processes it starts from then on, the door a bridge starts among them). Only
// a process under the normal policy asks; one the system runs as batch,
// idle or real-time work is left as it is, as is a kernel that does not
// know the request. Returns true when the request was taken.
bool AskForShortSlices();

// The time slice the kernel gives the calling thread now, in nanoseconds
// (its default or the one asked for); 0 when the kernel does not tell or the
// thread is not under the normal policy.
unsigned long long CurrentSliceNs();

}  // namespace tv
