#pragma once

#include <cstdint>

namespace orvane::server {

// The highest score a real run can have reached after some time of play. docs/backend-api.md
// derives it from the game's rules: points come with people, and the field lets in one person
// every 3 frames, two per difficulty level of 50 points: at most 250 points a second.
class ScoreBound {
public:
    static constexpr std::int64_t POINTS_PER_SECOND = 300; // 250 and a fifth more
    static constexpr std::int64_t HEAD_START_POINTS = 2000; // the first waves and request latency

    static std::int64_t maxScore(std::int64_t elapsedMs);
};

} // namespace orvane::server
