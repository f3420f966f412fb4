// The caller's colour sequences on the way out: resets that leave light
// grey on black, and for a UTF-8 caller the bright colour codes instead of
// bold; everything else untouched, also sequences cut between two writes.
#include "term/caller_colors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tv;

namespace {

std::string Out(CallerColors& c, const std::string& text) {
    std::string out;
    return c.Apply(text, out) ? out : text;
}

struct Case {
    const char* what;
    std::vector<std::string> writes;  // in order, each through the rewrite
    std::string cp437;                // what a CP437 caller receives
    std::string utf8;                 // what a UTF-8 caller receives
};

const Case kCases[] = {
    // The door's own colour selections: a CP437 caller gets them as they are.
    {"bright white", {"\x1B[0;1;37;40m"}, "\x1B[0;1;37;40m", "\x1B[0;97;40m"},
    {"grey on blue", {"\x1B[0;0;37;44m"}, "\x1B[0;0;37;44m", "\x1B[0;0;37;44m"},
    {"blinking bright red", {"\x1B[1;5;31;40m"}, "\x1B[1;5;31;40m", "\x1B[5;91;40m"},
    {"blinking grey on red", {"\x1B[0;5;37;41m"}, "\x1B[0;5;37;41m", "\x1B[0;5;37;41m"},
    // Resets of every spelling.
    {"reset", {"\x1B[0m"}, "\x1B[0;37;40m", "\x1B[0;37;40m"},
    {"empty reset", {"\x1B[m"}, "\x1B[0;37;40m", "\x1B[0;37;40m"},
    {"reset then colour", {"\x1B[0;33m"}, "\x1B[0;33;40m", "\x1B[0;33;40m"},
    {"reset then background", {"\x1B[0;44m"}, "\x1B[0;44;37m", "\x1B[0;37;44m"},
    {"default colours",
     {"\x1B[1;33m", "\x1B[39;49m"},
     "\x1B[1;33m\x1B[37;40m",
     "\x1B[93m\x1B[97;40m"},
    {"reset in the middle", {"\x1B[33;0;1m"}, "\x1B[33;0;1;37;40m", "\x1B[0;97;40m"},
    // Bold stays on across sequences until a reset, as on a BBS terminal.
    {"bold carried",
     {"\x1B[0;1;37;44m", "x", "\x1B[34;40m", "[", "\x1B[33m"},
     "\x1B[0;1;37;44mx\x1B[34;40m[\x1B[33m",
     "\x1B[0;97;44mx\x1B[94;40m[\x1B[93m"},
    {"bold alone", {"\x1B[0;30m", "\x1B[1m"}, "\x1B[0;30;40m\x1B[1m", "\x1B[0;30;40m\x1B[90m"},
    {"bold off", {"\x1B[1;36m", "\x1B[22m"}, "\x1B[1;36m\x1B[22m", "\x1B[96m\x1B[22;36m"},
    // Bright codes and extended colours pass as they are.
    {"aixterm", {"\x1B[0;93;104m"}, "\x1B[0;93;104m", "\x1B[0;93;104m"},
    {"256 colours", {"\x1B[0;38;5;0;48;5;0m"}, "\x1B[0;38;5;0;48;5;0m", "\x1B[0;38;5;0;48;5;0m"},
    {"true colour", {"\x1B[38;2;0;0;0m"}, "\x1B[38;2;0;0;0m", "\x1B[38;2;0;0;0m"},
    {"sub-parameters", {"\x1B[0;4:3m"}, "\x1B[0;4:3;37;40m", "\x1B[0;4:3;37;40m"},
    // Other sequences and texts are left alone.
    {"cursor and clear",
     {"\x1B[2J\x1B[H\x1B[17;33H\x1B[4C"},
     "\x1B[2J\x1B[H\x1B[17;33H\x1B[4C",
     "\x1B[2J\x1B[H\x1B[17;33H\x1B[4C"},
    {"private", {"\x1B[?25l\x1B[>0m"}, "\x1B[?25l\x1B[>0m", "\x1B[?25l\x1B[>0m"},
    {"other escapes",
     {"\x1B"
      "7\x1B"
      "8\x1B[!"},
     "\x1B"
     "7\x1B"
     "8\x1B[!",
     "\x1B"
     "7\x1B"
     "8\x1B[!"},
    {"text", {"\xC9\xCD\xBB hi \x05"}, "\xC9\xCD\xBB hi \x05", "\xC9\xCD\xBB hi \x05"},
    // A sequence cut between writes goes out as it stands.
    {"cut after ESC",
     {"a\x1B", "[0m", "\x1B[0m"},
     "a\x1B[0m\x1B[0;37;40m",
     "a\x1B[0m\x1B[0;37;40m"},
    {"cut inside",
     {"\x1B[0", "m b", "\x1B[0m"},
     "\x1B[0m b\x1B[0;37;40m",
     "\x1B[0m b\x1B[0;37;40m"},
    // The terminal query has no final letter; the next sequence ends it.
    {"query left open", {"\x1B[!", "\x1B[0m"}, "\x1B[!\x1B[0;37;40m", "\x1B[!\x1B[0;37;40m"},
};

}  // namespace

TEST(CallerColors, EachSequenceAsTheCallerReceivesIt) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        for (const bool utf8 : {false, true}) {
            CallerColors colors;
            colors.Reset();
            colors.SetUtf8(utf8);
            std::string got;
            for (const std::string& w : c.writes) got += Out(colors, w);
            EXPECT_EQ(got, utf8 ? c.utf8 : c.cp437) << (utf8 ? "UTF-8" : "CP437");
        }
    }
}

TEST(CallerColors, ASwitchToUtf8KeepsTheBoldAlreadyOn) {
    // AUTO settles on UTF-8 after the first colours went out as CP437.
    CallerColors colors;
    colors.Reset();
    EXPECT_EQ(Out(colors, "\x1B[0;1;33;40m"), "\x1B[0;1;33;40m");
    colors.SetUtf8(true);
    EXPECT_EQ(Out(colors, "\x1B[32m"), "\x1B[92m");
    colors.Reset();
    EXPECT_EQ(Out(colors, "\x1B[32m"), "\x1B[32m");
}
