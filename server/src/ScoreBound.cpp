#include "ScoreBound.h"

#include <algorithm>

namespace orvane::server {

std::int64_t ScoreBound::maxScore(std::int64_t elapsedMs)
{
    // Capped so the product cannot overflow on a clock far off.
    const std::int64_t ms = std::clamp<std::int64_t>(elapsedMs, 0, 400LL * 24 * 3600 * 1000);
    return HEAD_START_POINTS + POINTS_PER_SECOND * ms / 1000;
}

} // namespace orvane::server
