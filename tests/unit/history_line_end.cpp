// A history whose last line has no line end (a sysop's editor, a copy from
// another system) still gets the new result on a line of its own.
#include <gtest/gtest.h>

#include "game/history.h"
#include "settle_fixture.h"

namespace tv {
namespace {

using testing::GameDirTest;

class HistoryLineEnd : public GameDirTest {};

TEST_F(HistoryLineEnd, TheNewLineNeverJoinsTheLastOne) {
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"Al lost 6 minutes", "Al lost 6 minutes\r\nJohn Smith won 12 minutes\r\n"},
        {"Al lost 6 minutes\r", "Al lost 6 minutes\r\nJohn Smith won 12 minutes\r\n"},
        {"Al lost 6 minutes\n", "Al lost 6 minutes\nJohn Smith won 12 minutes\r\n"},
        {"Al lost 6 minutes\r\n", "Al lost 6 minutes\r\nJohn Smith won 12 minutes\r\n"},
        {"", "John Smith won 12 minutes\r\n"},
    };
    Session.UserName = "JOHN SMITH";
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.before)));
        Write("TLVN.HST", c.before);
        AddHistory(true, 12);
        EXPECT_EQ(Read("TLVN.HST").value_or(""), c.after);
    }
}

}  // namespace
}  // namespace tv
