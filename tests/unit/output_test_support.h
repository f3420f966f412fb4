// Shared pieces of the output, interpreter, console and status-line tests:
// a caller link that records what the caller receives, a fixed clock that
// keeps the supervision quiet, and readers for the local screen's cells.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/status_line.h"
#include "door/kit_startup.h"
#include "door/session_info.h"
#include "platform/caller_link.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "term/ansi.h"
#include "term/output.h"
#include "term/supervision.h"

namespace tvtest {

// Records every byte offered to the caller. Block sends can be limited to
// a few bytes per call, and the carrier can drop after a number of calls.
class RecordingLink : public tv::CallerLink {
  public:
    std::string received;
    int blockCalls = 0;
    int byteCalls = 0;
    std::size_t blockLimit = static_cast<std::size_t>(-1);
    int carrierCalls = -1;  // block sends after which the carrier drops (-1: never)

    bool Attach() override { return true; }
    void EnableFlowControl() override {}
    tv::LinkStatus Status() override {
        tv::LinkStatus s;
        s.Carrier = carrierCalls < 0 || blockCalls < carrierCalls;
        return s;
    }
    int Receive() override { return -1; }
    bool SendByte(uint8_t b) override {
        ++byteCalls;
        received.push_back(static_cast<char>(b));
        return true;
    }
    std::size_t SendBlock(const uint8_t* data, std::size_t len) override {
        ++blockCalls;
        const std::size_t n = len < blockLimit ? len : blockLimit;
        received.append(reinterpret_cast<const char*>(data), n);
        return n;
    }
    bool Flush() override { return true; }
    void WaitWritable(int) override {}
    int WaitFd() const override { return -1; }
    void Restore() override {}
};

inline tv::DosDateTime FixedNow() {
    tv::DosDateTime t;
    t.Year = 2026;
    t.Month = 3;
    t.Day = 14;
    t.Hour = 12;
    t.Minute = 34;
    t.Second = 56;
    return t;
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
    const tv::DosDateTime now = FixedNow();
    tv::Supervision.LastTick = static_cast<uint16_t>((now.Minute * 60 + now.Second) / 5);
    tv::Supervision.LastMinute = static_cast<uint16_t>(now.Hour * 60 + now.Minute);
    tv::Link.reset();
}

// Makes the session remote with a recording link; returns the link.
inline RecordingLink& AttachRecordingLink() {
    auto link = std::make_unique<RecordingLink>();
    RecordingLink& ref = *link;
    tv::Link = std::move(link);
    tv::Session.LocalMode = false;
    return ref;
}

inline uint8_t CharAt(int col, int row) {
    return tv::Screen.Cells[static_cast<std::size_t>((row - 1) * 160 + (col - 1) * 2)];
}

inline uint8_t AttrAt(int col, int row) {
    return tv::Screen.Cells[static_cast<std::size_t>((row - 1) * 160 + (col - 1) * 2 + 1)];
}

// The characters of columns from..to of a row.
inline std::string RowText(int row, int from = 1, int to = 80) {
    std::string s;
    for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(CharAt(c, row)));
    return s;
}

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
