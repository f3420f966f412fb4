// Splitting a range of work over threads.
#pragma once
#include <cstdint>
#include <functional>

namespace tv::odds {

// The number of threads to use when the caller asks for "all cores".
int AllCores();

// Calls body(begin, end) for consecutive parts of [0, count) on up to
// `threads` threads (the calling thread among them) and returns when all
// are done. The parts are of equal size; each part is handled by one call.
void ParallelFor(int64_t count, int threads, const std::function<void(int64_t, int64_t)>& body);

// As ParallelFor, but [0, count) is handed out in parts of `chunk` to
// whichever thread is free, for work whose cost varies along the range.
void ParallelChunks(int64_t count, int threads, int64_t chunk,
                    const std::function<void(int64_t, int64_t)>& body);

}  // namespace tv::odds
