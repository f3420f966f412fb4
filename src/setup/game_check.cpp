// The configuration check: each node's configuration read by the door's own
// reader, each directory and file it names tried with the access the door
// will need, the game's data files parsed as the door parses them, and the
// pay table's return worked out by tlvn-odds' analysis.
#include "setup/game_check.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

#include "game/config.h"
#include "game/config_settings.h"
#include "game/ledger.h"
#include "odds/analysis.h"
#include "odds/pay_config.h"
#include "odds/report_text.h"
#include "platform/cp437_glyphs.h"
#include "platform/dos_files.h"
#include "platform/halt.h"
#include "platform/program_dir.h"
#include "session/case437.h"
#include "session/text.h"

namespace tv::setup {
namespace {

// The display files the door shows from the game directory.
constexpr const char* kDisplayFiles[] = {"TLVNOPEN.ANS", "TLVNOPEN.ASC", "TLVN.ANS",   "YOUWON.ANS",
                                         "YOUWON.ASC",   "YOULOST.ANS",  "YOULOST.ASC"};
// The game's files that every node opens for writing: the history and the
// error log are appended to, the lock files held. (The ledger and its date
// are replaced whole, which takes only the directory.)
constexpr const char* kAppendedFiles[] = {"TLVN.HST", "TLVN_ERR.LOG", "TLVN.LCK", "TLVNHST.LCK"};
// Drop files that only a BBS writes: a drop-file directory holding one is
// the BBS's own, where the door's files would replace or confuse the BBS's.
constexpr const char* kBbsDropFiles[] = {"DOOR.SYS", "DOOR32.SYS", "CHAIN.TXT", "DOORFILE.SR",
                                         "CALLINFO.BBS"};

// One setting the door knows. Settings branches on Values: a list is matched word for word, an
// empty list sends the value through the directory check.
struct Setting {
    const char* Name;
    std::vector<const char*> Values;  // empty: a directory
};
// Names and values stand here in upper case because both sides are upper-cased before they are
// compared; a lower-case entry would match nothing.
const Setting kSettings[] = {
    {"CHARSET", {"CP437", "UTF8", "UTF-8", "AUTO"}},
    {"CARDS", {"CLASSIC", "STRONG"}},
    {"DEBUGDIR", {}},
};

// Code page 437 as the sysop's terminal shows it.
std::string Shown(const Text& cp437) {
    std::string out;
    for (const char c : cp437) {
        const auto b = static_cast<uint8_t>(c);
        if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            AppendUtf8(Cp437ToUnicode(b), out);
        }
    }
    return out;
}

// A door message without its "■ " mark.
std::string DoorWords(const Text& message) {
    return Shown(message.starts_with("\xFE ") ? message.substr(2) : message);
}

// Puts the value in quotes and points out a blank at either end, which is easily missed on a
// terminal. The end is tested first, so a value with blanks at both ends gets the first remark.
std::string Quoted(const Text& value) {
    std::string out = "\"" + Shown(value) + "\"";
    if (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        out += " (it ends in a blank)";
    } else if (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        out += " (it starts with a blank)";
    }
    return out;
}

std::string Reason(int err) {
    return FileErrorReason(err);
}

// A directory line as the door uses it, without its closing "\".
Text DirectoryOfLine(const Text& line) {
    // "C:\DROP\" becomes "C:\DROP". A lone "\" would become empty, so it is put back as the root;
    // an empty line also comes out as the root, which is why Config tests for empty lines itself.
    Text dir = line;
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    return dir.empty() ? Text("\\") : dir;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The BBS drop file a directory holds, if any.
std::optional<std::string> BbsDropFileIn(const std::string& dir) {
    for (const char* name : kBbsDropFiles) {
        // The root already ends in its slash, so it is joined without a second one.
        const std::string dosName = dir == "/" ? "/" + std::string(name) : dir + "/" + name;
        if (DosFileExists(dosName)) return std::string(name);
    }
    return std::nullopt;
}

// Holds what one check run shares between nodes: the report that receives the findings, the drop
// directories already claimed and the odds tables. The checks return nothing and go on after a
// finding where they can, so one run lists as many faults of a setup as possible. One Checker must
// serve all nodes, or a drop directory used twice would go unnoticed.
class Checker {
  public:
    explicit Checker(CheckReport& report) : report_(report) {}

    void Problem(const std::string& file, int line, std::string text) {
        report_.Findings.push_back({file, line, std::move(text), true});
    }
    void Warning(const std::string& file, int line, std::string text) {
        report_.Findings.push_back({file, line, std::move(text), false});
    }

    // A directory the door enters and writes files in.
    void WritableDirectory(const std::string& file, int line, const std::string& what,
                           const Text& dir) {
        const std::string path = ResolveDosPath(dir);
        struct stat st {};
        // The tests go from existence to type to access, each returning on failure, so a directory
        // gets at most one finding and errno still belongs to the call that failed.
        if (::stat(path.c_str(), &st) != 0) {
            Problem(file, line, what + " " + Quoted(dir) + " cannot be used: " + Reason(errno));
            return;
        }
        if (!S_ISDIR(st.st_mode)) {
            Problem(file, line, what + " " + Quoted(dir) + " cannot be used: not a directory");
            return;
        }
        // Creating a file in a directory takes both write and search permission.
        if (::access(path.c_str(), W_OK | X_OK) != 0) {
            Problem(file, line, what + " " + Quoted(dir) + " cannot be written: " + Reason(errno));
        }
    }

    // A file the door rewrites or appends to, when it is there.
    void WritableIfThere(const std::string& shown, const std::string& dosName) {
        // A file that is not there passes: the directory's own check covers whether it can be
        // created.
        if (!DosFileExists(dosName)) return;
        const std::string path = ResolveDosPath(dosName);
        // access() can succeed on a directory, so a directory of this name is ruled out first and
        // reported as EISDIR, for which access() gives no errno.
        if (!IsDirectory(path) && ::access(path.c_str(), R_OK | W_OK) == 0) return;
        const int err = IsDirectory(path) ? EISDIR : errno;
        Problem(shown, 0, "cannot be written: " + Reason(err));
    }

    void GameDirectory(const std::string& gameDir) {
        // The files are looked up by bare name, so the current directory must already be the game
        // directory; `gameDir` serves the message alone.
        if (::access(".", W_OK | X_OK) != 0) {
            Problem(gameDir, 0,
                    "the game directory cannot be written: " + Reason(errno) +
                        " (the door keeps its lock files, ledger, history and error log here)");
        }
        for (const char* name : kDisplayFiles) {
            if (!DosFileExists(name)) {
                Problem(name, 0, "the display file is missing (tlvn-setup --force copies it)");
            } else if (::access(ResolveDosPath(name).c_str(), R_OK) != 0) {
                Problem(name, 0, "the display file cannot be read: " + Reason(errno));
            }
        }
        for (const char* name : kAppendedFiles) WritableIfThere(name, name);
        Ledger();
        LedgerDate();
        History();
    }

    // Reads the ledger line by line. The count is what follows the last colon, so a name may hold
    // colons itself, and it must be one to four digits: "ANN:12" passes, "ANN:" and "ANN:12345"
    // are reported. A missing ledger is no finding.
    void Ledger() {
        if (!DosFileExists("TLVN.TRN")) return;
        auto reader = TextReader::Open("TLVN.TRN");
        if (!reader) {
            Problem("TLVN.TRN", 0, "cannot be read: " + Reason(errno));
            return;
        }
        try {
            Text line;
            for (int n = 1; reader->ReadLine(line); ++n) {
                const std::size_t colon = line.rfind(':');
                const Text count = colon == Text::npos ? Text() : line.substr(colon + 1);
                const bool digits = !count.empty() && count.size() <= 4 &&
                                    std::all_of(count.begin(), count.end(),
                                                [](char c) { return c >= '0' && c <= '9'; });
                if (!digits) {
                    Problem("TLVN.TRN", n,
                            "not a ledger line (NAME:HANDS): " + Quoted(line) +
                                "; the door counts it as 0 hands");
                }
            }
        } catch (const RunErrorRequest&) {
            // A read that breaks off ends this file's check with one more finding; those already
            // made for earlier lines stay in the report.
            Problem("TLVN.TRN", 0, "cannot be read");
        }
    }

    // Tests the date in three steps: readable, at least 6 bytes long, and a sensible day in those
    // bytes. Bytes after the sixth are not looked at, and a missing file is no finding.
    void LedgerDate() {
        if (!DosFileExists("TLVN.DTE")) return;
        const std::optional<std::string> data = ReadWholeFile("TLVN.DTE");
        if (!data) {
            Problem("TLVN.DTE", 0, "cannot be read: " + Reason(errno));
            return;
        }
        if (data->size() < 6) {
            Problem("TLVN.DTE", 0,
                    "shorter than its 6 bytes: the door stops with \"Cannot read TLVN.DTE\" "
                    "(delete it, and the door starts a new day)");
            return;
        }
        std::array<uint8_t, 6> rec{};
        std::memcpy(rec.data(), data->data(), rec.size());
        const double day = DecodeReal48(rec);
        // A day must be a finite whole number from 1 up: 0 and 1.5 are both reported. The
        // finiteness test comes first, so the comparisons work on an ordinary number.
        if (!std::isfinite(day) || day < 1 || day != std::floor(day)) {
            Problem("TLVN.DTE", 0,
                    "does not hold a day (delete it, and the door starts a new day)");
        }
    }

    void History() {
        if (!DosFileExists("TLVN.HST")) return;
        auto reader = TextReader::Open("TLVN.HST");
        if (!reader) {
            Problem("TLVN.HST", 0, "cannot be read: " + Reason(errno));
            return;
        }
        try {
            Text line;
            // The text is thrown away; reading to the end just shows that each line can be read.
            while (reader->ReadLine(line)) {
            }
        } catch (const RunErrorRequest&) {
            Problem("TLVN.HST", 0, "cannot be read");
        }
    }

    // One node's configuration.
    void Config(const std::string& name) {
        // The file is looked up under its upper-case name, while the findings keep the name as it
        // was given.
        const Text dosName = UpperCase437(name);
        std::optional<TextReader> reader;
        if (DosFileExists(dosName)) {
            reader = TextReader::Open(dosName, /*stopAtCtrlZ=*/true, /*regularOnly=*/true);
        } else {
            // No open was tried on this path, so errno is set by hand for the message below, which
            // reads it in both cases.
            errno = ENOENT;
        }
        if (!reader) {
            const int err = errno == EINVAL ? EISDIR : errno;
            Problem(name, 0,
                    "cannot be opened: " + Reason(err) +
                        " (the door stops: \"Serious error: Cannot open configuration file\")");
            return;
        }
        std::vector<Text> lines;
        try {
            Text line;
            while (reader->ReadLine(line)) lines.push_back(line);
        } catch (const RunErrorRequest&) {
            Problem(name, 0, "cannot be read");
            return;
        }
        // Marks where this node's findings begin, so that the sort further down leaves those of
        // the game directory and of earlier nodes in place.
        const std::size_t first = report_.Findings.size();
        std::vector<ConfigLineError> errors;
        // The values are used even when errors were collected: the directory checks and the odds
        // below work on what the door's own reader made of the lines.
        const ConfigValues v = InterpretConfigLines(lines, &errors);
        for (const ConfigLineError& e : errors) {
            const int n = e.Line;
            const std::string got =
                n <= static_cast<int>(lines.size())
                    ? (lines[n - 1].empty() ? "an empty line" : Quoted(lines[n - 1]))
                    : "nothing (the file ends before it)";
            Problem(name, n,
                    e.What + " is " + got + ", not a number from " + std::to_string(e.Low) +
                        " to " + std::to_string(e.High) + ": the door says \"" +
                        DoorWords(e.Message) + "\"");
        }

        // Lines 1 and 2: the node's drop files and the time bank.
        if (lines.empty() || lines[0].empty()) {
            // The raw line is tested, not the interpreted directory, because DirectoryOfLine would
            // already have turned an empty one into the root.
            Problem(name, 1, "the drop-file directory is empty: the door would look in /");
        } else {
            const Text drop = DirectoryOfLine(v.DropDirectory);
            WritableDirectory(name, 1, "the drop-file directory", drop);
            const std::string path = ResolveDosPath(drop);
            // WritableDirectory has reported a path that is missing or no directory; the tests
            // inside make sense for a real directory only.
            if (IsDirectory(path)) {
                if (auto bbs = BbsDropFileIn(path)) {
                    Problem(name, 1,
                            "the drop-file directory " + Quoted(drop) + " holds " + *bbs +
                                ", a BBS's own drop file: give the door a directory of its "
                                "own (tlvn-bridge refuses this one)");
                }
                char real[PATH_MAX];
                // The resolved path is the key, so two spellings or a symbolic link to the same
                // directory count as one. If it cannot be resolved, the path as written takes its
                // place.
                const std::string key = ::realpath(path.c_str(), real) ? real : path;
                // emplace keeps an existing entry, so `it` names the first configuration that
                // claimed the directory. Comparing names lets the same configuration be listed
                // twice without being reported against itself.
                auto [it, fresh] = dropDirs_.emplace(key, name);
                if (!fresh && it->second != name) {
                    Problem(name, 1,
                            "the same drop-file directory as " + it->second +
                                ": two nodes would read one caller's drop files");
                }
            }
        }
        if (lines.size() < 2 || lines[1].empty()) {
            Problem(name, 2, "the time-bank directory is empty: the door would use /");
        } else {
            const Text bank = DirectoryOfLine(v.BankDirectory);
            WritableDirectory(name, 2, "the time-bank directory", bank);
            const std::string file = ResolveDosPath(bank) + "/THEBANK.EXT";
            // A time bank that does not exist yet is accepted. The second access() runs last, so
            // errno holds its reason when the finding is made.
            if (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), R_OK | W_OK) != 0) {
                Problem(name, 2, "the time bank " + file + " cannot be written: " + Reason(errno));
            }
        }

        Settings(name, lines);
        // This file's findings in the order of its lines.
        std::stable_sort(report_.Findings.begin() + static_cast<std::ptrdiff_t>(first),
                         report_.Findings.end(), [](const Finding& a, const Finding& b) {
                             return (a.Line == 0 ? INT_MAX : a.Line) <
                                    (b.Line == 0 ? INT_MAX : b.Line);
                         });
        Odds(name, v);
    }

    void Settings(const std::string& name, const std::vector<Text>& lines) {
        std::optional<Text> debugDir;
        for (std::size_t i = kFirstSettingLine - 1; i < lines.size(); ++i) {
            const int n = static_cast<int>(i) + 1;
            const SettingLine s = ParseSettingLine(lines[i], n);
            if (s.Kind == SettingLineKind::Comment) continue;
            if (s.Kind == SettingLineKind::Malformed) {
                Problem(name, n,
                        "neither a setting (NAME=VALUE) nor a comment (; or #): " +
                            Quoted(lines[i]) + "; the door skips it");
                continue;
            }
            const Setting* known = nullptr;
            for (const Setting& k : kSettings) {
                // No break is needed: the names in the table differ, so at most one entry matches.
                if (s.Name == k.Name) known = &k;
            }
            if (!known) {
                std::string names;
                for (const Setting& k : kSettings)
                    names += names.empty() ? k.Name : std::string(", ") + k.Name;
                Problem(name, n,
                        "unknown setting " + Shown(s.Name) + " (the door knows " + names + ")");
                continue;
            }
            if (known->Values.empty()) {
                // An empty value is reported and leaves `debugDir` unset, so DebugLog goes on to
                // judge the directory used without this setting. If the setting appears on several
                // lines, each is checked and the last one naming a directory is passed on.
                if (s.Value.empty()) {
                    Problem(name, n, Shown(s.Name) + " names no directory");
                } else {
                    WritableDirectory(name, n, Shown(s.Name), s.Value);
                    debugDir = s.Value;
                }
                continue;
            }
            const Text value = UpperCase437(s.Value);
            bool ok = false;
            std::string allowed;
            for (const char* a : known->Values) {
                // The whole value must match, in any case: "utf8" becomes UTF8 and passes, "UTF"
                // does not. The loop runs to its end even after a match because it also builds the
                // list for the message.
                ok = ok || value == a;
                allowed += allowed.empty() ? a : std::string(", ") + a;
            }
            if (!ok) {
                Problem(name, n,
                        Shown(s.Name) + "=" + Shown(s.Value) + " is not one of " + allowed);
            }
        }
        DebugLog(name, debugDir);
    }

    // Where /DEBUG would write, and whether it can.
    void DebugLog(const std::string& name, const std::optional<Text>& debugDir) {
        // Picks the directory in order of precedence: a non-empty RV_DEBUGDIR, then the
        // configuration's DEBUGDIR, then the program's directory.
        std::string dir;
        std::string from;
        if (const char* env = std::getenv("RV_DEBUGDIR"); env && *env) {
            dir = ResolveDosPath(env);
            from = "RV_DEBUGDIR";
        } else if (debugDir) {
            return;  // checked with its setting
        } else {
            dir = ProgramDirectory();
            from = "the program's directory";
        }
        // Without a directory there is nothing to test, and no warning is given.
        if (dir.empty()) return;
        if (::access(dir.c_str(), W_OK | X_OK) != 0) {
            // A warning rather than a problem: the directory matters just when the door is started
            // with /DEBUG, so the check can still pass.
            Warning(name, 0,
                    "/DEBUG would stop the door: its log goes to " + dir + " (" + from +
                        "), which cannot be written: " + Reason(errno) +
                        "; name another with DEBUGDIR=DIR on a line after line 15");
        }
    }

    // The pay table's return, as tlvn-odds gives it.
    void Odds(const std::string& name, const ConfigValues& v) {
        // Copies the node's coin value, turn limit and payouts into the form the odds code takes.
        // The entry for a losing hand is set to 0 here instead of being read from the
        // configuration.
        odds::PayConfig pay;
        pay.fileName = name;
        pay.coinValue = v.CoinValue;
        pay.maxTurns = v.MaxTurns;
        pay.pays[kNothing] = 0;
        for (int cls = 1; cls < odds::kClasses; ++cls) pay.pays[cls] = v.Payouts[cls];
        // hardware_concurrency() may return 0 when the number is unknown, so at least one thread
        // is asked for.
        const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        // Built for the first node and kept for the others. The pay table goes to Analyse
        // separately, so the same tables serve nodes with different payouts.
        if (!tables_) tables_ = odds::OddsTables::Build(threads);
        const odds::OddsResult result = odds::Analyse(*tables_, pay.pays, threads);
        const std::string table = odds::OddsTable(pay, result);
        // The line is cut out of the finished odds report by its opening words. If that wording
        // changes in the report, the search fails and the note silently drops out, so both places
        // must change together.
        const std::size_t at = table.find("Return with the best hold:");
        if (at == std::string::npos) return;
        std::string line = table.substr(at, table.find('\n', at) - at);
        report_.Notes.push_back(name + ": " + line + " (tlvn-odds " + name + " tells more)");
    }

  private:
    // Held by reference, so the report must outlive the Checker.
    CheckReport& report_;
    // Resolved drop directory to the first configuration that named it.
    std::map<std::string, std::string> dropDirs_;
    std::optional<odds::OddsTables> tables_;
};

// NODE1.CFG, NODE2.CFG, ... and TLVN.CFG in the current directory, by number.
std::vector<std::string> NodeConfigs() {
    // The pairs sort by number first, so NODE2.CFG comes before NODE10.CFG, which a sort by name
    // would reverse. TLVN.CFG gets 0 and so comes ahead of NODE1.CFG. If the directory cannot be
    // opened the list stays empty.
    std::vector<std::pair<long, std::string>> found;
    if (DIR* d = ::opendir(".")) {
        while (const dirent* e = ::readdir(d)) {
            const Text name = UpperCase437(e->d_name);
            if (name == "TLVN.CFG") {
                found.emplace_back(0, e->d_name);
            } else if (name.starts_with("NODE") && name.ends_with(".CFG") && name.size() > 8) {
                const std::string digits = name.substr(4, name.size() - 8);
                if (std::all_of(digits.begin(), digits.end(),
                                [](char c) { return c >= '0' && c <= '9'; })) {
                    found.emplace_back(std::strtol(digits.c_str(), nullptr, 10), e->d_name);
                }
            }
        }
        ::closedir(d);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& f : found) names.push_back(f.second);
    return names;
}

}  // namespace

namespace {

// The empty text is refused explicitly, since all_of is true for an empty range.
bool AllDigits(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What the door makes of one parameter, as its start-up reads switches.
enum class Switch { None, Node, Debug, Handle, Stdio };
// Tells a switch from a path or a stray word. A further slash or backslash rules out /N, so
// "/nodes/a.cfg" is no node switch. /H needs digits after it, so "/H" alone is None. /DEBUG is
// matched in two spellings, /STDIO in any case.
Switch SwitchOf(const std::string& p) {
    if (p.size() >= 2 && p[0] == '/' && (p[1] == 'n' || p[1] == 'N') &&
        p.find_first_of("/\\", 1) == std::string::npos) {
        return Switch::Node;
    }
    if (p == "/debug" || p == "/DEBUG") return Switch::Debug;
    if (p.size() > 2 && p[0] == '/' && (p[1] == 'h' || p[1] == 'H') && AllDigits(p.substr(2))) {
        return Switch::Handle;
    }
    if (UpperCase437(p) == "/STDIO") return Switch::Stdio;
    return Switch::None;
}

}  // namespace

// Checks the parameters by position and returns the configuration's name, or nullopt when the
// first parameter starts with "/". With no parameters it returns TLVN.CFG and adds a warning, not
// a problem. Findings carry the parameter's number, counted from 1, in place of a line number.
std::optional<std::string> CheckDoorCommandLine(const std::vector<std::string>& args,
                                                CheckReport& report) {
    const std::string file = "command line";
    auto problem = [&](int at, std::string text, bool fatal = true) {
        report.Findings.push_back({file, at, std::move(text), fatal});
    };
    if (args.empty()) {
        problem(0, "no parameters: the door reads TLVN.CFG", false);
        return std::string("TLVN.CFG");
    }
    std::optional<std::string> config;
    if (SwitchOf(args[0]) != Switch::None || args[0].starts_with("/")) {
        problem(1, "\"" + args[0] +
                       "\" comes first, so the door takes it as the configuration's name: give "
                       "the configuration first (tollvane NODE1.CFG /N1 ...)");
    } else {
        config = args[0];
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& p = args[i];
        // Index 1 is the second parameter, so one is added for the message.
        const int at = static_cast<int>(i) + 1;
        switch (SwitchOf(p)) {
            case Switch::Node:
                if (p.size() == 2) {
                    problem(at, "/N names no node: the status line and the debug log get none");
                } else if (!AllDigits(p.substr(2))) {
                    problem(at, "\"" + p + "\": the node is not a number");
                } else if (p.size() > 5) {
                    problem(at, "\"" + p + "\": the door takes the first three digits, node " +
                                    p.substr(2, 3));
                }
                break;
            case Switch::None:
                // SwitchOf accepts two spellings of this switch, so a mixed one such as "/Debug"
                // arrives here and gets a message of its own.
                if (UpperCase437(p) == "/DEBUG") {
                    problem(at, "\"" + p + "\" is ignored: the door takes /DEBUG or /debug only");
                } else {
                    problem(at, "\"" + p +
                                    "\" is not a switch of the door's (/N<node>, /DEBUG, "
                                    "/H<handle>, /STDIO): the door ignores it");
                }
                break;
            // Debug, Handle and Stdio have nothing left to check: SwitchOf recognises them only in
            // a complete form.
            default:
                break;
        }
    }
    return config;
}

bool CheckReport::Passed() const {
    // With no configuration there was no node to check, so the result is a failure even if nothing
    // else was found. Warnings do not count against passing.
    if (Configs.empty()) return false;
    return std::none_of(Findings.begin(), Findings.end(), [](const Finding& f) { return f.Fatal; });
}

// Checks the given configurations, or those found in the current directory when none are given.
// The game directory is checked once, then each node in turn with the same Checker, so that nodes
// can be compared with each other. With no configuration at all, the directory's files are still
// checked.
CheckReport CheckGameDirectory(const std::vector<std::string>& configs) {
    CheckReport report;
    report.Configs = configs.empty() ? NodeConfigs() : configs;
    Checker check(report);
    char cwd[PATH_MAX];
    const std::string gameDir = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    if (report.Configs.empty()) {
        check.Problem(gameDir, 0, "holds no NODEn.CFG or TLVN.CFG (tlvn-setup makes them)");
    }
    check.GameDirectory(gameDir);
    for (const std::string& name : report.Configs) check.Config(name);
    return report;
}

// Lays the report out as a heading with the configurations, one line per finding, the notes and a
// verdict. The verdict follows Passed(), while the counts are taken from the findings as they are
// printed.
std::string FormatCheckReport(const CheckReport& report, const std::string& gameDir,
                              const std::string& user) {
    std::string out = "Checking " + gameDir + " as " + user + ":";
    for (const std::string& c : report.Configs) out += " " + c;
    out += "\n";
    int problems = 0;
    int warnings = 0;
    for (const Finding& f : report.Findings) {
        out += f.File + (f.Line > 0 ? ":" + std::to_string(f.Line) : std::string()) + ": " +
               (f.Fatal ? "" : "warning: ") + f.Text + "\n";
        (f.Fatal ? problems : warnings)++;
    }
    for (const std::string& n : report.Notes) out += n + "\n";
    // Adds the plural "s" except for one: "1 problem", "2 problems".
    auto count = [](int n, const char* word) {
        return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
    };
    if (report.Passed()) {
        out += "OK: a caller on " +
               std::string(report.Configs.size() == 1 ? "this node" : "any of these nodes") +
               " gets the game as configured" +
               (warnings ? " (" + count(warnings, "warning") + ")" : std::string()) + ".\n";
    } else {
        out += count(problems, "problem") +
               (warnings ? ", " + count(warnings, "warning") : std::string()) +
               ": a caller would not get the game as configured.\n";
    }
    return out;
}

}  // namespace tv::setup
