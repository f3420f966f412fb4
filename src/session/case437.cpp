// Letter case in code page 437. Accented lower-case letters that have no
// upper-case form in the code page lose their accent when upper-cased.
#include "session/case437.h"

#include <array>

namespace tv {
namespace {

// Converts case one byte at a time through two 256-entry tables, built on first use and only read
// after that. The text functions work on a copy and replace each byte in place, so length never
// changes.
struct CaseTables {
    std::array<uint8_t, 256> up{};
    std::array<uint8_t, 256> low{};
    CaseTables() {
        // Identity first, so bytes that no later step overwrites, such as digits, map to
        // themselves.
        for (int i = 0; i < 256; ++i) {
            up[i] = static_cast<uint8_t>(i);
            low[i] = static_cast<uint8_t>(i);
        }
        for (int c = 'a'; c <= 'z'; ++c) up[c] = static_cast<uint8_t>(c - 'a' + 'A');
        for (int c = 'A'; c <= 'Z'; ++c) low[c] = static_cast<uint8_t>(c - 'A' + 'a');
        static constexpr std::pair<uint8_t, uint8_t> kUp[] = {
            {129, 154}, {130, 144}, {131, 65}, {132, 142}, {133, 65}, {134, 143}, {135, 128},
            {136, 69},  {137, 69},  {138, 69}, {139, 73},  {140, 73}, {141, 73},  {145, 146},
            {147, 79},  {148, 153}, {149, 79}, {150, 85},  {151, 85}, {152, 89},  {160, 65},
            {161, 73},  {162, 79},  {163, 85}, {164, 165}};
        for (auto [from, to] : kUp) up[from] = to;
        // Holds only pairs that reverse exactly: 130 goes up to 144 and back, while 131 goes up to
        // 65, which comes down as 97.
        static constexpr std::pair<uint8_t, uint8_t> kLow[] = {{154, 129}, {144, 130}, {142, 132},
                                                               {143, 134}, {128, 135}, {146, 145},
                                                               {153, 148}, {165, 164}};
        for (auto [from, to] : kLow) low[from] = to;
    }
};

const CaseTables& Tables() {
    static const CaseTables tables;
    return tables;
}

}  // namespace

char UpCase437(char c) {
    // Without the cast, a signed char would make byte 130 index -126.
    return static_cast<char>(Tables().up[static_cast<uint8_t>(c)]);
}

char LoCase437(char c) {
    return static_cast<char>(Tables().low[static_cast<uint8_t>(c)]);
}

Text UpperCase437(const Text& s) {
    Text r = s;
    for (char& c : r) c = UpCase437(c);
    return r;
}

Text ProperName(const Text& s) {
    Text r = s;
    for (std::size_t i = 0; i < r.size(); ++i) {
        // The previous byte is already converted, but space and "-" map to themselves, so the test
        // holds: "o'neil-smith" gives "O'neil-Smith".
        const bool start = i == 0 || r[i - 1] == ' ' || r[i - 1] == '-';
        r[i] = start ? UpCase437(r[i]) : LoCase437(r[i]);
    }
    return r;
}

}  // namespace tv
