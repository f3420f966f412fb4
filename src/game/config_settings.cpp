// Named settings after the configuration file's fixed lines.
#include "game/config_settings.h"

#include <utility>

namespace tv {
namespace {

std::vector<SettingLine> g_lines;

}  // namespace

// The reference is to the live list, so a later SetConfigSettingLines changes what its holder sees
// and invalidates iterators into it.
const std::vector<SettingLine>& ConfigSettingLines() {
    return g_lines;
}

void SetConfigSettingLines(std::vector<SettingLine> lines) {
    g_lines = std::move(lines);
}

std::optional<Text> ConfigSetting(std::string_view name) {
    // Searching from the back makes the last duplicate win: CARDS=CLASSIC followed by CARDS=STRONG
    // gives STRONG.
    for (auto it = g_lines.rbegin(); it != g_lines.rend(); ++it) {
        if (it->Kind == SettingLineKind::Setting && it->Name == name) return it->Value;
    }
    return std::nullopt;
}

}  // namespace tv
