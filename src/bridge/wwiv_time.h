// WWIV's time accounting, as the bridge changes it for a result.
//
// WWIV's time left (bbs/utility.cpp, nsl()) is the smaller of this call's
// time_per_logon - time on + extratime and today's time_per_day - time on -
// timeontoday + extratime. extratime counts on every call of the day, so
// the bridge leaves it alone:
// - a win goes into the caller's time bank (banktime, minutes), which the
//   caller draws on at WWIV's own time bank, this call or a later one. WWIV
//   trims the bank to the caller's time_per_logon when the caller opens it,
//   so what does not fit there is today's time (timeontoday goes down);
// - a loss is today's time (timeontoday goes up): it costs the rest of
//   today once, and WWIV clears it with the day's other counters at the
//   first call of a new day. The next call gets WWIV's own limits.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tv::bridge {

// Offsets in WWIV's 1024-byte user record (sdk/vardec.h, userrec).
inline constexpr long kWwivRecordSize = 1024;
inline constexpr long kWwivSl = 584;           // unsigned 8-bit
inline constexpr long kWwivBankTime = 732;     // unsigned 16-bit, minutes
inline constexpr long kWwivTimeOnToday = 868;  // float, seconds

struct WwivTime {
    long BankTime = 0;      // minutes
    float TimeOnToday = 0;  // seconds
};

// The fields after a result of `delta` minutes; `bankLimit` is the most the
// bank keeps (the caller's time_per_logon; nullopt: no limit but 65535).
WwivTime ApplyWwivResult(WwivTime was, long delta, std::optional<long> bankLimit);

// time_per_logon of security level `sl` in the bytes of WWIV's data/sl.json
// ({"sl": [{"key": N, "value": {"time_per_logon": M, ...}}, ...]}); nullopt
// when the file does not give it.
std::optional<long> WwivTimePerLogon(std::string_view slJson, int sl);

}  // namespace tv::bridge
