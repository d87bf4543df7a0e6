#pragma once

// The frame time figures every frame benchmark reports, from the milliseconds of each frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace benchsupport {

inline void reportFrameTimes(benchmark::State& state, std::vector<double> times) {
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
}

} // namespace benchsupport
