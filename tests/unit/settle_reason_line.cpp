// The local reason line of an abnormal end ("■ Carrier lost" and the
// others) starts on a line of its own, wherever the cursor was left.
#include <gtest/gtest.h>

#include "game/session_end.h"
#include "platform/screen.h"
#include "settle_fixture.h"
#include "term/output.h"

namespace tv {
namespace {

using testing::GameDirTest;
using testing::MakeExitInfo;

class ReasonLine : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        SetUpCallerInPlay(30);
        Write("node/EXITINFO.BBS", std::string(MakeExitInfo(60, 0).Raw()));
    }
};

TEST_F(ReasonLine, StartsOnAFreshLine) {
    const struct {
        uint8_t code;
        const char* reason;
    } cases[] = {{1, "\xFE Carrier lost"},
                 {3, "\xFE User inactive"},
                 {5, "\xFE EXITINFO.BBS file not found!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.code));
        ResetLocalScreen();
        Game.SessionEnded = false;
        // A prompt left the cursor inside the row.
        LocalPrintText(0, 7, 0, "Your choice: ");
        EndSession(c.code);
        EXPECT_EQ(ScreenRow(1), "Your choice:") << ScreenDump();
        EXPECT_EQ(ScreenRow(2), c.reason) << ScreenDump();
    }
    // At the start of a row no empty line comes first.
    ResetLocalScreen();
    Game.SessionEnded = false;
    EndSession(2);
    EXPECT_EQ(ScreenRow(1), "\xFE Time limit exceeded") << ScreenDump();
}

}  // namespace
}  // namespace tv
