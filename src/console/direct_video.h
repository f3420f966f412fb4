// Direct writes into the local screen's video memory: no cursor movement,
// no scrolling, the ordinary output's colour untouched.
#pragma once
#include <cstdint>

#include "platform/text_types.h"

namespace tv {

struct VideoAddress {
    uint16_t Segment;
    uint16_t Offset;
};
// The address of cell (col, row) from VideoSegment:VideoOffset.
VideoAddress CellAddress(uint8_t col, uint8_t row);

void WriteAt(uint8_t col, uint8_t row, uint8_t attr, const Text& text);
void WriteCharsAt(uint8_t col, uint8_t row, const Text& text);
void SaveCells(VideoAddress from, uint8_t* buffer, uint16_t count);
void RestoreCells(const uint8_t* buffer, VideoAddress to, uint16_t count);

}  // namespace tv
