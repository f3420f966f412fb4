// Texts as the names of table cases show them: in double quotes, with line
// ends, escapes and other control bytes written out, so that every case
// has a readable name of one line.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace tv::testing {

inline std::string Quoted(std::string_view text) {
    static constexpr std::string_view kNamed[][2] = {
        {"\r", "\\r"}, {"\n", "\\n"}, {"\t", "\\t"}, {"\b", "\\b"}, {"\x1B", "\\e"}};
    std::string s = "\"";
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        std::string_view shown;
        for (const auto& n : kNamed)
            if (n[0][0] == ch) shown = n[1];
        if (!shown.empty()) {
            s += shown;
        } else if (b >= 0x20 && b < 0x7F) {
            s += ch;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            s += hex;
        }
    }
    return s + "\"";
}

}  // namespace tv::testing
