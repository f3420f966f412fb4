// Work split over std::thread: part 0 runs on the calling thread.
#include "odds/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace tv::odds {

// Splits a range of work over threads, either as equal contiguous parts or as chunks claimed from
// a shared counter, and returns once all of it is done.
int AllCores() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

void ParallelFor(int64_t count, int threads, const std::function<void(int64_t, int64_t)>& body) {
    if (count <= 0) return;
    const int64_t parts = std::clamp<int64_t>(threads, 1, count);
    // Neighbouring parts share a bound, so nothing is skipped or done twice: 10 items in 3 parts
    // split at 0, 3, 6 and 10.
    auto bound = [&](int64_t part) { return count * part / parts; };
    std::vector<std::jthread> workers;
    workers.reserve(static_cast<std::size_t>(parts - 1));
    for (int64_t p = 1; p < parts; ++p)
        workers.emplace_back([&, p] { body(bound(p), bound(p + 1)); });
    body(0, bound(1));
}

void ParallelChunks(int64_t count, int threads, int64_t chunk,
                    const std::function<void(int64_t, int64_t)>& body) {
    if (count <= 0) return;
    // A chunk of 0 would divide by zero below and never advance the counter.
    chunk = std::max<int64_t>(chunk, 1);
    std::atomic<int64_t> next{0};
    ParallelFor(std::min<int64_t>(threads, (count + chunk - 1) / chunk), threads,
                [&](int64_t, int64_t) {
                    for (;;) {
                        // fetch_add hands each chunk to one thread only.
                        const int64_t begin = next.fetch_add(chunk);
                        if (begin >= count) return;
                        body(begin, std::min(count, begin + chunk));
                    }
                });
}

}  // namespace tv::odds
