// Text and number helpers used by the kit and the game. Every result is cut
// to the classic 255-character limit.
#include "session/text.h"

#include <algorithm>
#include <string>

#include "platform/dos_files.h"

namespace tv {

namespace {

// Length of the text as the caller sees it: the inline colour codes (VT,
// "[", two characters) are taken out the way the output takes them out, a
// code cut short at the end taking the rest of the text with it.
std::size_t VisibleLength(const Text& s) {
    Text t = s;
    std::size_t from = 0;
    for (;;) {
        const std::size_t p = t.find("\x0B[", from);
        if (p == Text::npos) break;
        t.erase(p, 4);
        // Taking a code out can join a VT before it with a "[" after it.
        from = p > 0 ? p - 1 : 0;
    }
    return t.size();
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

Text IntToStr(int32_t v) {
    return std::to_string(v);
}

Text FormatNumber(int32_t v, uint8_t width) {
    const Text digits = IntToStr(v);
    if (width == 0) return digits;
    if (digits.size() > width) {
        if (width < 5) return Text("ERROR").substr(0, width);
        return PadLeft("ERROR", width);
    }
    return PadLeft(digits, width);
}

Text HexWord(uint16_t v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    Text r(4, '0');
    for (int i = 3; i >= 0; --i) {
        r[static_cast<std::size_t>(i)] = kDigits[v & 0xF];
        v = static_cast<uint16_t>(v >> 4);
    }
    return r;
}

Text LeftStr(const Text& s, int n) {
    if (n <= 0) return Text();
    return Cut(s, static_cast<std::size_t>(n));
}

Text TrimLeft(const Text& s) {
    const std::size_t p = s.find_first_not_of(' ');
    if (p == Text::npos) return Text();
    return Cut(std::string_view(s).substr(p));
}

Text TrimRight(const Text& s) {
    const std::size_t p = s.find_last_not_of(' ');
    if (p == Text::npos) return Text();
    return Cut(s, p + 1);
}

Text PadLeft(const Text& s, int width) {
    if (width <= 0) return Text();
    const auto w = static_cast<std::size_t>(width);
    if (s.size() >= w) return Cut(s, w);
    return Cut(Text(w - s.size(), ' ') + s);
}

Text PadRight(const Text& s, int width) {
    if (width <= 0) return Text();
    const auto w = static_cast<std::size_t>(width);
    if (s.size() >= w) return Cut(s, w);
    return Cut(s + Text(w - s.size(), ' '));
}

Text CenterText(const Text& s, int width) {
    const int visible = static_cast<int>(VisibleLength(s));
    return Cut(RepeatChar((width - visible) / 2, ' ') + s);
}

Text RepeatChar(int count, char c) {
    if (count <= 0) return Text();
    return Text(std::min<std::size_t>(static_cast<std::size_t>(count), kMaxText), c);
}

Text FirstWords(const Text& s, int n) {
    Text result;
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        if (start > s.size()) break;  // the text has run out
        const std::size_t space = s.find(' ', start);
        const std::size_t end = space == Text::npos ? s.size() : space;
        if (i > 0) result += ' ';
        result.append(s, start, end - start);
        start = space == Text::npos ? s.size() + 1 : space + 1;
    }
    return Cut(result);
}

bool FileExists(const Text& name) {
    // DOS names stop at 79 characters; Linux paths run longer, and cutting
    // one would look for a different file, so the whole text is searched.
    const Text pattern = Cut(name);
    if (pattern.empty()) return false;
    return DosFileExists(pattern);
}

std::optional<int16_t> ParseInt16(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    }
    if (i >= s.size()) return std::nullopt;
    long value = 0;
    for (; i < s.size(); ++i) {
        const int d = HexDigitValue(s[i]);
        if (d < 0 || d >= base) return std::nullopt;
        value = value * base + d;
        if (value > 32768) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < -32768 || value > 32767) return std::nullopt;
    return static_cast<int16_t>(value);
}

int16_t StrToInt16(std::string_view s) {
    return ParseInt16(s).value_or(0);
}

}  // namespace tv
