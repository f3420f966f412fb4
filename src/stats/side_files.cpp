/*
 * Reads small DOS text files whole and turns them into sorted name and number lists. The
 * configurations in the current directory lead to the bank files, whose paths are then passed on
 * for their minutes to be summed by name; the error log is read separately, in records. The paths
 * are looked up from the current directory, so the caller must have changed to the game directory
 * first. A file that cannot be opened yields no lines rather than an error.
 */
#include "stats/side_files.h"

#include <dirent.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "platform/cp437_glyphs.h"
#include "platform/dos_files.h"

namespace tv::stats {
namespace {

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Folds only a to z, so the match does not depend on the locale.
bool EndsWithCfg(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return ext == ".CFG";
}

// The maps iterate in key order, which is what makes the lists sorted.
template <typename Map>
std::vector<std::pair<std::string, int64_t>> Listed(const Map& m) {
    return std::vector<std::pair<std::string, int64_t>>(m.begin(), m.end());
}

}  // namespace

std::vector<std::string> BankFiles() {
    // A set, so that the result does not hang on the order in which readdir gives the names.
    std::set<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("."), ::closedir);
    if (!dir) return {};
    while (const dirent* e = ::readdir(dir.get()))
        if (EndsWithCfg(e->d_name)) names.insert(e->d_name);
    std::vector<std::string> out;
    for (const std::string& cfg : names) {
        const std::vector<std::string> lines = Lines(cfg);
        if (lines.size() < 2) continue;
        std::string bank = lines[1];
        // The empty test comes first because back() needs at least one character.
        if (bank.empty() || bank.back() != '\\') bank += '\\';
        const std::string path = ResolveDosPath(bank + "THEBANK.EXT");
        if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
    }
    return out;
}

std::vector<std::pair<std::string, int64_t>> BankBalances(const std::vector<std::string>& files,
                                                          int64_t& damaged) {
    std::map<std::string, int64_t> owed;
    for (const std::string& file : files) {
        for (const std::string& line : Lines(file)) {
            if (line.empty() || line == "\x1A") continue;
            // The last colon splits the line, so a name may hold colons itself: "A:B: 45" is 45
            // minutes for "A:B".
            const std::size_t colon = line.rfind(':');
            std::string digits = colon == std::string::npos ? "" : line.substr(colon + 1);
            digits.erase(0, digits.find_first_not_of(' '));
            int64_t minutes = 0;
            const auto [end, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), minutes);
            if (colon == std::string::npos || ec != std::errc() ||
                end != digits.data() + digits.size()) {
                ++damaged;
                continue;
            }
            // The same name in several files, or twice in one, adds up.
            owed[Cp437ToUtf8(line.substr(0, colon))] += minutes;
        }
    }
    return Listed(owed);
}

ErrorReasons ReadErrorReasons(const std::string& path, const Period& period) {
    ErrorReasons out;
    // Lines gives the same empty result for an absent log and an empty one; the probe tells them
    // apart for `present`.
    std::ifstream probe(path, std::ios::binary);
    if (!probe) return out;
    out.present = true;
    std::map<std::string, int64_t> dated, undated;
    std::vector<std::string> record;
    // Counts the collected record and empties it. Records under three lines, such as those from
    // repeated blank lines, count nowhere.
    auto finish = [&]() {
        if (record.size() >= 3) {
            const std::string& first = record[0];
            if (record[2] == "Run-time error occurred") {
                // "Exitcode = " is 11 characters long, so "Exitcode = 200" gives "200".
                const std::string code = record.size() > 3 && record[3].rfind("Exitcode = ", 0) == 0
                                             ? record[3].substr(11)
                                             : "?";
                ++undated["Run-time error " + code];
            } else if (first.size() == 8 && first[2] == '-' && first[5] == '-') {
                // MM-DD-YY; a two-digit year from 80 on is of the last century.
                const int yy = std::atoi(first.substr(6, 2).c_str());
                // "03-14-26" becomes "2026-03-14". In this form plain string comparison orders
                // days, and an empty bound leaves that side open.
                const std::string day = std::to_string(yy >= 80 ? 1900 + yy : 2000 + yy) + "-" +
                                        first.substr(0, 2) + "-" + first.substr(3, 2);
                if ((period.since.empty() || day >= period.since) &&
                    (period.until.empty() || day <= period.until))
                    ++dated[Cp437ToUtf8(record[2])];
            }
        }
        record.clear();
    };
    for (const std::string& line : Lines(path)) {
        if (line.empty()) {
            finish();
        } else {
            record.push_back(line);
        }
    }
    // The last record may have no blank line after it.
    finish();
    out.dated = Listed(dated);
    out.undated = Listed(undated);
    return out;
}

}  // namespace tv::stats
