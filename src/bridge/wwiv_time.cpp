// WWIV's time accounting, as the bridge changes it for a result.
#include "bridge/wwiv_time.h"

#include <cctype>

namespace tv::bridge {

namespace {

// The number after `"name":` at or after `from` and before `to`; -1 when
// there is none.
long NumberAfter(std::string_view s, std::string_view name, std::size_t from, std::size_t to) {
    const std::string key = "\"" + std::string(name) + "\"";
    std::size_t at = s.find(key, from);
    // Only the start of the key must lie before `to`; the value after it may run past that bound.
    if (at == std::string_view::npos || at >= to) return -1;
    at += key.size();
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\r' || s[at] == '\n')) ++at;
    if (at >= s.size() || s[at] != ':') return -1;
    ++at;
    while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
    long n = 0;
    std::size_t digits = 0;
    // Nine digits at most keep the sum within a 32-bit long; a longer number yields its first nine
    // digits. A minus sign or a quote leaves no digits and so gives -1.
    for (; at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])) && digits < 9; ++at) {
        n = n * 10 + (s[at] - '0');
        ++digits;
    }
    return digits == 0 ? -1 : n;
}

}  // namespace

WwivTime ApplyWwivResult(WwivTime was, long delta, std::optional<long> bankLimit) {
    WwivTime now = was;
    if (delta <= 0) {
        // A loss of 5 minutes (delta -5) adds 300 seconds; a delta of 0 changes nothing.
        now.TimeOnToday = was.TimeOnToday + static_cast<float>(-delta * 60);
        return now;
    }
    // The bank field is an unsigned 16-bit number, so 65535 caps even a larger limit.
    const long limit = bankLimit && *bankLimit < 65535 ? *bankLimit : 65535;
    // A bank already at or over the limit takes nothing more, but is not cut down.
    const long room = was.BankTime >= limit ? 0 : limit - was.BankTime;
    const long banked = delta < room ? delta : room;
    now.BankTime = was.BankTime + banked;
    // With 50 banked, a limit of 60 and a win of 25, 10 go to the bank and the other 15 take 900
    // seconds off, which may leave the field negative.
    now.TimeOnToday = was.TimeOnToday - static_cast<float>((delta - banked) * 60);
    return now;
}

std::optional<long> WwivTimePerLogon(std::string_view slJson, int sl) {
    std::size_t at = 0;
    while ((at = slJson.find("\"key\"", at)) != std::string_view::npos) {
        const std::size_t next = slJson.find("\"key\"", at + 5);
        // The entry ends at the next "key", so a level without time_per_logon does not pick up its
        // neighbour's.
        const std::size_t end = next == std::string_view::npos ? slJson.size() : next;
        // The bound `at + 5` admits only the key found at `at`.
        if (NumberAfter(slJson, "key", at, at + 5) == sl) {
            const long tpl = NumberAfter(slJson, "time_per_logon", at, end);
            if (tpl >= 0) return tpl;
            return std::nullopt;
        }
        at = end;
    }
    return std::nullopt;
}

}  // namespace tv::bridge
