#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "nubo/platform/display/Clip.h"
#include "orvane/minigames/FinanceGame.h"

namespace orvane::testing {

// A steady hand for the finance game: the tilt that keeps its stack of three books up until the
// time runs out at every difficulty, from each book's rotation and how it changed over the last
// frame (gains found by searching a model of the stack's frame).
class FinanceBalance {
public:
    double next(const FinanceGame& game) {
        static constexpr double ANGLE_GAIN[] = {1.465, 1.245, 0.079};
        static constexpr double TURN_GAIN[] = {1.423, 0.578, 0.856};
        const auto& books = game.books();
        last_.resize(books.size(), 0);
        double tilt = 0;
        for (std::size_t i = 0; i < books.size() && i < 3; ++i) {
            const double r = books[i]->rotation();
            tilt += ANGLE_GAIN[i] * r + TURN_GAIN[i] * (r - last_[i]);
            last_[i] = r;
        }
        return std::clamp(tilt, -FinanceGame::MAX_TILT, FinanceGame::MAX_TILT);
    }

private:
    std::vector<double> last_;
};

} // namespace orvane::testing
