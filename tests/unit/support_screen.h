// Reading the local screen's cells: columns and rows count from 1.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/screen.h"

namespace tv::testing {

inline uint8_t CharAt(int col, int row) {
    return Screen.Cells[static_cast<std::size_t>((row - 1) * 160 + (col - 1) * 2)];
}

inline uint8_t AttrAt(int col, int row) {
    return Screen.Cells[static_cast<std::size_t>((row - 1) * 160 + (col - 1) * 2 + 1)];
}

// The characters of columns from..to of a row.
inline std::string RowText(int row, int from = 1, int to = kScreenCols) {
    std::string s;
    for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(CharAt(c, row)));
    return s;
}

}  // namespace tv::testing
