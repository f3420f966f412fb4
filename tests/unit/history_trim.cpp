// Adding a result to TLVN.HST: the file is cut back so that five lines
// remain, and the line names the caller in proper case.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include "game/history.h"
#include "settle_fixture.h"

namespace tv {
namespace {

using testing::DosLines;
using testing::GameDirTest;
using testing::JoinLines;

std::vector<std::string> Numbered(int n) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i) lines.push_back("Caller " + std::to_string(i) + " won 1 minutes");
    return lines;
}

struct TrimCase {
    int before;         // lines in the file before the addition (-1: no file)
    int firstKept;      // number of the oldest line kept
    std::size_t after;  // lines afterwards
};

void PrintTo(const TrimCase& c, std::ostream* os) {
    if (c.before < 0)
        *os << "no file";
    else
        *os << c.before << " lines before";
}

class HistoryTrim : public GameDirTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(HistoryTrim, KeepsTheNewestLines) {
    const TrimCase& c = GetParam();
    if (c.before >= 0) Write("TLVN.HST", JoinLines(Numbered(c.before)));
    Session.UserName = "JOHN SMITH";
    AddHistory(true, 12);
    auto lines = DosLines(Read("TLVN.HST").value_or(""));
    ASSERT_EQ(lines.size(), c.after);
    EXPECT_EQ(lines.back(), "John Smith won 12 minutes");
    auto all = Numbered(std::max(c.before, 0));
    std::vector<std::string> expectedOld(all.begin() + (c.firstKept - 1),
                                         all.begin() + (c.firstKept - 1) + (c.after - 1));
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), expectedOld);
}

const TrimCase kTrimCases[] = {
    {-1, 1, 1},             // no file: created with the one line
    {0, 1, 1},              // empty file
    {2, 1, 3},  {4, 1, 5},  // four lines: nothing trimmed
    {5, 2, 5},              // five: the oldest goes
    {7, 2, 5},              // more than five: lines 2 to 5 stay
    {12, 2, 5},             // more than ten lines
};

INSTANTIATE_TEST_SUITE_P(Sizes, HistoryTrim, ::testing::ValuesIn(kTrimCases),
                         [](const auto& info) { return "before" + std::to_string(info.index); });

TEST_F(GameDirTest, TrimHistoryAloneCutsToFourLines) {
    Write("TLVN.HST", JoinLines(Numbered(6)));
    TrimHistory();
    EXPECT_EQ(DosLines(*Read("TLVN.HST")),
              (std::vector<std::string>{"Caller 2 won 1 minutes", "Caller 3 won 1 minutes",
                                        "Caller 4 won 1 minutes", "Caller 5 won 1 minutes"}));
    Write("TLVN.HST", JoinLines(Numbered(4)));
    TrimHistory();
    EXPECT_EQ(DosLines(*Read("TLVN.HST")).size(), 4u);
}

struct LineCase {
    const char* user;
    bool won;
    int16_t minutes;
    const char* line;
};

TEST_F(GameDirTest, HistoryLineWording) {
    const LineCase cases[] = {
        {"JOHN SMITH-JONES", true, 25, "John Smith-Jones won 25 minutes"},
        {"MARY-ANN O'NEIL", false, 8, "Mary-Ann O'neil lost 8 minutes"},
        {"JOHN SMITH", true, 0, "John Smith lost 0 minutes"},    // won as much as spent
        {"JOHN SMITH", true, -3, "John Smith lost -3 minutes"},  // won less than spent
        {"JOHN SMITH", false, 0, "John Smith lost 0 minutes"},
        {"", false, 4, " lost 4 minutes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::filesystem::remove(Path("TLVN.HST"));
        Session.UserName = c.user;
        AddHistory(c.won, c.minutes);
        EXPECT_EQ(Read("TLVN.HST"), std::string(c.line) + "\r\n");
    }
}

TEST_F(GameDirTest, TrimmedHistoryKeepsItsPermissions) {
    Write("TLVN.HST", JoinLines(Numbered(5)));
    ASSERT_EQ(::chmod(Path("TLVN.HST").c_str(), 0604), 0);
    Session.UserName = "JOHN SMITH";
    AddHistory(false, 3);
    struct stat st {};
    ASSERT_EQ(::stat(Path("TLVN.HST").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST_F(GameDirTest, PadTo32) {
    EXPECT_EQ(PadTo32(""), std::string(32, ' '));
    EXPECT_EQ(PadTo32("abc"), std::string(29, ' '));
    EXPECT_EQ(PadTo32(std::string(32, 'x')), "");
    EXPECT_EQ(PadTo32(std::string(40, 'x')), "");
}

// The nodes go through their additions in rounds: in each round all of
// them add a line at once, and none starts the next round before every one
// has finished this one. Every addition is contended by all the others, yet
// no node waits for the history lock longer than the others' additions of
// one round; six nodes adding without pause would keep one of them from the
// lock past the door's bound for a stuck node once the machine is loaded.
class RoundBarrier {
  public:
    explicit RoundBarrier(unsigned nodes) {
        void* at = ::mmap(nullptr, sizeof(pthread_barrier_t), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) return;
        barrier_ = static_cast<pthread_barrier_t*>(at);
        pthread_barrierattr_t attr;
        pthread_barrierattr_init(&attr);
        pthread_barrierattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_barrier_init(barrier_, &attr, nodes);
        pthread_barrierattr_destroy(&attr);
    }
    ~RoundBarrier() {
        if (!barrier_) return;
        pthread_barrier_destroy(barrier_);
        ::munmap(barrier_, sizeof(pthread_barrier_t));
    }
    RoundBarrier(const RoundBarrier&) = delete;
    RoundBarrier& operator=(const RoundBarrier&) = delete;
    bool Ready() const { return barrier_ != nullptr; }
    void Wait() { pthread_barrier_wait(barrier_); }

  private:
    pthread_barrier_t* barrier_ = nullptr;
};

TEST_F(GameDirTest, NodesAddingAtOnceLeaveFiveWholeLines) {
    constexpr int kNodes = 6, kEach = 60;
    RoundBarrier rounds(kNodes);
    ASSERT_TRUE(rounds.Ready());
    testing::RunNodes(kNodes, [&](int n) {
        int rc = 0;
        Session.UserName = "NODE " + std::to_string(n);
        for (int i = 0; i < kEach; ++i) {
            // A failed addition still ends its round, so the others go on.
            try {
                AddHistory(true, static_cast<int16_t>(i + 1));
            } catch (...) {
                rc = 3;
            }
            // Seen from outside an addition the file never holds more than five lines.
            if (DosLines(Read("TLVN.HST").value_or("")).size() > 5) rc = 4;
            rounds.Wait();
        }
        return rc;
    });
    auto text = Read("TLVN.HST").value_or("");
    auto lines = DosLines(text);
    EXPECT_EQ(lines.size(), 5u) << text;
    for (const auto& l : lines) {
        // "Node n won k minutes"
        bool ok = l.size() > 20 && l.compare(0, 5, "Node ") == 0 && l[5] >= '0' && l[5] <= '5' &&
                  l.compare(6, 5, " won ") == 0 && l.compare(l.size() - 8, 8, " minutes") == 0;
        std::string figure = ok ? l.substr(11, l.size() - 19) : "";
        ok = ok && !figure.empty() && figure.find_first_not_of("0123456789") == std::string::npos;
        EXPECT_TRUE(ok) << l;
    }
    EXPECT_EQ(text.size() >= 2 ? text.substr(text.size() - 2) : "", "\r\n");
}

}  // namespace
}  // namespace tv
