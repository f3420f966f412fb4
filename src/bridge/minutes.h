// The time a BBS gives the caller, as the door can hold it.
#pragma once

namespace tv::bridge {

// What a drop file may say about the time left (minutes or seconds): a BBS
// may write a negative value for a caller over time, or a huge one for a
// caller without a limit.
inline constexpr long kMinTimeLeft = -99999999;
inline constexpr long kMaxTimeLeft = 999999999;

// The door counts minutes in a signed 16-bit number and needs at least 5 to
// play: below 0 is 0, above 32767 is 32767.
inline long ClampMinutes(long minutes) {
    return minutes < 0 ? 0 : minutes > 32767 ? 32767 : minutes;
}

}  // namespace tv::bridge
