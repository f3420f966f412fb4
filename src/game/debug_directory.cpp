// The debug log's directory, from the environment or the configuration's
// DEBUGDIR setting, settled before the first debug line is written.
#include "game/debug_directory.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include "game/config_settings.h"
#include "platform/dos_files.h"
#include "platform/halt.h"
#include "session/case437.h"
#include "session/debug_log.h"

namespace tv {
namespace {

// The configuration's last DEBUGDIR, or nothing when there is none or the
// file cannot be read.
std::optional<Text> ConfiguredDebugDirectory(const Text& configName) {
    try {
        std::optional<TextReader> reader =
            TextReader::Open(configName, /*stopAtCtrlZ=*/true, /*regularOnly=*/true);
        if (!reader) return std::nullopt;
        std::optional<Text> dir;
        Text line;
        for (int n = 1; reader->ReadLine(line, kMaxText); ++n) {
            if (n < kFirstSettingLine) continue;
            const SettingLine s = ParseSettingLine(line, n);
            if (s.Kind == SettingLineKind::Setting && s.Name == "DEBUGDIR") dir = s.Value;
        }
        return dir;
    } catch (const RunErrorRequest&) {
        return std::nullopt;
    }
}

}  // namespace

void ChooseDebugLogDirectory(int argc, char** argv) {
    std::optional<Text> dir;
    if (const char* env = std::getenv("RV_DEBUGDIR"); env && *env) dir = Text(env);
    if (!dir) {
        const Text config = argc > 1 && argv[1] ? UpperCase437(Text(argv[1])) : Text("TLVN.CFG");
        dir = ConfiguredDebugDirectory(config);
    }
    if (!dir || dir->empty()) return;
    if (dir->front() != '/' && dir->front() != '\\') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd)) dir = Text(cwd) + "/" + *dir;
    }
    SetDebugLogDirectory(*dir);
}

}  // namespace tv
