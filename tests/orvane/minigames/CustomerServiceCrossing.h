#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "orvane/minigames/CustomerServiceGame.h"

namespace orvane::testing {

// Tap frames that cross the river, found from the plan alone: logs move linearly, a jump keeps
// the hero's x from the tap (his log has made f - 1 steps), lands when the target has made
// f + 9 and must be within the tolerance; a rider must stay on the screen and the far bank
// must be reached before the frame the time runs out. Empty when there is no way across.
// A `tolerance` under the game's own lands each jump with room to spare.
inline std::vector<int> crossing(const CustomerServiceGame& game, int total, int first = 1,
                                 double tolerance = CustomerServiceGame::LANDING_TOLERANCE) {
    using Game = CustomerServiceGame;
    const auto& plan = game.plan();
    const double half = MiniGame::stageWidth() / 2;
    auto logX = [&](int i, int steps) { return plan[i].start_x + plan[i].direction * plan[i].speed * steps; };
    std::vector<int> taps;
    // Standing on `log` (-1: the bank) with `offset` since frame `from`.
    std::function<bool(int, double, int)> search = [&](int log, double offset, int from) {
        for (int f = from;; ++f) {
            const double x = log < 0 ? 0 : logX(log, f - 1) + offset;
            if (f + Game::JUMP_FRAMES >= total) return false;
            if (log == Game::LOGS - 1) {
                taps.push_back(f);
                return true;
            }
            const double landed = x - logX(log + 1, f + Game::JUMP_FRAMES);
            // A hair inside the tolerance: the game's tweened log positions round differently
            // from this model's, so a landing exactly on the edge may count as a miss there.
            if (std::fabs(landed) <= std::min(tolerance, Game::LANDING_TOLERANCE - 1e-6)) {
                taps.push_back(f);
                if (search(log + 1, landed, f + Game::JUMP_FRAMES + 1)) return true;
                taps.pop_back();
            }
            // Waiting one more frame: the rider must still be on the screen after it.
            if (log >= 0 && std::fabs(logX(log, f) + offset) > half) return false;
        }
    };
    if (!search(-1, 0, first)) taps.clear();
    return taps;
}

} // namespace orvane::testing
