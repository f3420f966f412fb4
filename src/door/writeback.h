// Writing the adjusted time back into the drop files at exit.
#pragma once
#include <cstdint>

namespace tv {

void AddTime(int16_t minutes);
void SubtractTime(int16_t minutes);

}  // namespace tv
