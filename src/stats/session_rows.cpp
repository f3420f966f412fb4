// A hand-made tab splitter over large blocks: a million rows a second is
// far more than the reading needs, with no allocation per row.
#include "stats/session_rows.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

namespace tv::stats {
namespace {

constexpr std::size_t kBlock = 1 << 20;
// Split stops at this many fields, so a needed column past the 64th would go unseen and Header
// would report it as absent.
constexpr int kMaxFields = 64;

// The columns read, by their names in the header.
enum Column : int {
    // The order must match kNames entry for entry, since Header uses one number for both. The hand
    // classes take 14 to 23, which puts kExitCode at 24 and kReason at 25.
    kStart,
    kNode,
    kCaller,
    kMinutesIn,
    kMinutesOut,
    kMinutesPlayed,
    kNetMinutes,
    kDepositEvent,
    kDepositMax,
    kHands,
    kCoinsBet,
    kCoinsPaid,
    kCoinValue,
    kPays,
    kClass0,
    kExitCode = kClass0 + kClasses,
    kReason,
    kColumnCount
};

constexpr const char* kNames[kColumnCount] = {
    "start",           "node",           "caller",          "minutes_in",  "minutes_out",
    "minutes_played",  "net_minutes",    "deposit_event",   "deposit_max", "hands",
    "coins_bet",       "coins_paid",     "coin_value",      "pays",        "nothing",
    "jacks_or_better", "two_pairs",      "three_of_a_kind", "straight",    "flush",
    "full_house",      "four_of_a_kind", "straight_flush",  "royal_flush", "exit_code",
    "reason",
};

struct Fields {
    std::array<std::string_view, kMaxFields> f;
    int n = 0;
};

// Cuts the line at its tabs into views of the caller's buffer, copying nothing. Empty fields
// count: "a", two tabs and "b" give three fields, and an empty line gives one. Whatever follows
// the 64th tab is dropped.
void Split(std::string_view line, Fields& out) {
    out.n = 0;
    const char* p = line.data();
    const char* end = p + line.size();
    while (out.n < kMaxFields) {
        const char* tab = static_cast<const char*>(std::memchr(p, '\t', end - p));
        if (!tab) {
            out.f[out.n++] = std::string_view(p, end - p);
            return;
        }
        out.f[out.n++] = std::string_view(p, tab - p);
        p = tab + 1;
    }
}

// The whole field must be one decimal number: "12" and "-3" pass, while "+5", "12x", a leading
// space, an empty field and a value too large for 64 bits fail.
bool Number(std::string_view s, int64_t& v) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

std::string_view Unguarded(std::string_view s) {
    if (!s.empty() && s[0] == '\'') s.remove_prefix(1);
    return s;
}

// Header must have succeeded before Line is called, because Line finds its fields through index_
// and needed_. The callback and the counts are held by reference and must outlive the parser.
class Parser {
  public:
    explicit Parser(const std::function<void(const SessionRow&)>& row, ReadCounts& counts)
        : row_(row), counts_(counts) {}

    // False when the header is not a session record's.
    bool Header(std::string_view line, std::string& error) {
        Split(line, fields_);
        // -1 marks a column not found yet. If the header has a name twice, the later place wins.
        index_.fill(-1);
        for (int i = 0; i < fields_.n; ++i)
            for (int c = 0; c < kColumnCount; ++c)
                if (fields_.f[i] == kNames[c]) index_[c] = i;
        for (int c = 0; c < kColumnCount; ++c) {
            if (index_[c] < 0) {
                error = std::string("no column \"") + kNames[c] + "\" in its header";
                return false;
            }
            // Keeps the field count that reaches the rightmost used column: if that is at index
            // 27, a row needs 28 fields. Line relies on this to index without further checks.
            if (index_[c] + 1 > needed_) needed_ = index_[c] + 1;
        }
        return true;
    }

    void Line(std::string_view line) {
        // A blank line counts neither as a row nor as damage.
        if (line.empty()) return;
        Split(line, fields_);
        if (fields_.n < needed_) {
            ++counts_.damaged;
            return;
        }
        auto field = [&](int c) { return fields_.f[index_[c]]; };
        SessionRow r;
        r.start = field(kStart);
        r.caller = Unguarded(field(kCaller));
        r.pays = field(kPays);
        r.reason = Unguarded(field(kReason));
        // Ten characters are the length of the YYYY-MM-DD part; only the length is tested here.
        bool ok = r.start.size() >= 10;
        // The chain stops at the first bad number. The row may then be half filled, but it is
        // local and is not handed on.
        ok = ok && Number(field(kNode), r.node) && Number(field(kMinutesIn), r.minutesIn) &&
             Number(field(kMinutesOut), r.minutesOut) &&
             Number(field(kMinutesPlayed), r.minutesPlayed) &&
             Number(field(kNetMinutes), r.netMinutes) &&
             Number(field(kDepositEvent), r.depositEvent) &&
             Number(field(kDepositMax), r.depositMax) && Number(field(kHands), r.hands) &&
             Number(field(kCoinsBet), r.coinsBet) && Number(field(kCoinsPaid), r.coinsPaid) &&
             Number(field(kCoinValue), r.coinValue) && Number(field(kExitCode), r.exitCode);
        for (int c = 0; ok && c < kClasses; ++c) ok = Number(field(kClass0 + c), r.classes[c]);
        if (!ok) {
            ++counts_.damaged;
            return;
        }
        ++counts_.rows;
        row_(r);
    }

  private:
    const std::function<void(const SessionRow&)>& row_;
    ReadCounts& counts_;
    Fields fields_;
    std::array<int, kColumnCount> index_{};
    int needed_ = 0;
};

std::string_view TrimEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

// Rows go out while the file is being read, so a read error part way returns false after earlier
// rows have already reached the callback. The counts are added to, not reset.
bool ReadSessionRows(const std::string& path, const std::function<void(const SessionRow&)>& row,
                     ReadCounts& counts, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    Parser parser(row, counts);
    std::vector<char> buf(kBlock);
    std::size_t kept = 0;  // bytes of an unfinished line at the front of buf
    bool header = false;
    bool ok = true;
    for (;;) {
        // With a full buffer the read would ask for 0 bytes and return 0, which the loop takes for
        // the end of the file.
        if (kept == buf.size()) buf.resize(buf.size() * 2);  // a line longer than a block
        const ssize_t n = ::read(fd, buf.data() + kept, buf.size() - kept);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            ok = false;
            break;
        }
        const std::size_t have = kept + static_cast<std::size_t>(n);
        std::size_t at = 0;
        for (;;) {
            const char* nl =
                static_cast<const char*>(std::memchr(buf.data() + at, '\n', have - at));
            // The next block may complete this line, so it waits. Once read returns 0, the rest is
            // taken as a last line without a newline.
            if (!nl && n > 0) break;
            const std::size_t end = nl ? static_cast<std::size_t>(nl - buf.data()) : have;
            if (!nl && end == at) break;  // the end of the file
            const std::string_view line = TrimEnd(std::string_view(buf.data() + at, end - at));
            at = nl ? end + 1 : end;
            if (!header) {
                if (!parser.Header(line, error)) {
                    ok = false;
                    break;
                }
                header = true;
            } else {
                parser.Line(line);
            }
            if (!nl) break;
        }
        if (!ok || n == 0) break;
        // Moves the unfinished line to the front: with 100 bytes held and the last newline at
        // index 89, at is 90 and 10 bytes are kept. The two ranges may overlap, hence memmove.
        // Views into the buffer end here, after their rows were delivered.
        kept = have - at;
        std::memmove(buf.data(), buf.data() + at, kept);
    }
    ::close(fd);
    // An empty file (a door stopped before its first line) holds no session.
    return ok;
}

}  // namespace tv::stats
