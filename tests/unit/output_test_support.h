// Shared pieces of the output, interpreter, console and status-line tests:
// a caller link that records what the caller receives, a fixed clock that
// keeps the supervision quiet, and readers for the local screen's cells.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/status_line.h"
#include "door/kit_startup.h"
#include "platform/caller_link.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "session/session_info.h"
#include "support_clock.h"
#include "support_fake_link.h"
#include "support_screen.h"
#include "term/ansi.h"
#include "term/caller_colors.h"
#include "term/output.h"
#include "term/supervision.h"

namespace tvtest {

// Records every byte offered to the caller. Block sends can be limited to
// a few bytes per call, and the carrier can drop after a number of calls.
class RecordingLink : public tv::testing::FakeLink {
  public:
    int blockCalls = 0;
    int byteCalls = 0;
    std::size_t blockLimit = static_cast<std::size_t>(-1);
    int carrierCalls = -1;  // block sends after which the carrier drops (-1: never)

    tv::LinkStatus Status() override {
        tv::LinkStatus s;
        s.Carrier = carrierCalls < 0 || blockCalls < carrierCalls;
        return s;
    }
    bool SendByte(uint8_t b) override {
        ++byteCalls;
        return FakeLink::SendByte(b);
    }
    std::size_t SendBlock(const uint8_t* data, std::size_t len) override {
        ++blockCalls;
        return FakeLink::SendBlock(data, len < blockLimit ? len : blockLimit);
    }
};

inline tv::DosDateTime FixedNow() {
    return tv::testing::ClockTime(2026, 3, 14, 12, 34, 56);
}

// Every piece of kit state these tests touch, back to its start-up value;
// the clock stands still and the supervision has already seen this second,
// so CheckSession neither ticks nor redraws.
inline void ResetKitForOutputTests() {
    tv::SetClockSource([] { return FixedNow(); });
    tv::ResetSessionInfo();
    tv::Output = tv::OutputState{};
    tv::Ansi = tv::AnsiState{};
    tv::ResetStatusLine();
    tv::ResetLocalScreen();
    tv::Kit = tv::KitState{};
    tv::ProgramName.clear();
    tv::Supervision = tv::SupervisionState{};
    tv::testing::SupervisionHasSeen(FixedNow());
    tv::Link.reset();
}

// Makes the session remote with a recording link; returns the link.
inline RecordingLink& AttachRecordingLink() {
    auto link = std::make_unique<RecordingLink>();
    RecordingLink& ref = *link;
    tv::Link = std::move(link);
    tv::Session.LocalMode = false;
    // A fresh terminal for the colour rewrite too, in CP437.
    tv::CallerColorRewrite().Reset();
    tv::CallerColorRewrite().SetUtf8(false);
    return ref;
}

using tv::testing::AttrAt;
using tv::testing::CharAt;
using tv::testing::RowText;

// Fills every cell of a row with one character and attribute.
inline void FillRow(int row, char ch, uint8_t attr) {
    for (int c = 1; c <= 80; ++c) {
        const auto i = static_cast<std::size_t>((row - 1) * 160 + (c - 1) * 2);
        tv::Screen.Cells[i] = static_cast<uint8_t>(ch);
        tv::Screen.Cells[i + 1] = attr;
    }
}

class KitOutputTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetKitForOutputTests(); }
    void TearDown() override {
        ResetKitForOutputTests();
        tv::SetClockSource({});
    }
};

}  // namespace tvtest
