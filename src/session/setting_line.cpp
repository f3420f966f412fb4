/*
 * Sorts one line into comment, setting or malformed and splits a setting at its first "="; Kind
 * becomes Setting only after the name has passed its check.
 */
#include "session/setting_line.h"

#include "session/case437.h"
#include "session/text.h"

namespace tv {
namespace {

Text Trimmed(const Text& s) {
    return TrimRight(TrimLeft(s));
}

}  // namespace

SettingLine ParseSettingLine(const Text& line, int lineNumber) {
    SettingLine out;
    out.Line = lineNumber;
    const Text body = Trimmed(line);
    if (body.empty() || body.front() == ';' || body.front() == '#') return out;
    const std::size_t eq = body.find('=');
    // A line without "=" leaves Name and Value empty; " debugdir = a=b " gives DEBUGDIR and "a=b".
    out.Kind = SettingLineKind::Malformed;
    if (eq == Text::npos) return out;
    out.Name = UpperCase437(Trimmed(body.substr(0, eq)));
    out.Value = Trimmed(body.substr(eq + 1));
    if (out.Name.empty()) return out;
    for (const char c : out.Name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return out;
    }
    out.Kind = SettingLineKind::Setting;
    return out;
}

}  // namespace tv
