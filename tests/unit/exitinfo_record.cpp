// The EXITINFO.BBS record: field offsets round-tripped through the file,
// the start-up read, and the minutes to the next forced event.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "console/status_line.h"
#include "door/exitinfo.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/screen.h"
#include "session/session_info.h"
#include "support_files.h"
#include "support_print.h"
#include "support_temp_dir.h"

namespace fs = std::filesystem;
using namespace tv;
namespace xi = tv::exitinfo;

namespace {

using tv::testing::TempDir;
using tv::testing::WriteFile;

// std::mt19937 yields the same sequence for a given seed, so a second call with that seed rebuilds
// the original record for comparison. The noise makes a stray write visible that zero-filled bytes
// could hide.
ExitInfoRecord NoiseRecord(unsigned seed) {
    std::mt19937 gen(seed);
    ExitInfoRecord rec;
    for (auto& b : rec.Bytes) b = static_cast<uint8_t>(gen());
    return rec;
}

// Relative file names in these tests must resolve to dir.path, since files written by bare name
// are read back through that path.
class ExitInfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetTermination();
        ResetSessionInfo();
        ResetStatusLine();
        ResetLocalScreen();
    }
    void TearDown() override {
        SetClockSource(nullptr);
        Status.StatusLineOn = false;
        ResetTermination();
    }
    TempDir dir{"tv_exi"};
};

TEST(ExitInfoRecordLayout, LittleEndianAtTheirOffsets) {
    ExitInfoRecord rec;
    rec.SetU16(xi::kTimeLimit, 0x1234);
    EXPECT_EQ(rec.Bytes[1293], 0x34);
    EXPECT_EQ(rec.Bytes[1294], 0x12);
    // -2 is FFFEh in 16 bits, stored low byte first as FE FF; read as unsigned, the same bytes
    // give 65534.
    rec.SetI16(xi::kTodayMinutes, -2);
    EXPECT_EQ(rec.Bytes[721], 0xFE);
    EXPECT_EQ(rec.Bytes[722], 0xFF);
    EXPECT_EQ(rec.U16(xi::kTodayMinutes), 65534);
    // The value is F8A432EBh, so offset 2 holds EB and offset 5 holds F8.
    rec.SetI32(xi::kTotalCalls, -123456789);
    EXPECT_EQ(rec.Bytes[2], 0xEB);
    EXPECT_EQ(rec.Bytes[5], 0xF8);
    EXPECT_EQ(rec.I32(xi::kTotalCalls), -123456789);
    // A text field is a length byte followed by its characters: the 5 is at 1258 and the text
    // starts at 1259.
    rec.SetStr(xi::kEventTime, 5, "23:30");
    EXPECT_EQ(rec.Bytes[1258], 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rec.Bytes[1259]), 5), "23:30");
    EXPECT_EQ(rec.Raw().size(), 2363u);
}

TEST(ExitInfoRecordLayout, TextsAreCutToTheirField) {
    ExitInfoRecord rec = NoiseRecord(1);
    // The text has 20 characters and the field holds 15, so both the length byte and the contents
    // must stop at 15.
    rec.SetStr(xi::kDataPhone, 15, "555-0100-0199-0123-9");
    EXPECT_EQ(rec.Byte(xi::kDataPhone), 15);
    EXPECT_EQ(rec.Str(xi::kDataPhone, 15), "555-0100-0199-0");
    // The voice phone right after it is untouched.
    EXPECT_EQ(rec.Bytes[xi::kVoicePhone], NoiseRecord(1).Bytes[xi::kVoicePhone]);
    // A length byte above the field's size reads as the size.
    rec.SetByte(xi::kLastTime, 200);
    EXPECT_EQ(rec.Str(xi::kLastTime, 5).size(), 5u);
    // Near the end of the record a text never reads past it.
    rec.SetByte(xi::kRecordSize - 2, 255);
    // The length byte sits at offset 2361 of a 2363-byte record, so just one byte is left for the
    // text, whatever the length claims.
    EXPECT_EQ(rec.Str(xi::kRecordSize - 2, 255).size(), 1u);
}

TEST_F(ExitInfoTest, EveryFieldRoundTripsAndOtherBytesAreKept) {
    // Starting from noise lets the loop at the end tell bytes a setter wrote from bytes it should
    // have left alone.
    const ExitInfoRecord noise = NoiseRecord(42);
    ExitInfoRecord rec = noise;
    rec.SetI32(xi::kTotalCalls, 123456);
    rec.SetStr(xi::kAddress1, 50, "12 Elm Street");
    rec.SetStr(xi::kAddress2, 50, std::string(50, 'b'));
    rec.SetStr(xi::kAddress3, 50, "");
    rec.SetStr(xi::kHandle, 35, "Nightowl");
    rec.SetStr(xi::kDataPhone, 15, "555-0100");
    rec.SetStr(xi::kVoicePhone, 15, "555-0101");
    rec.SetStr(xi::kLastTime, 5, "21:45");
    rec.SetStr(xi::kLastDate, 8, "12-21-26");
    rec.SetByte(xi::kAttribute1, 0x81);
    rec.SetByte(xi::kAttribute2, 0x42);
    // The four flag bytes are consecutive and get 1, 2, 4 and 8, so a mix-up between them would
    // show in the raw comparison.
    for (int i = 0; i < 4; ++i) rec.SetByte(xi::kFlagsA + i, static_cast<uint8_t>(1 << i));
    rec.SetI32(xi::kCredit, -500);
    rec.SetU16(xi::kMsgsPosted, 65000);
    rec.SetU16(xi::kSecurity, 100);
    rec.SetI32(xi::kLastRead, 777);
    rec.SetI32(xi::kNoCalls, 31);
    rec.SetI32(xi::kUploads, 4);
    rec.SetI32(xi::kDownloads, 5);
    rec.SetI32(xi::kUploadsK, 600);
    rec.SetI32(xi::kDownloadsK, 700);
    rec.SetI16(xi::kTodayMinutes, -15);
    rec.SetU16(xi::kScreenLength, 24);
    rec.SetStr(xi::kFirstDate, 8, "01-02-90");
    rec.SetStr(xi::kBirthDate, 8, "03-04-70");
    rec.SetStr(xi::kSubDate, 8, "05-06-27");
    rec.SetByte(xi::kDateFormat, 3);
    rec.SetByte(xi::kEventStatus, 1);
    rec.SetStr(xi::kEventTime, 5, "04:00");
    rec.SetByte(xi::kEventForced, 1);
    rec.SetU16(xi::kTimeLimit, 65531);
    rec.SetU16(xi::kSysopPages, 2);
    rec.SetByte(xi::kRipGraphics, 1);

    WriteFile("EXITINFO.BBS", rec.Raw());
    ExitInfoRecord back;
    ASSERT_TRUE(ReadExitInfoFile((dir.path / "EXITINFO.BBS").string(), back));
    EXPECT_EQ(back.Raw(), rec.Raw());

    EXPECT_EQ(back.I32(xi::kTotalCalls), 123456);
    EXPECT_EQ(back.Str(xi::kAddress1, 50), "12 Elm Street");
    EXPECT_EQ(back.Str(xi::kAddress2, 50), std::string(50, 'b'));
    EXPECT_EQ(back.Str(xi::kAddress3, 50), "");
    EXPECT_EQ(back.Str(xi::kHandle, 35), "Nightowl");
    EXPECT_EQ(back.Str(xi::kDataPhone, 15), "555-0100");
    EXPECT_EQ(back.Str(xi::kVoicePhone, 15), "555-0101");
    EXPECT_EQ(back.Str(xi::kLastTime, 5), "21:45");
    EXPECT_EQ(back.Str(xi::kLastDate, 8), "12-21-26");
    EXPECT_EQ(back.Byte(xi::kAttribute1), 0x81);
    EXPECT_EQ(back.Byte(xi::kAttribute2), 0x42);
    EXPECT_EQ(back.Byte(xi::kFlagsA + 3), 8);
    EXPECT_EQ(back.I32(xi::kCredit), -500);
    EXPECT_EQ(back.U16(xi::kMsgsPosted), 65000);
    EXPECT_EQ(back.U16(xi::kSecurity), 100);
    EXPECT_EQ(back.I32(xi::kLastRead), 777);
    EXPECT_EQ(back.I32(xi::kNoCalls), 31);
    EXPECT_EQ(back.I32(xi::kUploads), 4);
    EXPECT_EQ(back.I32(xi::kDownloads), 5);
    EXPECT_EQ(back.I32(xi::kUploadsK), 600);
    EXPECT_EQ(back.I32(xi::kDownloadsK), 700);
    EXPECT_EQ(back.I16(xi::kTodayMinutes), -15);
    EXPECT_EQ(back.U16(xi::kScreenLength), 24);
    EXPECT_EQ(back.Str(xi::kFirstDate, 8), "01-02-90");
    EXPECT_EQ(back.Str(xi::kBirthDate, 8), "03-04-70");
    EXPECT_EQ(back.Str(xi::kSubDate, 8), "05-06-27");
    EXPECT_EQ(back.Byte(xi::kDateFormat), 3);
    EXPECT_EQ(back.Byte(xi::kEventStatus), 1);
    EXPECT_EQ(back.Str(xi::kEventTime, 5), "04:00");
    EXPECT_EQ(back.Byte(xi::kEventForced), 1);
    EXPECT_EQ(back.U16(xi::kTimeLimit), 65531);
    EXPECT_EQ(back.U16(xi::kSysopPages), 2);
    EXPECT_EQ(back.Byte(xi::kRipGraphics), 1);

    // The setters changed nothing outside the fields of the layout.
    struct Field {
        std::size_t off, width;
    };
    // Offset and width in bytes; a text field is one wider than its capacity because of the length
    // byte, as with 50 characters in 51 bytes. A new field set above needs its entry here.
    const Field fields[] = {
        {2, 4},    {354, 51}, {405, 51}, {456, 51}, {507, 36}, {628, 16}, {644, 16}, {660, 6},
        {666, 9},  {675, 6},  {681, 4},  {689, 2},  {691, 2},  {693, 4},  {697, 4},  {701, 4},
        {705, 4},  {709, 4},  {713, 4},  {721, 2},  {723, 2},  {1128, 9}, {1137, 9}, {1146, 9},
        {1157, 1}, {1257, 1}, {1258, 6}, {1266, 1}, {1293, 2}, {1303, 2}, {2276, 1}};
    // A byte that still equals the noise is skipped, so a write of the same value goes unnoticed.
    // Ranges are half open: {2, 4} covers offsets 2 to 5.
    for (std::size_t i = 0; i < xi::kRecordSize; ++i) {
        if (back.Bytes[i] == noise.Bytes[i]) continue;
        bool inField = false;
        for (const Field& f : fields) inField = inField || (i >= f.off && i < f.off + f.width);
        EXPECT_TRUE(inField) << "offset " << i << " changed";
    }
}

TEST_F(ExitInfoTest, ReadsOnlyTheFirstRecordOfALongerFile) {
    const ExitInfoRecord first = NoiseRecord(7);
    WriteFile("EXITINFO.BBS", std::string(first.Raw()) + std::string(500, 'z'));
    ExitInfoRecord back;
    ASSERT_TRUE(ReadExitInfoFile((dir.path / "EXITINFO.BBS").string(), back));
    EXPECT_EQ(back.Raw(), first.Raw());
}

TEST_F(ExitInfoTest, ShortOrMissingFileIsNotARecord) {
    // One byte below the record size is already too short; there is no partial read that counts as
    // success.
    WriteFile("EXITINFO.BBS", std::string(xi::kRecordSize - 1, 'x'));
    ExitInfoRecord back;
    EXPECT_FALSE(ReadExitInfoFile((dir.path / "EXITINFO.BBS").string(), back));
    EXPECT_FALSE(ReadExitInfoFile((dir.path / "NOSUCH.BBS").string(), back));
}

TEST_F(ExitInfoTest, StartupReadTakesRipAndFlags) {
    ExitInfoRecord rec;
    rec.SetByte(xi::kRipGraphics, 1);
    // Bit 0 is the first mark and bit 7 the last: 5 gives X-X-----, 1 gives X-------, and 128
    // gives -------X.
    rec.SetByte(xi::kFlagsA, 5);
    rec.SetByte(xi::kFlagsA + 1, 1);
    rec.SetByte(xi::kFlagsA + 2, 128);
    rec.SetByte(xi::kFlagsA + 3, 255);
    WriteFile("exitinfo.bbs", rec.Raw());
    EXPECT_EQ(RunProgram([] { ReadExitInfoAtStartup("EXITINFO.BBS"); }), 0);
    EXPECT_TRUE(Session.RipMode);
    EXPECT_EQ(Session.FlagsA, "X-X-----");
    EXPECT_EQ(Session.FlagsB, "X-------");
    EXPECT_EQ(Session.FlagsC, "-------X");
    EXPECT_EQ(Session.FlagsD, "XXXXXXXX");
    EXPECT_EQ(Session.ExitInfo.Raw(), rec.Raw());
}

TEST_F(ExitInfoTest, StartupReadOfShortFileIsADiskReadError) {
    // The 01h bytes would show up as flags if the partial data were used, but FlagsA stays empty.
    // Unlike ReadExitInfoFile, which returns false for a short file, the start-up read ends the
    // program.
    WriteFile("EXITINFO.BBS", std::string(1000, '\x01'));
    EXPECT_EQ(RunProgram([] { ReadExitInfoAtStartup("EXITINFO.BBS"); }), rterr::kDiskRead);
    EXPECT_FALSE(Session.RipMode);
    EXPECT_EQ(Session.FlagsA, "");
}

TEST_F(ExitInfoTest, StartupReadOfMissingFileEndsWithCode5) {
    EXPECT_EQ(RunProgram([] { ReadExitInfoAtStartup("EXITINFO.BBS"); }), 5);
}

struct EventCase {
    const char* eventTime;
    int hour, minute;
    uint8_t status, forced;
    int expected;
};

// The casts to int matter because a stream prints uint8_t as a character.
void PrintTo(const EventCase& c, std::ostream* os) {
    *os << "event " << tv::testing::Quoted(c.eventTime) << " (status " << int(c.status)
        << ", forced " << int(c.forced) << ") at " << c.hour << (c.minute < 10 ? ":0" : ":")
        << c.minute;
}

class NextEvent : public ExitInfoTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(NextEvent, MinutesWithFiveMinuteMargin) {
    const EventCase c = GetParam();
    ExitInfoRecord rec;
    rec.SetByte(xi::kEventStatus, c.status);
    rec.SetStr(xi::kEventTime, 5, c.eventTime);
    rec.SetByte(xi::kEventForced, c.forced);
    fs::create_directory("node");
    WriteFile("node/EXITINFO.BBS", rec.Raw());
    Session.DropFileDir = (dir.path / "node").string() + "\\";
    // The case is captured by value because the clock source stays installed until TearDown, after
    // the locals of this body are gone. Second 59 shows that seconds do not round the result.
    SetClockSource([c] {
        DosDateTime t;
        t.Hour = c.hour;
        t.Minute = c.minute;
        t.Second = 59;
        return t;
    });
    int16_t result = 0;
    EXPECT_EQ(RunProgram([&] { result = MinutesToNextEvent(); }), 0);
    EXPECT_EQ(result, c.expected);
}

// The result is the gap from now to the event, plus 1440 if the event time is already past, less a
// margin of 5. 00:10 at 23:50 is 20 minutes away and gives 15; 11:59 at 12:00 is 1439 away and
// gives 1434. The margin is not taken from small gaps: 7 gives 2, but 6 and 5 stay as they are,
// and 0 gives 1. The status must be 1 and forced nonzero, otherwise the answer is 1440.
INSTANTIATE_TEST_SUITE_P(
    ExitInfo, NextEvent,
    ::testing::Values(EventCase{"23:30", 23, 0, 1, 1, 25}, EventCase{"00:10", 23, 50, 1, 1, 15},
                      EventCase{"12:00", 12, 0, 1, 1, 1}, EventCase{"12:06", 12, 0, 1, 1, 6},
                      EventCase{"12:07", 12, 0, 1, 1, 2}, EventCase{"12:05", 12, 0, 1, 1, 5},
                      EventCase{"11:59", 12, 0, 1, 1, 1434}, EventCase{"04:00", 3, 0, 1, 2, 55},
                      // No enabled forced event.
                      EventCase{"23:30", 23, 0, 1, 0, 1440}, EventCase{"23:30", 23, 0, 0, 1, 1440},
                      EventCase{"23:30", 23, 0, 2, 1, 1440},
                      // An unconvertible part counts as 0: "1x" hours, "3y" minutes.
                      EventCase{"1x:30", 0, 0, 1, 1, 25}, EventCase{"02:3y", 1, 0, 1, 1, 55},
                      EventCase{"", 23, 0, 1, 1, 55}));

TEST_F(ExitInfoTest, UnreadableRecordMeansNoEvent) {
    // DropFileDir is empty after the reset, so the file in the working directory is read. A short
    // record yields the no-event value 1440 with exit code 0, whereas a missing file ends the
    // program with code 5.
    WriteFile("EXITINFO.BBS", "short");
    int16_t result = 0;
    EXPECT_EQ(RunProgram([&] { result = MinutesToNextEvent(); }), 0);
    EXPECT_EQ(result, 1440);
}

TEST_F(ExitInfoTest, MissingFileWhenAskedForTheEventEndsWithCode5) {
    EXPECT_EQ(RunProgram([] { MinutesToNextEvent(); }), 5);
}

TEST_F(ExitInfoTest, NextEventRedrawsTheStatusLineWhenOn) {
    // The default record has no enabled event, yet the call must still redraw. The checked byte is
    // the attribute of the first cell in row 24.
    WriteFile("EXITINFO.BBS", ExitInfoRecord{}.Raw());
    Status.StatusLineOn = true;
    EXPECT_EQ(RunProgram([] { MinutesToNextEvent(); }), 0);
    EXPECT_EQ(Screen.Cells[23 * kScreenCols * 2 + 1], 0x70);
}

}  // namespace
