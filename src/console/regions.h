// Rectangles of the local screen: boxes, copies and one-line scrolls.
#pragma once
#include <cstdint>

#include "platform/text_types.h"

namespace tv {

uint8_t MakeAttr(uint8_t fg, uint8_t bg);
Text MakeLine(int count, char c);
void DrawBox(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t fg, uint8_t bg);
void CopyRegion(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t toX, uint8_t toY);
void ScrollRegion(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);

}  // namespace tv
