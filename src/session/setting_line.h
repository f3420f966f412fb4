// One line of the named settings that may follow the configuration file's
// fifteen fixed lines (see game/config_settings.h for the form). The door,
// its configuration check, tlvn-setup and the bridge all read the lines by
// this one rule.
#pragma once

#include "platform/text_types.h"

namespace tv {

// The first line that may hold a setting.
inline constexpr int kFirstSettingLine = 16;

enum class SettingLineKind { Comment, Setting, Malformed };

struct SettingLine {
    SettingLineKind Kind = SettingLineKind::Comment;
    Text Name;   // upper case (code page 437), blanks trimmed
    Text Value;  // blanks trimmed, case kept
    int Line = 0;
};

// One line of the file, numbered from 1.
SettingLine ParseSettingLine(const Text& line, int lineNumber);

}  // namespace tv
