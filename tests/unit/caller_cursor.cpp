// The caller's cursor followed from the bytes the caller receives, and the
// line feed a picture may not send on the caller's last row.
#include "term/caller_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>

using namespace tv;

namespace {

std::string Follow(CallerCursor& c, const std::string& text) {
    std::string out;
    return c.Follow(text, out) ? out : text;
}

struct Move {
    const char* what;
    std::string bytes;
    int row, col;
};

const Move kMoves[] = {
    {"text", "abc", 1, 4},
    {"line end", "abc\r\nde", 2, 3},
    {"position", "\x1B[17;33H", 17, 33},
    {"position without numbers", "x\r\nyy\x1B[H", 1, 1},
    {"position f", "\x1B[5;10f", 5, 10},
    {"up down right left", "\x1B[10;10H\x1B[3A\x1B[2B\x1B[4C\x1B[C\x1B[6D", 9, 9},
    {"clamped", "\x1B[99;99H", 25, 80},
    {"colours and clears stay", "\x1B[5;5H\x1B[0;1;33;40m\x1B[2J\x1B[K", 5, 5},
    {"save and restore", "\x1B[3;4H\x1B[s\x1B[9;9H\x1B[u", 3, 4},
    {"DEC save and restore",
     "\x1B[3;4H\x1B"
     "7\x1B[20;1H\x1B"
     "8",
     3, 4},
    {"backspace", "ab\b\b\b", 1, 1},
    {"tab", "a\t", 1, 9},
    {"card suits and blocks are drawn", "\x03\x04\x05\x06\xDB", 1, 6},
    {"bell and NUL are not", std::string("\a\0", 2), 1, 1},
    {"wrap after column 80", "\x1B[1;80Hx", 1, 80},
    {"wrap on the next character", "\x1B[1;80Hxy", 2, 2},
    {"bottom line feed scrolls", "\x1B[25;1H\r\n", 25, 1},
    {"private sequences stay", "\x1B[3;3H\x1B[?25l", 3, 3},
    {"form feed homes", "\x1B[9;9H\f", 1, 1},
};

}  // namespace

TEST(CallerCursor, FollowsTheBytesAsATerminalTakesThem) {
    for (const Move& m : kMoves) {
        SCOPED_TRACE(m.what);
        CallerCursor c;
        EXPECT_EQ(Follow(c, m.bytes), m.bytes);
        EXPECT_EQ(c.Row(), m.row);
        EXPECT_EQ(c.Column(), m.col);
    }
    // A sequence split between two writes.
    CallerCursor c;
    Follow(c, "\x1B[1");
    Follow(c, "2;7H");
    EXPECT_EQ(c.Row(), 12);
    EXPECT_EQ(c.Column(), 7);
}

// A picture of 22 lines, each ended by CR LF, from the top of the screen.
TEST(CallerCursor, APictureNeverScrollsAScreenOfKnownHeight) {
    std::string picture = "\x1B[1;1H";
    for (int line = 1; line <= 22; ++line) picture += "line " + std::to_string(line) + "\r\n";
    for (const int rows : {0, 21, 22, 23, 25}) {
        SCOPED_TRACE(rows);
        CallerCursor c;
        c.SetRows(rows);
        c.SetKeepPicture(true);
        const std::string sent = Follow(c, picture);
        std::size_t feeds = 0;
        for (const char ch : sent) feeds += ch == '\n';
        // Unknown height: everything goes. Known: no line feed leaves the
        // last row, the carriage returns all stay.
        const std::size_t expected = rows == 0 ? 22 : rows >= 23 ? 22 : std::size_t(rows - 1);
        EXPECT_EQ(feeds, expected);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), '\r'), 22);
        EXPECT_EQ(c.Row(), rows == 0 ? 23 : std::min(rows, 23));
    }
    // Outside a picture the screen scrolls as it always did.
    CallerCursor c;
    c.SetRows(22);
    EXPECT_EQ(Follow(c, picture), picture);
    EXPECT_EQ(c.Row(), 22);
}

// Runs of drawn characters are followed a row at a time: the cursor and the
// bytes sent are the same wherever the texts are cut, down to one byte each.
TEST(CallerCursor, TheSameWhereverTheTextIsCut) {
    std::mt19937 gen(20261225);
    const std::string pieces[] = {"\r\n",
                                  "\n",
                                  "\x1B[",
                                  "\x1B[25;1H",
                                  "\x1B[24;79H",
                                  "\b",
                                  "\t",
                                  "\f",
                                  "\x1B",
                                  "7",
                                  "8",
                                  ";",
                                  "12",
                                  "H",
                                  "\x1B[s",
                                  "\x1B[u",
                                  std::string(1, '\0'),
                                  "\a"};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        while (text.size() < 600) {
            if (gen() % 3 == 0) {
                text += pieces[gen() % std::size(pieces)];
            } else {
                text += std::string(gen() % 170, static_cast<char>('a' + gen() % 26));
            }
        }
        for (const bool keep : {false, true}) {
            CallerCursor whole, cut;
            for (CallerCursor* c : {&whole, &cut}) {
                c->SetRows(24);
                c->SetKeepPicture(keep);
            }
            const std::string sentWhole = Follow(whole, text);
            std::string sentCut;
            for (std::size_t i = 0; i < text.size();) {
                const std::size_t n = std::min<std::size_t>(text.size() - i, 1 + gen() % 7);
                sentCut += Follow(cut, text.substr(i, n));
                i += n;
            }
            EXPECT_EQ(sentCut, sentWhole) << "round " << round;
            EXPECT_EQ(cut.Row(), whole.Row()) << "round " << round;
            EXPECT_EQ(cut.Column(), whole.Column()) << "round " << round;
        }
    }
}
