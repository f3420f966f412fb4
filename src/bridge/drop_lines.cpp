// Splitting and checking a BBS's drop file.
#include "bridge/drop_lines.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace tv::bridge {

// Returns a view into the same bytes, empty when there are only blanks.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter for letters above 7Fh: a negative char passed to tolower() is undefined
        // behaviour.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// `value` is written only on success, so on failure the caller's variable keeps what it held.
bool ParseDecimal(std::string_view s, long& value) {
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // Eighteen digits fit a 64-bit long, so negating the result cannot overflow. Leading zeros
    // count towards the limit.
    if (s.empty() || s.size() > 18) return false;
    long n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n, 10);
    // from_chars stops at the first character it cannot use, so without the end test "38400x"
    // would pass as 38400.
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    value = negative ? -n : n;
    return true;
}

// The lines are views into `bytes`, not copies, so the caller's buffer must outlive this object
// and each view taken from it. That is why the readers copy fields into strings.
DropLines::DropLines(std::string_view bytes, int secretLine) {
    if (bytes.size() > kMaxFileSize) {
        throw DropFileError(0, "larger than " + std::to_string(kMaxFileSize) + " bytes");
    }
    // A Ctrl-Z ends a DOS text file.
    if (const std::size_t eof = bytes.find('\x1A'); eof != std::string_view::npos) {
        bytes = bytes.substr(0, eof);
    }
    // Tested after the Ctrl-Z cut, so a file that starts with Ctrl-Z is empty too.
    if (bytes.empty()) throw DropFileError(0, "the file is empty");
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        // A line feed ends a line and does not start another: "a\nb\n" and "a\nb" both give two
        // lines.
        const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        // Only one CR is taken off; a second one is refused below as a control byte.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const int number = static_cast<int>(lines_.size()) + 1;
        if (line.size() > kMaxLineLength) {
            throw DropFileError(number,
                                "longer than " + std::to_string(kMaxLineLength) + " characters");
        }
        for (const char c : line) {
            // As a signed char, a byte from 80h up would be negative and be taken for a control
            // byte; accented letters must pass.
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 && b != '\t') {
                char which[8] = "";
                if (number != secretLine) std::snprintf(which, sizeof which, " %02Xh", b);
                throw DropFileError(number, std::string("not text (a control byte") + which +
                                                "): is this a drop file?");
            }
        }
        lines_.push_back(line);
        start = next;
    }
}

std::string_view DropLines::Raw(int n) const {
    // A line that is not there reads as empty, so a reader must call Require to tell the two
    // apart.
    if (n < 1 || n > Count()) return {};
    return lines_[static_cast<std::size_t>(n - 1)];
}

std::string_view DropLines::Text(int n) const {
    return TrimBlanks(Raw(n));
}

void DropLines::Require(int n, const char* form) const {
    if (Count() < n) {
        throw DropFileError(Count() + 1, "missing: " + std::string(form) + " has at least " +
                                             std::to_string(n) + " lines, this one " +
                                             std::to_string(Count()));
    }
}

long DropLines::Number(int n, long lo, long hi) const {
    long v = 0;
    // An empty or absent line ends here too, because ParseDecimal refuses empty text; a field that
    // may be blank has to be tested with Text first.
    if (!ParseDecimal(Text(n), v)) throw DropFileError(n, "not a number");
    if (v < lo || v > hi) {
        throw DropFileError(
            n, "out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
    }
    return v;
}

}  // namespace tv::bridge
