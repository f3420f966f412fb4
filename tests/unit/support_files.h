// Whole files and their CR LF lines, as the door's files hold them.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tv::testing {

// Replaces the file with exactly these bytes; false when it could not be
// written.
inline bool WriteFile(const std::filesystem::path& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The bytes of the file; empty when it is not there.
inline std::string ReadFile(const std::filesystem::path& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines, each ended by `end`.
inline std::string JoinLines(const std::vector<std::string>& lines, std::string_view end = "\r\n") {
    std::string s;
    for (const auto& l : lines) {
        s += l;
        s += end;
    }
    return s;
}

// Splits a DOS text into its lines (CR LF ends; a last line without one
// counts too).
inline std::vector<std::string> DosLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find("\r\n", from);
        if (end == std::string::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

}  // namespace tv::testing
