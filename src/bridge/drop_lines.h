// The lines of a BBS's text drop file, and the checked reading of its
// fields. Every reader goes through here, so each one gets the same checks:
// LF or CR LF line ends, a Ctrl-Z ending the file, no other control bytes,
// no overlong line, and numbers that are numbers.
#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tv::bridge {

// Longest line and largest file a drop file may have.
inline constexpr std::size_t kMaxLineLength = 1024;
inline constexpr std::size_t kMaxFileSize = 64 * 1024;

// A fault in the file: the line it is on (0 for the file as a whole) and
// what is wrong. The message never quotes the line.
struct DropFileError : std::runtime_error {
    DropFileError(int line, const std::string& what) : std::runtime_error(what), Line(line) {}
    int Line;
};

class DropLines {
  public:
    // Splits the file's bytes; throws DropFileError for an empty file, a
    // control byte, an overlong line or an oversized file. The message
    // names a control byte it found, except on `secretLine` (1-based; 0
    // for none), the caller's password, of which it gives nothing away.
    explicit DropLines(std::string_view bytes, int secretLine = 0);

    int Count() const { return static_cast<int>(lines_.size()); }
    // Line n (1-based) as in the file, without its line end.
    std::string_view Raw(int n) const;
    // Line n without blanks at either end.
    std::string_view Text(int n) const;
    // Throws unless the file has at least n lines.
    void Require(int n, const char* form) const;

    // Line n as a decimal number (blanks around it allowed) within
    // [lo, hi]; throws DropFileError otherwise.
    long Number(int n, long lo, long hi) const;

  private:
    std::vector<std::string_view> lines_;
};

// Trims blanks (spaces and tabs) at both ends.
std::string_view TrimBlanks(std::string_view s);
// True when a and b are equal apart from ASCII letter case.
bool SameLetters(std::string_view a, std::string_view b);
// A decimal number with an optional sign, nothing else; false otherwise.
bool ParseDecimal(std::string_view s, long& value);

}  // namespace tv::bridge
