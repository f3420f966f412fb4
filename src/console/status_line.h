// The sysop status line on rows 24 and 25 of the local screen.
#pragma once
#include <array>
#include <cstdint>

#include "platform/text_types.h"

namespace tv {

struct StatusLineState {
    bool StatusLineOn = false;
    uint8_t StatusPage = 1;
    std::array<Text, 11> StatusTop;     // pages 1-10 (index 0 unused)
    std::array<Text, 11> StatusBottom;
};
extern StatusLineState Status;

// Shown on the status line (at most 20 characters).
extern Text ProgramName;

void DrawStatusLine();
void SetStatusPages();
void SelectStatusPage(uint8_t page);
Text FlagPattern(uint8_t flags);
// Empties the templates and selects page 1.
void ResetStatusLine();
// Scrolls rows 1-23 up one row when the local cursor has reached the
// status rows, and puts it on row 23 in its column.
void KeepAboveStatusLine();

}  // namespace tv
