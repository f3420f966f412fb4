// Rectangles of the local screen, drawn straight into video memory: a box
// of spaces in one colour, the copy of a rectangle through a heap buffer,
// and the one-line upward scroll built on that copy. Nothing here touches
// the caller's screen or the local text cursor.
#include "console/regions.h"

#include <new>
#include <vector>

#include "console/direct_video.h"

namespace tv {

uint8_t MakeAttr(uint8_t fg, uint8_t bg) {
    return static_cast<uint8_t>(fg + 16 * bg);
}

Text MakeLine(int count, char c) {
    if (count <= 0) return Text();
    if (count > 80) return Text(1, c);
    return Text(static_cast<std::size_t>(count), c);
}

void DrawBox(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t fg, uint8_t bg) {
    const uint8_t attr = MakeAttr(fg, bg);
    const Text inside = MakeLine(x2 - x1 - 1, ' ');
    const auto edgeRow = [&](uint8_t y) {
        WriteAt(x1, y, attr, " ");
        WriteAt(static_cast<uint8_t>(x1 + 1), y, attr, inside);
        WriteAt(x2, y, attr, " ");
    };
    edgeRow(y1);
    for (int y = y1 + 1; y <= y2 - 1; ++y) {
        const auto row = static_cast<uint8_t>(y);
        WriteAt(x1, row, attr, " ");
        WriteAt(x2, row, attr, " ");
        WriteAt(static_cast<uint8_t>(x1 + 1), row, attr, inside);
    }
    edgeRow(y2);
}

void CopyRegion(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t toX, uint8_t toY) {
    const int width = x2 - x1 + 1;
    const int height = y2 - y1 + 1;
    if (width <= 0 || height <= 0) return;
    const auto rowBytes = static_cast<std::size_t>(width) * 2;
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(rowBytes * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        return;  // no room for the copy: the rectangle keeps its contents
    }
    // The whole rectangle is read before anything is written, so source and
    // target may overlap.
    for (int i = 0; i < height; ++i) {
        SaveCells(CellAddress(x1, static_cast<uint8_t>(y1 + i)), buffer.data() + i * rowBytes,
                  static_cast<uint16_t>(width));
    }
    for (int i = 0; i < height; ++i) {
        RestoreCells(buffer.data() + i * rowBytes, CellAddress(toX, static_cast<uint8_t>(toY + i)),
                     static_cast<uint16_t>(width));
    }
}

void ScrollRegion(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
    CopyRegion(x1, static_cast<uint8_t>(y1 + 1), x2, y2, x1, y1);
    // The last row loses its characters, keeping its colours; this happens
    // even when the copy could not be made.
    WriteCharsAt(x1, y2, MakeLine(x2 - x1 + 1, ' '));
}

}  // namespace tv
