// Direct writes into the local screen's video memory. They never move the
// cursor, never scroll and leave the colour of the ordinary output alone.
// The cell buffer needs no retrace timing, so every transfer is a plain
// copy in ascending addresses; a transfer that would pass the end of the
// video memory stops there.
#include "console/direct_video.h"

#include <algorithm>
#include <cstring>

#include "platform/screen.h"
#include "session/kit_state.h"

namespace tv {

VideoAddress CellAddress(uint8_t col, uint8_t row) {
    const long offset = static_cast<long>(Kit.VideoOffset) + (static_cast<long>(row) - 1) * 160 +
                        (static_cast<long>(col) - 1) * 2;
    return VideoAddress{Kit.VideoSegment, WrapU16(offset)};
}

void WriteAt(uint8_t col, uint8_t row, uint8_t attr, const Text& text) {
    if (text.empty()) return;
    const VideoAddress at = CellAddress(col, row);
    std::size_t avail = 0;
    uint8_t* cell = VideoPointer(at.Segment, at.Offset, &avail);
    if (cell == nullptr) return;
    const std::size_t count = std::min(std::min(text.size(), kMaxText), avail / 2);
    for (std::size_t i = 0; i < count; ++i) {
        cell[2 * i] = static_cast<uint8_t>(text[i]);
        cell[2 * i + 1] = attr;
    }
}

void WriteCharsAt(uint8_t col, uint8_t row, const Text& text) {
    if (text.empty()) return;
    const VideoAddress at = CellAddress(col, row);
    std::size_t avail = 0;
    uint8_t* cell = VideoPointer(at.Segment, at.Offset, &avail);
    if (cell == nullptr) return;
    // Only the character byte of each cell is needed here.
    const std::size_t count = std::min(std::min(text.size(), kMaxText), (avail + 1) / 2);
    for (std::size_t i = 0; i < count; ++i) cell[2 * i] = static_cast<uint8_t>(text[i]);
}

void SaveCells(VideoAddress from, uint8_t* buffer, uint16_t count) {
    std::size_t avail = 0;
    const uint8_t* cells = VideoPointer(from.Segment, from.Offset, &avail);
    if (cells == nullptr || buffer == nullptr) return;
    const std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(count) * 2, avail);
    std::memcpy(buffer, cells, bytes);
}

void RestoreCells(const uint8_t* buffer, VideoAddress to, uint16_t count) {
    std::size_t avail = 0;
    uint8_t* cells = VideoPointer(to.Segment, to.Offset, &avail);
    if (cells == nullptr || buffer == nullptr) return;
    const std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(count) * 2, avail);
    std::memcpy(cells, buffer, bytes);
}

}  // namespace tv
