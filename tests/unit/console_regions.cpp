// Direct video writes and the screen rectangles built on them: the status
// bar box, copies through the heap buffer (overlapping, and with no memory
// for the buffer), the scroll above the status line, and writes that run on
// into the next row or reach the end of video memory.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "console/direct_video.h"
#include "console/regions.h"
#include "output_test_support.h"

// The heap can be made to refuse one allocation size, so that a copy finds
// no room for its buffer. The replacement pair works on malloc and free,
// which the compiler cannot see through once it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Size in bytes of the one allocation to refuse; 0 refuses nothing. It is atomic because the
// operator new that reads it serves the whole program and may run on any thread.
std::atomic<std::size_t> gRefusedSize{0};
}

// Replaces the global operator for the entire test program, not just for this file's tests.
// malloc(0) may return null, which would look like a failure, so an empty request asks for one
// byte.
void* operator new(std::size_t n) {
    if (n != 0 && n == gRefusedSize.load()) throw std::bad_alloc();
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
// The compiler may call this sized form instead of the plain one, so both must hand the memory
// back to free to match the malloc above.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace tv;
using namespace tvtest;

namespace {

class RegionTest : public KitOutputTest {
  protected:
    // Row r holds the letter 'A' + r - 1 in attribute r (rows 1-25).
    static void FillDistinct() {
        // Letter and attribute both differ from row to row, so a check can tell where a cell came
        // from and whether its colour moved with it.
        for (int r = 1; r <= 25; ++r)
            FillRow(r, static_cast<char>('A' + r - 1), static_cast<uint8_t>(r));
    }
    void TearDown() override {
        // Lifts the refusal even when a test ended early, before the base class or a later test
        // allocates anything.
        gRefusedSize = 0;
        KitOutputTest::TearDown();
    }
};

// The foreground comes first in the call but lands in the low four bits: 15 on 1 gives 1 * 16 + 15
// = 0x1F.
TEST(MakeAttr, ForegroundLowBackgroundHigh) {
    EXPECT_EQ(MakeAttr(0, 7), 0x70);
    EXPECT_EQ(MakeAttr(15, 1), 0x1F);
    EXPECT_EQ(MakeAttr(14, 0), 0x0E);
}

TEST(MakeLine, CountsAndTheLimitOf80) {
    EXPECT_EQ(MakeLine(0, ' '), "");
    EXPECT_EQ(MakeLine(-1, ' '), "");
    EXPECT_EQ(MakeLine(5, '-'), "-----");
    EXPECT_EQ(MakeLine(80, ' '), std::string(80, ' '));
    // A count above 80 is not cut to 80; it gives a single character.
    EXPECT_EQ(MakeLine(81, '*'), "*");
}

TEST_F(RegionTest, CellAddressFollowsTheVideoBuffer) {
    VideoAddress a = CellAddress(1, 1);
    EXPECT_EQ(a.Segment, 0xB800);
    EXPECT_EQ(a.Offset, 0);
    a = CellAddress(80, 25);
    // Row 25 starts at 24 * 160 = 3840 and column 80 adds 79 * 2 = 158, which makes 3998, the last
    // cell of the page.
    EXPECT_EQ(a.Offset, 3998);
    Kit.VideoSegment = 0xB000;
    Kit.VideoOffset = 0x100;
    a = CellAddress(3, 2);
    EXPECT_EQ(a.Segment, 0xB000);
    EXPECT_EQ(a.Offset, 0x100 + 160 + 4);
}

TEST_F(RegionTest, StatusBarBox) {
    FillDistinct();
    ConGotoXY(17, 9);
    ConSetAttr(0x1E);
    DrawBox(1, 24, 80, 25, 0, 7);
    for (int r = 24; r <= 25; ++r) {
        EXPECT_EQ(RowText(r), std::string(80, ' ')) << r;
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(AttrAt(c, r), 0x70) << c << ',' << r;
    }
    EXPECT_EQ(RowText(23), std::string(80, 'W'));
    EXPECT_EQ(AttrAt(80, 23), 23);
    // The ordinary output's cursor and colour are left alone.
    EXPECT_EQ(ConWhereX(), 17);
    EXPECT_EQ(ConWhereY(), 9);
    EXPECT_EQ(Screen.TextAttr, 0x1E);
}

TEST_F(RegionTest, BoxCoversExactlyItsRectangle) {
    FillDistinct();
    DrawBox(10, 5, 20, 8, 15, 1);
    // The loops reach one cell past the box on each side, so a box that is one row or column too
    // large fails as surely as one that is too small.
    for (int r = 4; r <= 9; ++r) {
        for (int c = 9; c <= 21; ++c) {
            const bool inside = r >= 5 && r <= 8 && c >= 10 && c <= 20;
            EXPECT_EQ(CharAt(c, r), inside ? ' ' : 'A' + r - 1) << c << ',' << r;
            EXPECT_EQ(AttrAt(c, r), inside ? 0x1F : r) << c << ',' << r;
        }
    }
}

TEST_F(RegionTest, ScrollAboveTheStatusLine) {
    FillDistinct();
    // Rows 2 to 23 move up by one, text and colours together, so row r then shows the letter and
    // attribute of row r + 1. Rows 24 and 25 lie outside and must stay.
    ScrollRegion(1, 1, 80, 23);
    for (int r = 1; r <= 22; ++r) {
        EXPECT_EQ(RowText(r), std::string(80, static_cast<char>('A' + r))) << r;
        EXPECT_EQ(AttrAt(1, r), r + 1) << r;
    }
    // Row 23 keeps its colours, its characters are gone.
    EXPECT_EQ(RowText(23), std::string(80, ' '));
    EXPECT_EQ(AttrAt(1, 23), 23);
    EXPECT_EQ(AttrAt(80, 23), 23);
    EXPECT_EQ(RowText(24), std::string(80, 'X'));
    EXPECT_EQ(RowText(25), std::string(80, 'Y'));
}

TEST_F(RegionTest, ScrollOfAnInnerRectangle) {
    FillDistinct();
    ScrollRegion(10, 5, 20, 10);
    for (int r = 5; r <= 10; ++r) {
        for (int c = 9; c <= 21; ++c) {
            const bool inside = c >= 10 && c <= 20;
            char ch = static_cast<char>('A' + r - 1);
            uint8_t attr = static_cast<uint8_t>(r);
            // Rows 5 to 9 take over the row below them, while row 10 has nothing to take from and
            // only loses its characters, keeping attribute 10. Columns 9 and 21 check that the
            // neighbours stay put.
            if (inside && r < 10) {
                ch = static_cast<char>('A' + r);
                attr = static_cast<uint8_t>(r + 1);
            } else if (inside) {
                ch = ' ';
            }
            EXPECT_EQ(CharAt(c, r), ch) << c << ',' << r;
            EXPECT_EQ(AttrAt(c, r), attr) << c << ',' << r;
        }
    }
    EXPECT_EQ(RowText(11), std::string(80, 'K'));
}

TEST_F(RegionTest, ScrollWithoutMemoryOnlyBlanksTheLastRow) {
    FillDistinct();
    // The size of the copy's buffer: 80 columns by 22 rows by 2 bytes, 3520 in all. It has to
    // match exactly, or the allocation succeeds and the test no longer covers the failure.
    gRefusedSize = 80 * 22 * 2;
    ScrollRegion(1, 1, 80, 23);
    // Reset before the checks, since their strings and messages use the same heap. The failed copy
    // must be skipped quietly, with no exception leaving ScrollRegion.
    gRefusedSize = 0;
    for (int r = 1; r <= 22; ++r)
        EXPECT_EQ(RowText(r), std::string(80, static_cast<char>('A' + r - 1))) << r;
    EXPECT_EQ(RowText(23), std::string(80, ' '));
    EXPECT_EQ(AttrAt(40, 23), 23);
}

TEST_F(RegionTest, OverlappingCopiesReadBeforeTheyWrite) {
    struct Copy {
        uint8_t x1, y1, x2, y2, toX, toY;
    };
    const Copy copies[] = {
        {1, 1, 10, 3, 3, 2},     // down and right, overlapping
        {5, 5, 30, 12, 1, 4},    // up and left, overlapping
        {1, 2, 80, 23, 1, 1},    // the scroll's copy
        {60, 20, 70, 22, 2, 2},  // apart
    };
    for (const auto& cp : copies) {
        ResetKitForOutputTests();
        // Multiplying by 7 gives neighbouring cells and rows different bytes, so reading a cell
        // that the copy has already overwritten shows up.
        for (int i = 0; i < kScreenBytes; ++i)
            Screen.Cells[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i * 7);
        const auto before = Screen.Cells;
        CopyRegion(cp.x1, cp.y1, cp.x2, cp.y2, cp.toX, cp.toY);
        auto expected = before;
        for (int r = 0; r <= cp.y2 - cp.y1; ++r) {
            for (int c = 0; c <= cp.x2 - cp.x1; ++c) {
                const int from = (cp.y1 + r - 1) * 160 + (cp.x1 + c - 1) * 2;
                const int to = (cp.toY + r - 1) * 160 + (cp.toX + c - 1) * 2;
                // Reads from the untouched snapshot, never from expected, so overlap cannot affect
                // the reference. In the first copy, column 1 of row 1 is byte 0 and goes to column
                // 3 of row 2, byte 160 + 4 = 164.
                expected[static_cast<std::size_t>(to)] = before[static_cast<std::size_t>(from)];
                expected[static_cast<std::size_t>(to + 1)] =
                    before[static_cast<std::size_t>(from + 1)];
            }
        }
        // The unary plus turns the uint8_t coordinates into ints; without it they would print as
        // characters.
        EXPECT_EQ(Screen.Cells, expected)
            << +cp.x1 << ',' << +cp.y1 << " to " << +cp.toX << ',' << +cp.toY;
    }
}

TEST_F(RegionTest, WriteAtRunsOnIntoTheNextRow) {
    // Video memory has no gap between rows, so the cell after column 80 of row 5 is column 1 of
    // row 6. Unlike ordinary output, the write leaves the cursor where it was.
    WriteAt(79, 5, 0x4E, "ABCD");
    EXPECT_EQ(CharAt(79, 5), 'A');
    EXPECT_EQ(CharAt(80, 5), 'B');
    EXPECT_EQ(CharAt(1, 6), 'C');
    EXPECT_EQ(CharAt(2, 6), 'D');
    EXPECT_EQ(CharAt(3, 6), ' ');
    for (int c : {79, 80}) EXPECT_EQ(AttrAt(c, 5), 0x4E);
    for (int c : {1, 2}) EXPECT_EQ(AttrAt(c, 6), 0x4E);
    EXPECT_EQ(AttrAt(3, 6), 0x07);
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 1);
}

TEST_F(RegionTest, WriteAtStopsAtTheEndOfVideoMemory) {
    const auto before = Screen.Cells;
    // A lands at byte 3996 and B at 3998, the last cell; C and D have no place and are dropped.
    // The next call replaces B with x but keeps its colour 0x4E, and y and z are dropped in turn.
    WriteAt(79, 25, 0x4E, "ABCD");
    WriteCharsAt(80, 25, "xyz");
    auto expected = before;
    expected[3996] = 'A';
    expected[3997] = 0x4E;
    expected[3998] = 'x';
    expected[3999] = 0x4E;
    EXPECT_EQ(Screen.Cells, expected);
}

TEST_F(RegionTest, WriteCharsAtKeepsTheColours) {
    FillRow(7, 'z', 0x5A);
    WriteCharsAt(1, 7, std::string(80, ' '));
    EXPECT_EQ(RowText(7), std::string(80, ' '));
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(AttrAt(c, 7), 0x5A) << c;
}

TEST_F(RegionTest, EmptyTextsWriteNothing) {
    FillDistinct();
    const auto before = Screen.Cells;
    WriteAt(5, 5, 0x70, "");
    WriteCharsAt(5, 5, "");
    EXPECT_EQ(Screen.Cells, before);
}

TEST_F(RegionTest, ControlCharactersArePlacedAsGlyphs) {
    // Carriage return, line feed and bell each take up a cell like any letter; none of them moves
    // the position or rings.
    WriteAt(1, 1, 0x07, "\x01\r\n\x07");
    EXPECT_EQ(RowText(1, 1, 4), "\x01\r\n\x07");
    EXPECT_EQ(Screen.Bells, 0u);
}

TEST_F(RegionTest, MonochromeAndOffsetBuffers) {
    Kit.VideoSegment = kMonoVideoSegment;
    WriteAt(1, 1, 0x07, "M");
    EXPECT_EQ(CharAt(1, 1), 'M');
    Kit.VideoSegment = kColorVideoSegment;
    // The offset is in bytes, so 160 moves cell 1,1 to the start of row 2 on the screen.
    Kit.VideoOffset = 160;  // a buffer that starts one row further on
    WriteAt(1, 1, 0x07, "O");
    EXPECT_EQ(CharAt(1, 2), 'O');
}

TEST_F(RegionTest, SaveAndRestoreCells) {
    FillRow(3, 'q', 0x31);
    std::array<uint8_t, 20> buf{};
    // The count is in cells, not bytes: ten cells fill the 20-byte buffer with characters and
    // attributes in turn. Column 11 of row 10 later shows that the restore stops after ten as
    // well.
    SaveCells(CellAddress(5, 3), buf.data(), 10);
    EXPECT_EQ(buf[0], 'q');
    EXPECT_EQ(buf[1], 0x31);
    RestoreCells(buf.data(), CellAddress(1, 10), 10);
    EXPECT_EQ(RowText(10, 1, 11), std::string(10, 'q') + " ");
    EXPECT_EQ(AttrAt(10, 10), 0x31);
    EXPECT_EQ(AttrAt(11, 10), 0x07);
}

}  // namespace
